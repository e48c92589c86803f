// What a coach meets on the athlete side, in Debian's Chromium at 1600 × 1000
// (gallery build, the fixture athletes and the twin's athletes in IndexedDB):
// pictures of the overview, the twin and the GPS session page in the dark and
// light themes and in Japanese; the ratio chip and the figures on one line;
// the route replay covering the map; the texts of a language-model server and
// of a sync service that nothing answers at (a loopback port given back).
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, putDashboardRecords, requireBuilds, seedGalleryAthletes, themeOf, watchErrors } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { serveTiles } from './tileServer.mjs'
import { startFakeModelServer } from './fakeModelServer.mjs'
import { twinFixture, TWIN_RECENT } from './twinFixture.mjs'

const gallery = join(frontend, 'dist-gallery')
const ATHLETES_NOW = new Date('2025-03-31T09:00:00.000Z')
const TWIN_TODAY = '2026-03-10'
const TWIN_NOW = new Date(`${TWIN_TODAY}T10:00:00.000Z`)
const ADA = 'vault-ada-0001'
const W = 1600
const H = 1000

requireBuilds('dist-gallery')

/** The fixture athletes and the figures the analytics library computes for them. */
function fixtureData() {
  const dir = mkdtempSync(join(tmpdir(), 'vt-coach-'))
  const file = join(dir, 'data.json')
  const r = spawnSync('npx', ['vite-node', 'tests/fixtures/writeAthleteViewsData.ts', file], { cwd: frontend, encoding: 'utf8' })
  if (r.status !== 0) throw new Error(`fixture data failed: ${r.stderr}`)
  const data = JSON.parse(readFileSync(file, 'utf8'))
  rmSync(dir, { recursive: true, force: true })
  return data
}

/** A loopback port nothing listens on: taken from the system, then given back. */
async function deadPort() {
  const s = createServer()
  await new Promise((r) => s.listen(0, '127.0.0.1', r))
  const { port } = s.address()
  await new Promise((r) => s.close(r))
  return port
}

