// The athlete pages in Debian's Chromium over the fixture athletes put into
// IndexedDB: roster search and pages, the overview's day dialog, the cardio
// filters, a GPS session with tiles from the loopback tile service and its replay, a session
// without GPS, the load method switch and the measurements; pictures of each
// page in both themes. The clock and time zone are fixed.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { seedGalleryAthletes, themeOf } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { serveTiles } from './tileServer.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const frontend = join(here, '..', '..')
const gallery = join(frontend, 'dist-gallery')
const OUT = join(here, 'output')
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
const ARGS = ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync']
const NOW = new Date('2025-03-31T09:00:00.000Z')
const ADA = 'vault-ada-0001'

if (!existsSync(join(gallery, 'index.html'))) throw new Error('dist-gallery is missing: build first (npm run test:browser)')
mkdirSync(OUT, { recursive: true })

/** The fixture athletes and the figures the analytics library computes for them. */
function fixtureData() {
  const dir = mkdtempSync(join(tmpdir(), 'vt-athletes-'))
  const file = join(dir, 'data.json')
  const r = spawnSync('npx', ['vite-node', 'tests/fixtures/writeAthleteViewsData.ts', file], { cwd: frontend, encoding: 'utf8' })
  if (r.status !== 0) throw new Error(`fixture data failed: ${r.stderr}`)
  const data = JSON.parse(readFileSync(file, 'utf8'))
  rmSync(dir, { recursive: true, force: true })
  return data
}

