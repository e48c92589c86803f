// The digital twin in the window: two athletes written into studio.db
// through `db_tx`, then the twin of the one who trained up to yesterday
// (levers, a strength plan, the proposal with week 2's load edited, a
// horizon change that discards the edit, the time machine over 30 and 60
// days) and of the one whose sessions are all older than 28 days. Every
// screen is saved in the dark theme and in the light one.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { sleep, go, click, text, count } from './screens.mjs'
import { twinFixture, TWIN_RECENT, TWIN_STALE } from '../../frontend/tests/browser/twinFixture.mjs'

const TODAY = new Date().toISOString().slice(0, 10)
const dayBefore = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) - n * 86_400_000).toISOString().slice(0, 10)

async function put(s, store, docs) {
  const r = await s.invoke('db_tx', { store, ops: docs.map((doc) => ({ op: 'put', doc })) })
  assert.equal(r.ok, true, `${store}: ${JSON.stringify(r.value)}`)
}
// A field's value as the control sets it: range sliders fire "input", lists and number fields "change".
const setValue = (s, id, value, event) => s.exec(`const el = document.querySelector('[data-testid="' + arguments[0] + '"]');
  if (!el) return false; el.value = arguments[1]; el.dispatchEvent(new Event(arguments[2], { bubbles: true })); return true`, [id, String(value), event])
const valueOf = (s, id) => s.exec(`const el = document.querySelector('[data-testid="' + arguments[0] + '"]'); return el ? el.value : null`, [id])
const present = (s, id) => s.waitFor(`return !!document.querySelector('[data-testid="${id}"]')`)

test('the digital twin of two athletes', async () => {
  const home = tempHome('vt-twin-')
  const s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    const f = twinFixture(TODAY)
    await put(s, 'athletes', f.athletes)
    await put(s, 'entries', f.entries)
    await put(s, 'sections', f.sections)
    // The last session of the recent athlete: the latest day among its entries.
    const last = f.entries.filter((e) => e.vaultId === TWIN_RECENT.vaultId).map((e) => e.startedAt.slice(0, 10)).sort().at(-1)

    for (const theme of ['dark', 'light']) {
      await put(s, 'meta', [{ key: 'theme', value: theme }])
      await s.exec(`location.reload(); return true`)
      await sleep(500)
      await go(s, `#/a/${TWIN_RECENT.vaultId}/twin`, '[data-testid="twin-charts"]')
      // the theme saved in the store comes into force once the store is read
      await s.waitFor(`return document.documentElement.className === '${theme}'`, 10000).catch(() => {})
      assert.equal(await s.exec(`return document.documentElement.className`), theme)
      assert.equal(await count(s, '[data-testid^="twin-risk-week-"]'), 4)

      await setValue(s, 'twin-lever-volume', 0.2, 'input')
      await s.waitFor(`return document.querySelector('[data-testid="twin-levers"]').textContent.includes('Volume · +20%')`)
      await setValue(s, 'twin-lever-deload', 2, 'change')
      await sleep(400)
      await s.screenshot(`twin-levers-${theme}`)

      await click(s, '[data-testid="twin-mode-plan"]')
      await present(s, 'twin-plan-strength')
      await setValue(s, 'twin-plan-strength', 'strength:workouts:wk-forza-a', 'change')
      await present(s, 'twin-chart-strength')
      await sleep(400)
      await s.screenshot(`twin-plan-${theme}`)

      await click(s, '[data-testid="twin-mode-advisor"]')
      await present(s, 'twin-week-2-load')
      const w2 = Number(await valueOf(s, 'twin-week-2-load'))
      const w3 = Number(await valueOf(s, 'twin-week-3-load'))
      assert.ok(w2 > 0)
      await setValue(s, 'twin-week-2-load', Math.round(w2 / 2), 'change')
      await s.waitFor(`return Number(document.querySelector('[data-testid="twin-week-2-load"]').value) === ${Math.round(w2 / 2)}`)
      assert.ok(Math.abs(Number(await valueOf(s, 'twin-week-3-load')) - w3 / 2) <= 2)
      await sleep(400)
      await s.screenshot(`twin-advisor-${theme}`)

      await setValue(s, 'twin-horizon', 6, 'change')
      await present(s, 'twin-week-6-load')
      assert.ok(Math.abs(Number(await valueOf(s, 'twin-week-2-load')) - w2) <= 1)

      await click(s, '[data-testid="twin-backtest-run"]')
      await present(s, 'twin-backtest-result')
      assert.equal(await text(s, '[data-testid="twin-backtest-result"] .twin-asof'), `Starting from ${dayBefore(last, 30)}`)
      assert.match(await text(s, '[data-testid="twin-calibration-text"]'), /CTL at 30 days/)
      await click(s, '[data-testid="twin-backtest-days-60"]')
      await click(s, '[data-testid="twin-backtest-run"]')
      await s.waitFor(`return document.querySelector('[data-testid="twin-backtest-result"] .twin-asof').textContent.includes(${JSON.stringify(dayBefore(last, 60))})`)
      assert.match(await text(s, '[data-testid="twin-calibration-text"]'), /CTL at 60 days/)
      await s.exec(`document.querySelector('[data-testid="twin-backtest"]').scrollIntoView(); return true`)
      await sleep(400)
      await s.screenshot(`twin-backtest-${theme}`)

      await go(s, `#/a/${TWIN_STALE.vaultId}/twin`, '[data-testid="twin-stale"]')
      assert.match(await text(s, '[data-testid="twin-stale"]'), /^No recent training/)
      assert.equal(await count(s, '[data-testid="twin-charts"]'), 0)
      await sleep(300)
      await s.screenshot(`twin-stale-${theme}`)
      await setValue(s, 'twin-lever-strength', 2, 'input')
      await present(s, 'twin-charts')
    }
  } finally {
    await s.close()
  }
})