describe('coach pages at 1600 × 1000 (gallery build, Chromium)', () => {
  let server, tiles, context, close, page, data, errors, dead
  before(async () => {
    data = fixtureData()
    dead = await deadPort()
    server = await serveFolder(gallery)
    tiles = await serveTiles()
    ;({ context, close } = await launchChromium({ viewport: { width: W, height: H }, timezoneId: 'Europe/Rome' }))
    await context.addInitScript((o) => { window.__VT_OUTSIDE_ADDRESSES__ = o }, {
      tiles: tiles.template, tileSubdomains: ['a', 'b', 'c'], signalling: `http://127.0.0.1:${dead}/`, iceServers: [],
    })
    page = await context.newPage()
    errors = watchErrors(page)
    await page.clock.setSystemTime(ATHLETES_NOW)
    await seedGalleryAthletes(page, server.url, data.athletes)
    await putDashboardRecords(page, twinFixture(TWIN_TODAY))
  })
  after(async () => {
    await close?.()
    await server?.close()
    await tiles?.close()
  })

  /** The theme is the store's choice and the language the stored one, both read at start. */
  async function setLook(theme, lang) {
    await page.evaluate(({ theme, lang }) => new Promise((ok, ko) => {
      localStorage.setItem('vt-locale', lang)
      const req = indexedDB.open('vt-dashboard')
      req.onerror = () => ko(req.error)
      req.onsuccess = () => {
        const tx = req.result.transaction('meta', 'readwrite')
        tx.objectStore('meta').put({ key: 'theme', value: theme })
        tx.oncomplete = () => { req.result.close(); ok() }
      }
    }), { theme, lang })
  }
  async function openAt(hash, now) {
    await page.clock.setSystemTime(now)
    await page.goto(server.url + hash)
    await page.reload()
  }
  // Only the main area scrolls: a window as tall as the page shows all of it at the width under test.
  async function picture(name) {
    const height = await page.evaluate(() => (document.querySelector('.shell-main')?.scrollHeight ?? 0) + 80)
    await page.setViewportSize({ width: W, height: Math.max(H, height) })
    await page.waitForTimeout(900)
    const file = join(OUT, `coach-${name}.png`)
    await page.screenshot({ path: file })
    console.log(`# screenshot: ${file}`)
    await page.setViewportSize({ width: W, height: H })
  }
  /** Whether an element's text stands on one line. */
  const oneLine = (locator) => locator.evaluate((el) => {
    const r = document.createRange()
    r.selectNodeContents(el)
    const lines = new Set([...r.getClientRects()].map((x) => Math.round(x.top)))
    return lines.size === 1
  })

  for (const [theme, lang] of [['dark', 'en'], ['light', 'en'], ['dark', 'ja']]) {
    const look = `${theme}-${lang}`
    test(`overview, GPS session and twin (${look})`, async () => {
      await setLook(theme, lang)
      await openAt(`#/a/${ADA}`, ATHLETES_NOW)
      await page.locator('[data-view="overview"]').waitFor()
      assert.equal(await themeOf(page, theme), theme)
      await page.locator('[data-acwr]').waitFor()
      await page.waitForTimeout(1200)
      assert.ok(await oneLine(page.locator('[data-acwr]')), 'the ratio chip stands on one line')
      for (const k of ['sessions', 'distance', 'time', 'calories']) {
        assert.ok(await oneLine(page.locator(`[data-kpi="${k}"] [data-testid="kpi-value"]`)), `${k} on one line`)
      }
      await picture(`overview-${look}`)

      await openAt(`#/a/${ADA}/s/cardio/${data.expected.adaGpsSession}`, ATHLETES_NOW)
      await page.locator('[data-view="cardio-session"]').waitFor()
      await page.locator('[data-session-map] .leaflet-tile-loaded').first().waitFor()
      await picture(`session-${look}`)
      await page.locator('[data-open-replay]').click()
      await page.getByTestId('route-replay').waitFor()
      // Wherever the map is, the replay is on top of it: its panes, zoom buttons and attribution included.
      const covered = await page.evaluate(() => {
        const replay = document.querySelector('[data-testid=route-replay]')
        const spots = ['.leaflet-control-zoom-in', '.leaflet-control-attribution', '.leaflet-overlay-pane path', '[data-open-replay]']
        return spots.map((sel) => {
          const el = document.querySelector(sel)
          if (!el) return [sel, 'absent']
          const r = el.getBoundingClientRect()
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
          return [sel, !!top && replay.contains(top)]
        })
      })
      for (const [sel, ok] of covered) assert.notEqual(ok, false, `${sel} shows through the replay`)
      await page.waitForTimeout(1200)
      await page.screenshot({ path: join(OUT, `coach-replay-${look}.png`) })
      await page.getByTestId('replay-close').click()

      await openAt(`#/a/${TWIN_RECENT.vaultId}/twin`, TWIN_NOW)
      await page.getByTestId('twin-charts').waitFor()
      await picture(`twin-${look}`)
    })
  }

  test('a language-model server nobody answers at: Test connection and Generate name its address', async () => {
    await setLook('dark', 'en')
    await openAt('#/settings', ATHLETES_NOW)
    await page.getByTestId('llm-card').waitFor()
    const address = `http://127.0.0.1:${dead}`
    await page.getByTestId('llm-enabled').check()
    assert.equal(await page.getByTestId('llm-enabled').getAttribute('role'), 'switch')
    await page.getByTestId('llm-base-url').fill(address)
    await page.getByTestId('llm-test').click()
    await page.getByTestId('llm-result').getByText(`Error: the server's address ${address} could not be reached`).waitFor()
    await page.getByTestId('llm-save').click()
    await page.getByText('Saved', { exact: true }).first().waitFor()
    await page.goto(server.url + '#/think')
    await page.getByTestId(`triage-${ADA}`).click()
    await page.getByTestId('think-no-saved').waitFor()
    await page.getByTestId('think-generate').click()
    await page.getByTestId('think-error-text').getByText(`LLM error: the server's address ${address} could not be reached`).waitFor()
  })

  test('a sync service nobody answers at: the dialog says so, not that a connection was lost', async () => {
    await openAt(`#/a/${ADA}/settings`, ATHLETES_NOW)
    await page.getByTestId('as-sync').click()
    await page.getByTestId('sync-code').fill('ABC234')
    await page.getByTestId('sync-connect').click()
    await page.getByTestId('sync-error').getByText('The sync service could not be reached. Check the network and try again.').waitFor({ timeout: 30_000 })
    assert.deepEqual(errors.filter((e) => !/127\.0\.0\.1|ERR_CONNECTION_REFUSED|Failed to load resource|peer|socket/i.test(e)), [])
  })

  test('an athlete named in Japanese: the PDF choice is off with its note, since the title cannot be drawn', async () => {
    const fake = await startFakeModelServer()
    try {
      fake.chat = () => ({ reply: 'Plain Latin text, no heading of its own.' })
      await page.evaluate(async ({ url, vaultId }) => {
        const dev = window.__vtDev
        const db = await dev.getDb()
        await dev.updateAthlete(db, vaultId, { displayName: '山田 花子' })
        await dev.setMeta(db, 'llm_config', { enabled: true, provider: 'ollama', baseUrl: url, apiKey: '', headers: {}, model: 'm1' })
      }, { url: fake.url, vaultId: ADA })
      await openAt('#/think', ATHLETES_NOW)
      await page.getByTestId(`triage-${ADA}`).click()
      await page.getByTestId('think-no-saved').waitFor()
      await page.getByTestId('think-generate').click()
      await page.getByTestId('think-report').getByText('Plain Latin text').waitFor()
      await page.getByTestId('export-trigger').first().click()
      assert.equal(await page.getByTestId('export-pdf').first().isDisabled(), true)
      assert.equal(await page.getByTestId('export-pdf-unavailable').first().innerText(),
        'PDF is not available for the script of this report: export it as Markdown.')
    } finally {
      await fake.close()
    }
  })
})
