// The coach's pages at scale in the window: 50 athletes with 3,000 sessions
// each (half cardio with samples, the live ones with a GPS track, half
// strength) in studio.db, and 5,000 members. The data is seeded once into a
// data folder that later runs reuse (VT_BENCH_DATA, by default one per size
// under the temporary folder).
//
// Each figure is the time from navigation to the painted page: cold (the
// program started afresh on the data, the page's first visit; for the roster
// also on a later day than the one its cards were kept on, the usual start)
// and warm (a visit after the first; the overview also once more after the
// athlete's other pages), printed against its floor measured in the same
// run and window: reading the same summaries alone through the store (the
// roster and the triage: every athlete's, six at a time; an athlete's pages:
// that athlete's), a session page against reading its entry. The triage's
// first visit of a day finds the figures a run of the day before kept. At the end, the
// resident memory of the program and of its web process in a program started
// afresh after the roster, the members list and one overview (and, as a
// second figure, after every page of a run).
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/athlete_pages.mjs [runs] [athletes] [sessions]
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startProgram } from '../tests/window/driver.mjs'
import { athleteHarnessScript } from '../frontend/tests/harness/bundle.mjs'
import { crmOf, median, sleep } from './page.mjs'

const RUNS = Number(process.argv[2] || 3)
const ATHLETES = Number(process.argv[3] || 50)
const SESSIONS = Number(process.argv[4] || 3000)
const MEMBERS = 5000
const FIRST = 'vault-bench-0000'
const DATA = process.env.VT_BENCH_DATA || join(tmpdir(), `vt-bench-athletes-${ATHLETES}x${SESSIONS}`)
const env = { APPDATA: join(DATA, 'appdata'), XDG_DATA_HOME: join(DATA, 'xdg'), HOME: join(DATA, 'home'), LANG: 'en_US.UTF-8' }
for (const d of [env.APPDATA, env.XDG_DATA_HOME, env.HOME]) mkdirSync(d, { recursive: true })
const SEEDED = join(DATA, 'seeded.json')

// Page side: a visit sets the hash and waits until `ready` holds, then two
// frames; `painted` does the same for the page's first load (from its
// navigation start). The overview is ready once its calendar is shown and
// each of its charts is drawn or, out of sight, waits to be seen.
const PAGE = `
window.__vtPageBench = {
  until(ready, t0) {
    return new Promise((resolve, reject) => {
      const give = performance.now() + 300000
      const check = () => {
        if (ready()) requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)))
        else if (performance.now() > give) reject(new Error('the page was not painted: ' + location.hash))
        else setTimeout(check, 2)
      }
      check()
    })
  },
  visit(hash, ready) { const t0 = performance.now(); location.hash = hash; return this.until(ready, t0) },
  ready: {
    roster: () => !!document.querySelector('[data-athlete-card]') && !document.querySelector('[data-roster-loading]'),
    // The calendar shown and every chart of the page drawn (or, out of sight, waiting to be seen).
    overview: () => !!document.querySelector('[data-view="overview"] [data-calendar]')
      && [...document.querySelectorAll('[data-view="overview"] [data-testid="echart"]')].every((c) => c.hasAttribute('data-drawn') || c.hasAttribute('data-waiting')),
    cardio: () => !!document.querySelector('[data-view="cardio"] [data-cardio-row]'),
    strength: () => !!document.querySelector('[data-exercise-row]'),
    load: () => !!document.querySelector('[data-view="load"] [data-effort]'),
    session: () => !!document.querySelector('[data-view="cardio-session"]'),
    triage: (n) => document.querySelectorAll('[data-status][data-testid^="triage-"]').length === n,
  },
}`

const ids = Array.from({ length: ATHLETES }, (_, i) => `vault-bench-${String(i).padStart(4, '0')}`)

async function open() {
  const s = await startProgram({ env })
  await s.cmd('POST', '/timeouts', { script: 1_800_000 })
  await s.exec(`${await athleteHarnessScript()}; ${PAGE}; return true`)
  return s
}

// ---- seeding, once per data folder --------------------------------------------------------

function memberDocument(shape) {
  const t = shape.tables
  const members = []
  for (let i = 1; i <= MEMBERS; i++) {
    members.push({
      ...t.members[0], id: i, first_name: `Nome${i % 97}`, last_name: `Cognome${i}`, tax_code: `TX${String(i).padStart(8, '0')}`,
      phone: `333 ${String(1000000 + i)}`, email: null, checkin_code: null, checkin_pin: null, archived_at: null,
    })
  }
  return { ...shape, tables: { ...t, members, subscriptions: [], subscription_suspensions: [], medical_certificates: [] } }
}

