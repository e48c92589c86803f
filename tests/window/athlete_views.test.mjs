// The strength and video pages in the window: the fixture vault imported
// into studio.db through the store commands, the strength overview, a session
// whose typed loads are saved (read back from the store), its comparison
// link, an exercise, and the video page's two tabs; each screen in both themes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { click, count, fill, go, sleep, text, themeShots } from './screens.mjs'
import { vaultHarnessScript } from '../../frontend/tests/harness/bundle.mjs'

const shots = themeShots('athlete')
const ADA = 'vault-ada-0001'
const VBT = [
  { id: 'v1', timestamp: Date.UTC(2025, 2, 20), exercise: 'squat', loadKg: 100, avgMcv: 0.62, confidence: 0.8,
    reps: [{ mcv: 0.66, peakVel: 1.0 }], estimated1RM: { kg: 131, predictedPct: 76 }, velocityLossPct: 9 },
]
const FORM = [
  { id: 'f1', exercise: 'plank', endedAt: '2025-03-28T10:00:00Z', formScore: 80, durationSec: 65,
    holdSummary: { goodFormPct: 90, brokenCount: 1, maxBodyLineDev: 8, avgBodyLineDev: 3 } },
]

/** Runs a function of the vault harness in the window, the store being studio.db through `db_tx`. */
async function inVault(s, harness, fn, arg) {
  if (!(await s.exec('return !!window.__vtVault'))) await s.exec(`${harness}; return true`)
  const out = await s.execAsync(`const [a, done] = arguments;
    (${fn.toString()})(window.__vtVault, window.__vtVault.openSqlite(), a)
      .then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e && (e.code || e.message) || e) }))`,
  [arg ?? null])
  assert.equal(out.ok, true, out.v)
  return out.v
}

test('strength and video pages on the fixture vault, loads saved through the store', async () => {
  const home = tempHome('vt-athlete-')
  // A named language: under LANG=C the web view's navigator.language is "C", which uPlot's
  // number format (built when its module loads, for the sparklines) refuses.
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, LANG: 'en_US.UTF-8' } })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    const harness = await vaultHarnessScript()
    const written = await inVault(s, harness, async (V, db, [id, vbt, form]) => {
      const file = await V.fixtureVaultBytes(id)
      const prepared = await V.prepareVaultImport(db, file, {})
      const done = await V.commitVaultImport(db, { ...prepared, displayName: 'Ada Rossi', fileName: 'ada.vtbackup' })
      await V.putSection(db, id, 'vbtAnalyses', vbt)
      await V.putSection(db, id, 'formCheckSessions', form)
      return done.written
    }, [ADA, VBT, FORM])
    assert.equal(written, 10)

    // The page reads the athletes at start: start it again on the imported store.
    await s.exec(`location.hash = '#/'; location.reload(); return true`)
    await s.waitFor(`return !!document.querySelector('[data-testid="view-roster"]')`)
    await go(s, `#/a/${ADA}/strength`, '[data-stat="sessions"]')
    await s.waitFor(`return document.querySelector('[data-stat="sessions"] b')?.textContent === '4'`)
    assert.equal(await count(s, '[data-exercise-row]'), 3)
    await shots(s, 'strength-overview')

    await click(s, '[data-recent]')
    await s.waitFor(`return document.querySelector('h1')?.textContent === 'Full body A' && !!document.querySelector('[data-load-row]')`)
    assert.match(await s.exec('return location.hash'), /\/s\/strength\/ada-0001-s0$/)
    const row = `[data-load-row]:nth-of-type(3)`
    assert.match(await text(s, row), /Rematore/)
    await fill(s, `${row} [data-weight]`, '30')
    await fill(s, `${row} [data-reps]`, '12')
    await s.waitFor(`return document.querySelector(${JSON.stringify(`${row} [data-one-rm]`)})?.textContent.trim() === '43'`)
    await click(s, '[data-save-loads]')
    await s.waitFor(`return !!document.querySelector('[data-saved]')`)
    const logs = await inVault(s, harness, async (V, db, id) =>
      (await V.loadSessionSetLogs(db, id, 'ada-0001-s0')).map((l) => [l.exerciseName, l.set, l.reps, l.weightKg]), ADA)
    // The other rows keep the plan's loads they were filled with: one log per work set, 4 + 3 + 1.
    assert.equal(logs.length, 8)
    assert.deepEqual(logs.filter((l) => l[0] === 'Rematore'), [['Rematore', 1, 12, 30]])
    assert.match(await text(s, '[data-tile="strength.sessionTonnage"] b'), /^\d+\.\d{2}$/)
    assert.equal(await text(s, '[data-hr-badge]'), 'HR measured')
    await shots(s, 'strength-session')

    await click(s, '[data-compare-link]')
    await s.waitFor(`return !!document.querySelector('[data-side]')`)
    assert.match(await s.exec('return location.hash'), /compare\?a=ada-0001-s2&b=ada-0001-s0$/)
    assert.equal(await count(s, '[data-compare-row]'), 3)
    await shots(s, 'strength-compare')

    await go(s, `#/a/${ADA}/strength/ex/Squat`, '[data-exercise-title]')
    assert.match(await text(s, '[data-exercise-title]'), /Squat/)
    await s.waitFor(`return !!document.querySelector('[data-chart]')`)
    await shots(s, 'exercise-progress')

    await go(s, `#/a/${ADA}/vbt`, '[data-vbt-row]')
    assert.match(await s.exec('return location.hash'), /\/video\?tab=vbt$/)
    await shots(s, 'video-vbt')
    await click(s, '[data-tab="form"]')
    await s.waitFor(`return location.hash.endsWith('tab=form') && document.body.textContent.includes('plank')`)
    await sleep(200)
    await shots(s, 'video-form')
  } finally {
    await s.close()
  }
})
