// The roster and one athlete's overview at scale in the window: 50 athletes
// with 3,000 sessions each (half cardio, half strength) in studio.db. For each
// page, the time from navigation to the painted page, and as the baseline, in
// the same run and page, the store reads plus the analytics that page runs,
// measured alone (each printed apart), both from the same settled page after an
// uncounted warm-up round. Target: the page adds at most 30 % to
// reads plus analytics. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/athlete_pages.mjs [runs] [athletes] [sessions]
import { startProgram, tempHome } from '../tests/window/driver.mjs'
import { athleteHarnessScript } from '../frontend/tests/harness/bundle.mjs'
import { goTo, median, sleep } from './page.mjs'

const RUNS = Number(process.argv[2] || 3)
const ATHLETES = Number(process.argv[3] || 50)
const SESSIONS = Number(process.argv[4] || 3000)
const FIRST = 'vault-bench-0000'

// Page side: navigation from another page to `hash`, until `ready` holds, then two frames.
const PAGE = `
window.__vtPageBench = {
  visit(hash, ready) {
    return new Promise((resolve) => {
      const t0 = performance.now()
      location.hash = hash
      const check = () => {
        if (ready()) requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)))
        else setTimeout(check, 2)
      }
      check()
    })
  },
  roster() {
    return this.visit('#/', () => !!document.querySelector('[data-athlete-card]') && !document.querySelector('[data-roster-loading]'))
  },
  overview(id) {
    return this.visit('#/a/' + id, () => !!document.querySelector('[data-view="overview"] [data-calendar]'))
  },
}`

const home = tempHome('vt-bench-athletes-')
// A desktop's language setting (under LANG=C the page's navigator.language is "C").
const s = await startProgram({ env: { ...home.env, LANG: 'en_US.UTF-8' } })
try {
  await s.cmd('POST', '/timeouts', { script: 1_800_000 })
  await s.waitFor(`return location.hash === '#/import'`)
  await s.exec(`${await athleteHarnessScript()}; ${PAGE}; return true`)
  const t0 = Date.now()
  let written = 0
  for (let i = 0; i < ATHLETES; i++) {
    const id = `vault-bench-${String(i).padStart(4, '0')}`
    written += await s.execAsync(`const [id, name, n, done] = arguments;
      const A = window.__vtAthletes
      const d = new Date(A.todayUtc() + 'T00:00:00Z'); d.setUTCDate(d.getUTCDate() - 1)
      A.seedLargeAthlete(A.openSqlite(), id, name, n, d.toISOString().slice(0, 10)).then(done, (e) => done('error: ' + e))`,
    [id, `Bench Athlete ${i}`, SESSIONS])
    if (typeof written !== 'number') throw new Error(String(written))
  }
  console.log(`seeded ${ATHLETES} athletes, ${written} sessions in ${((Date.now() - t0) / 1000).toFixed(0)} s`)
  await goTo(s, '#/settings')

  // A first round that is not counted: otherwise the page would run the shared reads and analytics code cold
  // and leave it warm for the baseline measured after it.
  const rounds = []
  for (let r = -1; r < RUNS; r++) {
    const out = {}
    await goTo(s, '#/settings'); await sleep(300)
    out.rosterPage = await s.execAsync(`const done = arguments[0]; window.__vtPageBench.roster().then(done)`)
    await goTo(s, '#/settings'); await sleep(300)
    const alone = await s.execAsync(`const done = arguments[0]; const A = window.__vtAthletes; A.rosterWork(A.openSqlite()).then(done)`)
    out.rosterRead = alone.readMs; out.rosterAnalytics = alone.analyticsMs
    // The page starts from the same settled page as the work measured alone, not straight after the roster's work.
    await goTo(s, '#/settings'); await sleep(300)
    out.overviewPage = await s.execAsync(`const [id, done] = arguments; window.__vtPageBench.overview(id).then(done)`, [FIRST])
    await goTo(s, '#/settings'); await sleep(300)
    const ov = await s.execAsync(`const [id, done] = arguments; const A = window.__vtAthletes; A.overviewWork(A.openSqlite(), id).then(done)`, [FIRST])
    out.overviewRead = ov.readMs; out.overviewAnalytics = ov.analyticsMs
    if (r >= 0) rounds.push(out)
  }
  const m = (k) => median(rounds.map((x) => x[k]))
  const ms = (x) => `${x.toFixed(1).padStart(9)} ms`
  console.log(`\nwindow: ${ATHLETES} athletes × ${SESSIONS} sessions, ${RUNS} runs (medians)`)
  for (const [label, key] of [['roster', 'roster'], ['overview', 'overview']]) {
    const base = m(`${key}Read`) + m(`${key}Analytics`)
    console.log(`  ${label.padEnd(9)} store reads ${ms(m(`${key}Read`))}   analytics ${ms(m(`${key}Analytics`))}   reads + analytics ${ms(base)}`)
    console.log(`  ${label.padEnd(9)} navigation → painted ${ms(m(`${key}Page`))}   ratio ${(m(`${key}Page`) / base).toFixed(2)}   (target ≤ 1.30)`)
  }
} finally {
  await s.close()
}