if (!existsSync(SEEDED)) {
  const s = await open()
  try {
    const t0 = Date.now()
    let written = 0
    for (const id of ids) {
      const n = await s.execAsync(`const [id, name, n, done] = arguments;
        const A = window.__vtAthletes
        const d = new Date(A.todayUtc() + 'T00:00:00Z'); d.setUTCDate(d.getUTCDate() - 1)
        A.seedLargeAthlete(A.withSummaries(A.openSqlite()), id, name, n, d.toISOString().slice(0, 10)).then(done, (e) => done('error: ' + e))`,
      [id, `Bench Athlete ${id.slice(-4)}`, SESSIONS])
      if (typeof n !== 'number') throw new Error(String(n))
      written += n
    }
    const crm = crmOf(s)
    await crm('crm_member_create', { input: { firstName: 'A', lastName: 'B' } })
    await crm('crm_import', { data: memberDocument(await crm('crm_export')) })
    writeFileSync(SEEDED, JSON.stringify({ athletes: ATHLETES, sessions: written, seconds: (Date.now() - t0) / 1000 }))
    console.log(`seeded ${ATHLETES} athletes, ${written} sessions and ${MEMBERS} members in ${((Date.now() - t0) / 1000).toFixed(0)} s into ${DATA}`)
  } finally {
    await s.close()
  }
} else {
  console.log(`reusing ${DATA} (${readFileSync(SEEDED, 'utf8')})`)
}
// No runs asked for: the data folder is seeded and nothing is measured.
if (RUNS === 0) process.exit(0)

// ---- measuring ------------------------------------------------------------------------------

const rssMiB = (pid) => {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))
    return m ? Number(m[1]) / 1024 : 0
  } catch { return 0 }
}
const descendants = (pid) => {
  let out = []
  try {
    for (const c of execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').filter(Boolean).map(Number)) out = [...out, c, ...descendants(c)]
  } catch { /* none */ }
  return out
}
const nameOf = (pid) => { try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() } catch { return '' } }

const visit = (s, hash, page, arg) =>
  s.execAsync(`const [hash, page, arg, done] = arguments; const B = window.__vtPageBench; B.visit(hash, () => B.ready[page](arg)).then(done)`, [hash, page, arg ?? null])
const firstPaint = (s, page) =>
  s.execAsync(`const [page, done] = arguments; const B = window.__vtPageBench; B.until(() => B.ready[page](), 0).then(done)`, [page])
const floorOf = (s, list) =>
  s.execAsync(`const [list, done] = arguments; const A = window.__vtAthletes; A.summariesFloor(A.openSqlite(), list).then((r) => done(r.readMs))`, [list])
const settle = async (s) => { await s.exec(`location.hash = '#/settings'; return true`); await sleep(400) }

// The members list painted, then the first athlete's overview.
const membersThenOverview = async (s) => {
  await s.exec(`location.hash = '#/crm/iscritti'; return true`)
  await s.waitFor(`return document.querySelectorAll('[data-testid="member-row"]').length > 0`, 120_000)
  await visit(s, `#/a/${FIRST}`, 'overview')
}
const rows = {}
const add = (k, v) => { (rows[k] ??= []).push(v); console.error(`  ${k} ${v.toFixed(1)} ms`) }
let memory = null
let memoryAfterAll = null
// The resident memory of the program and of its web process, a second after the last page.
const residentMemory = async (s) => {
  await sleep(1000)
  const pids = (s.programPids || []).flatMap((p) => descendants(p))
  const web = pids.filter((p) => /WebKitWebProces|WebProcess/.test(nameOf(p)))
  const program = s.programPids || []
  return { program: program.reduce((a, p) => a + rssMiB(p), 0), web: web.reduce((a, p) => a + rssMiB(p), 0) }
}
// The start page is the roster (measured from the document's navigation start).
const coldRoster = async (s) => {
  const start = await s.waitFor(`return location.hash`)
  if (start !== '#/') throw new Error(`the program opened on ${start}, not on the roster`)
  return firstPaint(s, 'roster')
}
const yesterday = () => { const d = new Date(); d.setUTCDate(d.getUTCDate() - 1); return d.toISOString().slice(0, 10) }
for (let r = 0; r < RUNS; r++) {
  // The usual start: a later day than the one the cards were kept on. The
  // cards are kept as a program run yesterday kept them (once the start
  // page's own keeping is done).
  let s = await open()
  try {
    await coldRoster(s)
    await s.execAsync(`const [ids, day, done] = arguments; const A = window.__vtAthletes; A.keepRosterCardsOf(A.openSqlite(), ids, day).then(done, (e) => done('error: ' + e))`, [ids, yesterday()])
    // And the triage figures, as the same run kept them.
    await s.execAsync(`const [day, done] = arguments; const A = window.__vtAthletes; A.keepTriageFiguresOf(A.openSqlite(), day).then(done, (e) => done('error: ' + e))`, [yesterday()])
  } finally {
    await s.close()
  }
  // Cold roster on a later day: the program started afresh opens on it.
  s = await open()
  try {
    add('rosterLater', await coldRoster(s))
    await settle(s)
    add('rosterWarm', await visit(s, '#/', 'roster'))
    await settle(s)
    add('rosterFloor', await floorOf(s, ids))
    // The triage of every athlete: its first visit of the day (figures kept the day before), then a later one.
    await settle(s)
    add('triage', await visit(s, '#/think', 'triage', ATHLETES))
    await settle(s)
    add('triageWarm', await visit(s, '#/think', 'triage', ATHLETES))
    await settle(s)
    // One athlete's pages, warm, each against reading that athlete's summaries.
    add('overviewWarm', await visit(s, `#/a/${FIRST}`, 'overview'))
    for (const page of ['cardio', 'strength', 'load']) {
      await settle(s)
      add(page, await visit(s, `#/a/${FIRST}/${page}`, page))
    }
    // Back to the overview from those pages, as a coach goes.
    await settle(s)
    add('overviewAgain', await visit(s, `#/a/${FIRST}`, 'overview'))
    await settle(s)
    add('athleteFloor', await floorOf(s, [FIRST]))
    // A session page against reading its entry.
    const session = `${FIRST.slice(6)}-c0`
    await settle(s)
    add('session', await visit(s, `#/a/${FIRST}/s/cardio/${session}`, 'session'))
    await settle(s)
    add('sessionFloor', await s.execAsync(`const [v, id, done] = arguments; const A = window.__vtAthletes; A.entryFloor(A.openSqlite(), v, 'cardio', id).then((r) => done(r.readMs))`, [FIRST, session]))
    if (r === 0) {
      // Memory after every page of this run, the floors' reads of every summary included (a second figure).
      await membersThenOverview(s)
      memoryAfterAll = await residentMemory(s)
    }
  } finally {
    await s.close()
  }
  // Cold roster on the day its cards were kept.
  s = await open()
  try {
    add('rosterCold', await coldRoster(s))
  } finally {
    await s.close()
  }
  // Cold overview: the program started afresh, the overview its first athlete page.
  s = await open()
  try {
    // Once the start page is routed (a hash set before would be lost to the first navigation).
    await s.waitFor(`return !!document.querySelector('[data-testid="view-roster"]')`, 120_000)
    add('overviewCold', await visit(s, `#/a/${FIRST}`, 'overview'))
  } finally {
    await s.close()
  }
}