describe('athlete pages (gallery build, Chromium)', () => {
  let server, tiles, context, profile, page, data
  const errors = []
  before(async () => {
    data = fixtureData()
    server = await serveFolder(gallery)
    tiles = await serveTiles()
    profile = mkdtempSync(join(tmpdir(), 'vt-chromium-'))
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, args: ARGS, headless: true, viewport: { width: 1280, height: 900 }, locale: 'en-US', timezoneId: 'Europe/Rome',
    })
    await context.addInitScript((template) => {
      window.__VT_OUTSIDE_ADDRESSES__ = { tiles: template, tileSubdomains: ['a', 'b', 'c'] }
    }, tiles.template)
    page = await context.newPage()
    await page.clock.setFixedTime(NOW)
    page.on('pageerror', (e) => errors.push(String(e)))
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()) })
    await seedGalleryAthletes(page, server.url, data.athletes)
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await server?.close()
    await tiles?.close()
  })

  const card = (id) => page.locator(`[data-athlete-card][data-vault="${id}"]`)
  const shots = []
  // Only the main area scrolls: a tall window shows the whole page in one picture.
  async function picture(name, theme) {
    await page.setViewportSize({ width: 1280, height: 2400 })
    await page.waitForTimeout(900)
    await page.screenshot({ path: join(OUT, `athletes-${name}-${theme}.png`) })
    await page.setViewportSize({ width: 1280, height: 900 })
  }
  async function shot(name) {
    await picture(name, 'dark')
    shots.push([name, page.url()])
  }

  test('roster → search → next page → overview → day dialog → cardio filters → GPS session → load → measurements', async () => {
    await page.goto(server.url + '#/')
    await page.getByTestId('view-roster').waitFor()
    await card(ADA).waitFor()
    assert.equal(await page.locator('[data-followed]').innerText(), '15 athletes tracked')
    assert.equal(await page.locator('[data-page-of]').innerText(), 'Page 1 of 2')
    for (const id of [ADA, 'vault-extra-0001']) {
      const want = data.expected.cards[id]
      const c = card(id)
      assert.deepEqual(
        [await c.locator('[data-fig="fitness"]').innerText(), await c.locator('[data-fig="form"]').innerText(),
          await c.locator('[data-fig="distance"]').innerText(), await c.locator('[data-fig="time"]').innerText(), await c.locator('[data-count]').innerText()],
        [want.fitness, want.form, want.distance, want.time, want.count], id)
    }
    await shot('roster')

    await page.locator('[data-roster-search]').fill('atleta')
    assert.equal(await page.locator('[data-athlete-card]').count(), 12)
    assert.equal(await page.locator('[data-roster-pager]').count(), 0)
    await page.locator('[data-roster-search]').fill('a')
    await page.locator('[data-page-next]').click()
    assert.equal(await page.locator('[data-page-of]').innerText(), 'Page 2 of 2')
    assert.equal(await page.locator('[data-athlete-card]').count(), 2)
    await page.locator('[data-roster-search]').fill('ada')
    assert.equal(await page.locator('[data-athlete-card]').count(), 1)
    await card(ADA).click()

    await page.locator('[data-view="overview"]').waitFor()
    await page.locator('[data-kpi="sessions"] [data-testid="kpi-value"]').getByText(data.expected.adaSessions, { exact: true }).waitFor()
    await page.locator('[data-cal-day="2025-03-30"]').click()
    await page.locator('[data-day-dialog]').waitFor()
    assert.equal(await page.locator('[data-day-session]').count(), 2)
    assert.equal(await page.locator('[data-day-dialog] h3').innerText(), 'Sunday, March 30')
    await page.screenshot({ path: join(OUT, 'athletes-day-dialog-dark.png') })
    await page.locator('[data-day-close]').click()
    assert.equal(await page.locator('[data-day-dialog]').count(), 0)
    await shot('overview')

    await page.locator('[data-link="cardio"]').click()
    await page.locator('[data-view="cardio"]').waitFor()
    await page.locator('[data-sport="run"]').click()
    const run = data.expected.adaCardioRun
    assert.deepEqual([await page.locator('[data-fig="count"]').innerText(), await page.locator('[data-fig="distance"]').innerText(),
      await page.locator('[data-fig="time"]').innerText()], [run.count, run.distance, run.time])
    await shot('cardio')
    await page.locator('[data-sport="all"]').click()
    await page.locator(`[data-cardio-row][href$="/s/cardio/${data.expected.adaGpsSession}"]`).click()

    await page.locator('[data-view="cardio-session"]').waitFor()
    await page.locator('[data-session-map] .leaflet-tile-loaded').first().waitFor()
    assert.ok(tiles.requests.length > 0, 'tiles come from the loopback service')
    assert.ok(await page.locator('[data-map-legend] [data-pace-class]').count() > 0)
    assert.ok(await page.locator('[data-split-row]').count() > 0)
    await page.locator('[data-zone-bar]').waitFor()
    assert.match(await page.locator('.leaflet-control-attribution').innerText(), /OpenStreetMap/)
    await shot('session')
    await page.locator('[data-open-replay]').click()
    await page.waitForFunction(() => document.querySelector('[data-testid=route-replay]')?.dataset.phase === 'playing', null, { timeout: 30_000 })
    assert.ok(Number(await page.getByTestId('route-replay').getAttribute('data-total')) >= 30)
    await page.waitForTimeout(1500)
    await page.screenshot({ path: join(OUT, 'athletes-replay-dark.png') })
    await page.getByTestId('replay-close').click()
    await page.getByTestId('route-replay').waitFor({ state: 'detached' })

    await page.goto(server.url + `#/a/${ADA}/s/cardio/${data.expected.adaTreadSession}`)
    await page.locator('[data-view="cardio-session"]').waitFor()
    assert.equal(await page.locator('[data-session-map]').count(), 0)
    await page.locator('[data-advanced]').waitFor()

    await page.goto(server.url + `#/a/${ADA}/hrv`)
    await page.locator('[data-view="load"]').waitFor()
    assert.match(page.url(), /\/load$/)
    await page.locator('[data-readiness]').waitFor()
    await page.locator('[data-method="tsb_cardio"]').click()
    await page.locator('[data-load-note]').waitFor()
    const cardioAtl = await page.locator('[data-load="atl"]').innerText()
    await page.locator('[data-method="tsb_strength"]').click()
    assert.notEqual(await page.locator('[data-load="atl"]').innerText(), cardioAtl)
    await page.locator('[data-method="hrv"]').click()
    await page.locator('[data-hrv-details]').waitFor()
    await shot('load')

    await page.goto(server.url + `#/a/${ADA}/measurements`)
    await page.locator('[data-view="measurements"]').waitFor()
    const circ = page.locator('[data-card="circumferences"]')
    await circ.locator('[data-card-toggle]').click()
    assert.deepEqual(await circ.locator('[data-site]').allInnerTexts(), ['Waist', 'Hips', 'Biceps L'])
    await circ.locator('[data-site="hips"]').click()
    await circ.getByText('Circumference trend · Hips').waitFor()
    assert.equal(await circ.locator('[data-card-latest]').innerText(), '95 cm')
    await shot('measurements')
    assert.deepEqual(errors, [])
  })

  test('the same pages in the light theme', async () => {
    assert.ok(shots.length >= 6)
    const setTheme = (theme) => page.evaluate(async (t) => {
      const dev = window.__vtDev
      await dev.setMeta(await dev.getDb(), 'theme', t)
      localStorage.setItem('vt-theme', t)
    }, theme)
    await setTheme('light')
    for (const [name, url] of shots) {
      await page.goto(url)
      await page.reload()
      await page.waitForTimeout(300)
      assert.equal(await themeOf(page, 'light'), 'light')
      await picture(name, 'light')
    }
    await setTheme('dark')
    assert.deepEqual(errors, [])
  })
})
