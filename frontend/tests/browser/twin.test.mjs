// The digital twin in Debian's Chromium (production build): two athletes
// written straight into IndexedDB, the clock held on one day; levers, a
// strength plan, the proposal with week 2's load edited and then discarded
// by a horizon change, the time machine over 30 and 60 days, and an athlete
// whose sessions are all older than 28 days. Screens in both themes.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, putDashboardRecords, requireBuilds, themeOf } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { twinFixture, TWIN_RECENT, TWIN_STALE } from './twinFixture.mjs'

const dist = join(frontend, 'dist')
const TODAY = '2026-03-10'
const NOW = new Date(`${TODAY}T10:00:00.000Z`)

requireBuilds('dist')

describe('digital twin (production build)', () => {
  let server, context, profile, page
  const errors = []
  before(async () => {
    server = await serveFolder(dist)
    ;({ context, profile } = await launchChromium())
    page = await context.newPage()
    page.on('pageerror', (e) => errors.push(String(e)))
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()) })
    await page.clock.setFixedTime(NOW)
    // The app creates the store on its first page; the records go in straight after.
    await page.goto(server.url + '#/')
    await page.getByTestId('view-roster').waitFor()
    await putDashboardRecords(page, twinFixture(TODAY))
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await server?.close()
  })

  const byId = (id) => page.getByTestId(id)
  async function setRange(id, value) {
    await byId(id).evaluate((el, v) => { el.value = String(v); el.dispatchEvent(new Event('input', { bubbles: true })) }, value)
  }
  // The page scrolls inside the shell: a window as tall as the page shows all of it.
  async function shot(name, theme) {
    const height = await page.evaluate(() => document.querySelector('.shell-main').scrollHeight + 80)
    await page.setViewportSize({ width: 1280, height: Math.max(900, height) })
    await page.waitForTimeout(500)
    const file = join(OUT, `twin-${name}-${theme}.png`)
    await page.screenshot({ path: file })
    console.log(`# screenshot: ${file}`)
    await page.setViewportSize({ width: 1280, height: 900 })
  }
  // The theme is the store's choice, read at start.
  async function openTwin(vaultId, theme) {
    await page.evaluate((t) => new Promise((ok, ko) => {
      const req = indexedDB.open('vt-dashboard')
      req.onerror = () => ko(req.error)
      req.onsuccess = () => {
        const tx = req.result.transaction('meta', 'readwrite')
        tx.objectStore('meta').put({ key: 'theme', value: t })
        tx.oncomplete = () => { req.result.close(); ok() }
      }
    }), theme)
    await page.goto(server.url + `#/a/${vaultId}/twin`)
    await page.reload()
    await byId('twin-header').waitFor()
    assert.equal(await themeOf(page, theme), theme)
  }
  const weekLoad = (n) => byId(`twin-week-${n}-load`).inputValue().then(Number)

  for (const theme of ['dark', 'light']) {
    test(`levers, plan, proposal, horizon and time machine (${theme})`, async () => {
      await openTwin(TWIN_RECENT.vaultId, theme)
      await byId('twin-charts').waitFor()
      assert.equal(await byId('twin-stale').count(), 0)
      assert.match(await byId('twin-onerm').innerText(), /^\d+ kg · /)
      assert.equal(await byId('twin-risk').locator('[data-testid^="twin-risk-week-"]').count(), 4)

      // Levers: +20 % volume and a deload in week 2.
      await setRange('twin-lever-volume', 0.2)
      await byId('twin-levers').getByText('Volume · +20%').waitFor()
      await byId('twin-lever-deload').selectOption('2')
      assert.equal(await byId('twin-lever-deload').inputValue(), '2')
      await byId('twin-chart-form').waitFor()
      await shot('levers', theme)

      // A strength plan twice a week.
      await byId('twin-mode-plan').click()
      await byId('twin-plan-strength').selectOption({ label: 'Forza A' })
      assert.equal(await byId('twin-plan-strength').inputValue(), 'strength:workouts:wk-forza-a')
      await byId('twin-chart-strength').waitFor()
      await shot('plan', theme)

      // The proposal: week 2's load halved scales the weeks after it too.
      await byId('twin-mode-advisor').click()
      await byId('twin-weeks').waitFor()
      await byId('twin-goal').getByText('Strength', { exact: false }).waitFor()
      const w2 = await weekLoad(2)
      const w3 = await weekLoad(3)
      assert.ok(w2 > 0)
      await byId('twin-week-2-load').fill(String(Math.round(w2 / 2)))
      await byId('twin-week-2-load').press('Enter')
      await page.waitForFunction((v) => Number(document.querySelector('[data-testid="twin-week-2-load"]').value) === v, Math.round(w2 / 2))
      assert.ok(Math.abs((await weekLoad(3)) - w3 / 2) <= 2, 'week 3 follows the edit')
      await shot('advisor', theme)

      // A new horizon discards the edit.
      await byId('twin-horizon').selectOption('6')
      await byId('twin-week-6-load').waitFor()
      assert.ok(Math.abs((await weekLoad(2)) - w2) <= 1, 'week 2 is back to the proposal')
      assert.equal(await byId('twin-risk').locator('[data-testid^="twin-risk-week-"]').count(), 6)

      // The time machine over 30 and then 60 days before the last session (9 March); the header shows the same result.
      await byId('twin-backtest-run').click()
      await byId('twin-backtest-result').waitFor()
      assert.equal(await byId('twin-backtest-result').locator('.twin-asof').innerText(), 'Starting from 2026-02-07')
      assert.match(await byId('twin-calibration-text').innerText(), /^average error \d+\.\d CTL at 30 days · tends to (over|under)estimate$/)
      await byId('twin-backtest-days-60').click()
      await byId('twin-backtest-run').click()
      await byId('twin-backtest-result').getByText('Starting from 2026-01-08').waitFor()
      assert.match(await byId('twin-calibration-text').innerText(), /CTL at 60 days/)
      await byId('twin-backtest').scrollIntoViewIfNeeded()
      await shot('backtest', theme)
      assert.deepEqual(errors, [])
    })

    test(`an athlete without recent training (${theme})`, async () => {
      await openTwin(TWIN_STALE.vaultId, theme)
      await byId('twin-stale').getByText('No recent training').waitFor()
      assert.match(await byId('twin-stale').innerText(), /hasn't trained in 41 days/)
      assert.equal(await byId('twin-charts').count(), 0)
      assert.equal(await byId('twin-confidence').locator('[data-level]').innerText(), 'Low')
      await shot('stale', theme)
      await setRange('twin-lever-strength', 2)
      await byId('twin-charts').waitFor()
      assert.deepEqual(errors, [])
    })
  }
})