// Memory as a coach's morning leaves it: the program started afresh, the
// roster it opens on, the members list, one overview.
{
  const s = await open()
  try {
    await coldRoster(s)
    await membersThenOverview(s)
    memory = await residentMemory(s)
  } finally {
    await s.close()
  }
}

const m = (k) => median(rows[k])
const ms = (x) => `${x.toFixed(1).padStart(9)} ms`
const line = (label, key, floorKey, target) => {
  const v = m(key)
  const f = floorKey ? m(floorKey) : null
  const ratio = f ? `   ratio ${(v / f).toFixed(2)} against ${ms(f)}` : ''
  console.log(`  ${label.padEnd(28)} ${ms(v)}${ratio}   (target ${target})`)
}
console.log(`\nwindow: ${ATHLETES} athletes × ${SESSIONS} sessions, ${RUNS} runs (medians); floor = the same summaries read alone`)
line('roster, cold on a later day', 'rosterLater', 'rosterFloor', '≤ 2,000 ms and ≤ 1.30× the floor')
line('roster, cold', 'rosterCold', 'rosterFloor', '≤ 2,000 ms and ≤ 1.30× the floor')
line('roster, a later visit', 'rosterWarm', 'rosterFloor', '≤ 500 ms at 42 sessions')
line('triage, first visit of a day', 'triage', 'rosterFloor', '≤ 2,000 ms')
line('triage, a later visit', 'triageWarm', 'rosterFloor', '≤ 2,000 ms')
line('one overview, cold', 'overviewCold', 'athleteFloor', '≤ 300 ms')
line('one overview, a later visit', 'overviewWarm', 'athleteFloor', '≤ 300 ms')
line('one overview, visited again', 'overviewAgain', 'athleteFloor', '≤ 300 ms')
line('cardio page', 'cardio', 'athleteFloor', '≤ 300 ms')
line('strength page', 'strength', 'athleteFloor', '≤ 300 ms')
line('load page', 'load', 'athleteFloor', '≤ 300 ms')
line('session page', 'session', 'sessionFloor', '≤ 200 ms beyond reading its entry')
console.log(`  session page beyond reading its entry ${ms(m('session') - m('sessionFloor'))}`)
if (memory) {
  console.log(`  resident memory after roster, members list and overview: program ${memory.program.toFixed(0)} MiB (target < 250), web process ${memory.web.toFixed(0)} MiB (target < 400)`)
}
if (memoryAfterAll) {
  console.log(`  resident memory after every page of a run, the floors' reads included: program ${memoryAfterAll.program.toFixed(0)} MiB, web process ${memoryAfterAll.web.toFixed(0)} MiB`)
}
