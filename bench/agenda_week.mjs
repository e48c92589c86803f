// The agenda's week view with 60 weekly lesson series: navigation to the
// week and a next-week click, each until the grid is painted, with the `crm`
// calls counted through the page's command hook (one range and one conflicts
// call per change, the second sent before the first answers). Baselines
// measured in the same window: the bare round trip of the two calls sent
// together, and a plain grid of the same chips written at once. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/agenda_week.mjs [runs]
import assert from 'node:assert/strict'
import { startProgram, tempHome } from '../tests/window/driver.mjs'
import { TODAY, crmOf, day, goTo, hookCalls, iso, median, now, pad2, sleep } from './page.mjs'

const RUNS = Number(process.argv[2] || 7)
const SERIES = 60
const monday = (offset) => { const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset); d.setDate(d.getDate() - ((d.getDay() + 6) % 7)); return iso(d) }
const CODES = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU']

const home = tempHome('vt-bench-agenda-')
const s = await startProgram({ env: home.env })
const crm = crmOf(s)

try {
  const rooms = []
  for (const name of ['Sala A', 'Sala B', 'Sala C']) rooms.push(await crm('crm_room_create', { input: { name, capacity: 20 } }))
  const course = await crm('crm_course_create', { input: { name: 'Corso', defaultCapacity: 12, defaultDurationMin: 60 } })
  // 60 weekly lessons over the week, from 07:00 to 21:00, in three rooms: some hours hold several at once
  for (let i = 0; i < SERIES; i++) {
    await crm('crm_series_create', { input: {
      kind: 'lesson', title: `Lezione ${i + 1}`, notes: '', color: null, startDate: day(-14), allDay: false,
      startTime: `${pad2(7 + (i * 5) % 15)}:${i % 2 ? '30' : '00'}`, durationMin: 45 + (i % 3) * 15, days: null, freq: 'weekly', interval: 1,
      byWeekday: [CODES[i % 7]], untilDate: null, count: null, courseId: course.id, roomId: rooms[i % 3].id, instructorId: null, capacity: 12,
    } })
  }
  const week = await crm('crm_agenda_range', { from: monday(0), to: day(0 + 6 - ((now.getDay() + 6) % 7)), today: TODAY })
  const perWeek = week.filter((i) => i.kind === 'lesson').length
  assert.equal(perWeek, SERIES, 'every series has one lesson a week')

  await s.waitFor(`return location.hash === '#/import'`)
  await hookCalls(s)

  const go = (hash) => goTo(s, hash)

  // Runs `start` in the page and resolves once the week of `first` is drawn with its lessons, two frames later.
  const until = (start, first) => s.execAsync(`const done = arguments[0];
    window.__benchCalls.length = 0;
    const ready = () => document.querySelector('[data-testid="day-head"]')?.dataset.day === ${JSON.stringify(first)}
      && window.__benchCalls.filter((c) => c.cmd === 'crm_agenda_range' || c.cmd === 'crm_agenda_conflicts').length === 2
      && window.__benchCalls.every((c) => c.answered)
      && document.querySelectorAll('[data-testid="agenda-item"][data-kind="lesson"]').length + [...document.querySelectorAll('[data-testid="timed-more"]')].reduce((n, b) => n + Number(b.textContent.slice(1)), 0) === ${SERIES};
    let t0 = 0;
    let firstMut = 0;
    const obs = new MutationObserver(() => { if (!firstMut) firstMut = performance.now() - t0; if (ready()) { const readyAt = performance.now() - t0; obs.disconnect(); window.__benchPainted().then((t) => {
      const calls = window.__benchCalls.map((c) => ({ cmd: c.cmd, sent: c.sent, answered: c.answered }));
      done({ ms: t - t0, at: calls.map((c) => [c.cmd, Math.round(c.sent - t0), Math.round(c.answered - t0)]), firstMut: Math.round(firstMut), readyAt: Math.round(readyAt), calls, chips: document.querySelectorAll('[data-testid="agenda-item"]').length }) }) } });
    obs.observe(document.getElementById('app'), { childList: true, subtree: true, characterData: true, attributes: true });
    setTimeout(() => done({ timeout: true, calls: window.__benchCalls.length }), 10000);
    t0 = performance.now();
    ${start}`)

  const bare = (from, to) => s.execAsync(`const done = arguments[0]; const t0 = performance.now();
    const call = (cmd) => window.__VT_SHELL__.invoke('crm', { cmd, args: { from: '${'${from}'}', to: '${'${to}'}', today: '${TODAY}' } });
    Promise.all([call('crm_agenda_range'), call('crm_agenda_conflicts')]).then(([items]) => done({ ms: performance.now() - t0, n: items.length }))`
    .replace("'${from}'", JSON.stringify(from)).replace("'${to}'", JSON.stringify(to)))

  // the same chips, texts and boxes written at once into a plain grid of seven columns
  const plainGrid = (from, to) => s.execAsync(`const done = arguments[0];
    window.__VT_SHELL__.invoke('crm', { cmd: 'crm_agenda_range', args: { from: ${JSON.stringify(from)}, to: ${JSON.stringify(to)}, today: '${TODAY}' } }).then((items) => {
      const t0 = performance.now();
      const grid = document.createElement('div');
      grid.style.cssText = 'position:fixed;inset:0;display:grid;grid-template-columns:repeat(7,1fr);background:#111;z-index:99';
      const cols = [];
      for (let i = 0; i < 7; i++) { const c = document.createElement('div'); c.style.cssText = 'position:relative;height:720px'; grid.appendChild(c); cols.push(c) }
      const days = [...new Set(items.map((it) => it.date))].sort();
      for (const it of items) {
        const el = document.createElement('div');
        const [h, m] = (it.startTime || '00:00').split(':').map(Number);
        el.style.cssText = 'position:absolute;left:0;right:0;top:' + ((h * 60 + m - 360) * 2 / 3) + 'px;height:' + ((it.durationMin || 0) * 2 / 3) + 'px;border-left:3px solid #fb923c;font-size:12px;overflow:hidden';
        el.textContent = it.startTime + ' ' + it.title + ', ' + (it.roomName || '') + ' ' + it.booked + '/' + it.capacity;
        cols[Math.max(0, days.indexOf(it.date)) % 7].appendChild(el);
      }
      document.body.appendChild(grid);
      const built = performance.now() - t0;
      window.__benchPainted().then((t) => { grid.remove(); done({ ms: t - t0, built }) });
    })`)

  const first = monday(0)
  const nextFirst = monday(7)
  const nextLast = day(7 + 6 - ((now.getDay() + 6) % 7))
  const nav = [], step = [], base = [], plain = [], plainBuilt = []
  // opening the page also loads the room and instructor filters once; a change of period sends only the two calls
  const checkCalls = (r, what, opening) => {
    assert.ok(!r.timeout, `${what} painted: ${JSON.stringify(r)}`)
    const lists = opening ? ['crm_instructor_list', 'crm_room_list'] : []
    assert.deepEqual(r.calls.map((c) => c.cmd).sort(), ['crm_agenda_conflicts', 'crm_agenda_range', ...lists], `${what}: one range and one conflicts call`)
    const range = r.calls.find((c) => c.cmd === 'crm_agenda_range')
    const clash = r.calls.find((c) => c.cmd === 'crm_agenda_conflicts')
    assert.ok(clash.sent < range.answered && range.sent < clash.answered, `${what}: the two calls overlap`)
  }
  await go('#/crm')
  await until(`location.hash = '#/crm/agenda?view=week&date=${TODAY}'`, first) // warm: the view's code is loaded once
  for (let i = 0; i < RUNS; i++) {
    await go('#/crm')
    await s.waitFor(`return !document.querySelector('[data-testid="view-agenda"]')`)
    const n = await until(`location.hash = '#/crm/agenda?view=week&date=${TODAY}'`, first)
    checkCalls(n, 'navigation', true)
    nav.push(n.ms)
    const k = await until(`document.querySelector('[data-testid="agenda-next"]').click()`, nextFirst)
    checkCalls(k, 'next week', false)
    step.push(k.ms); if (process.env.VT_BENCH_TRACE) console.log(JSON.stringify({ nav: n.at, navMs: n.ms, navReady: n.readyAt, at: k.at, first: k.firstMut, ready: k.readyAt, ms: k.ms }))
    await sleep(200)
    base.push((await bare(nextFirst, nextLast)).ms)
    const pg = await plainGrid(nextFirst, nextLast)
    plain.push(pg.ms)
    plainBuilt.push(pg.built)
  }

  const b = median(base), pg = median(plain), ref = b + pg
  const fig = (name, v) => console.log(`${name.padEnd(34)} ${v.toFixed(1).padStart(7)} ms   ${(v / ref).toFixed(2)}x`)
  console.log(`${SERIES} weekly lesson series, ${perWeek} lessons a week, ${RUNS} runs (medians)`)
  console.log(`baseline: range + conflicts sent together ${b.toFixed(1).padStart(7)} ms`)
  console.log(`baseline: plain grid of the chips          ${pg.toFixed(1).padStart(7)} ms   (its script part ${median(plainBuilt).toFixed(1)} ms)`)
  fig('navigation to the week painted', median(nav))
  fig('next-week click to the grid painted', median(step))
  console.log('  (ratios to the two calls\' bare round trip plus the plain grid; calls per change of period: 1 crm_agenda_range and')
  console.log('   1 crm_agenda_conflicts, the second sent before the first answers; opening the page adds the room and instructor lists)')
} finally {
  await s.close()
}
