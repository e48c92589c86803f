// The manual's screenshots: the test program on a fresh studio seeded with
// invented people through the `crm` and store commands, its window sized to
// 1600x1000, seven views taken (the trend report cut down to its figures and
// first charts; the athlete list over the imported fixture athletes), each
// turned into WebP under frontend/public/manuale/img/.
// Run through scripts/manual-screenshots.sh, which provides the X screen.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { OUT, ROOT, TEST_PROGRAM, startProgram, tempHome } from '../driver.mjs'
import { crm, go, sleep } from '../screens.mjs'
import { vaultHarnessScript } from '../../../frontend/tests/harness/bundle.mjs'

const IMG = process.env.VT_MANUAL_IMG || join(ROOT, 'frontend', 'public', 'manuale', 'img')
const WIDTH = 1600
const HEIGHT = 1000
const TREND = { width: 1336, height: 640 }

const pad2 = (n) => String(n).padStart(2, '0')
const iso = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`
const dayAfter = (n) => { const d = new Date(); d.setDate(d.getDate() + n); return iso(d) }
const at = (day, hour) => `${day}T${pad2(hour)}:${pad2((hour * 7) % 60)}:00`
const TODAY = dayAfter(0)
const WEEKDAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA']

// Invented people: first name, last name, phone, days since joining, plan.
const PEOPLE = [
  ['Giulia', 'Ferraresi', '347 210 4481', 340, 'year'],
  ['Marco', 'Santoro', '333 918 2270', 300, 'month'],
  ['Elena', 'Marchetti', '349 556 1032', 260, 'quarter'],
  ['Paolo', 'Riva', '340 771 6605', 230, 'month'],
  ['Sara', 'Conti', '328 402 9917', 200, 'pass'],
  ['Davide', 'Lombardi', '345 663 2048', 170, 'month'],
  ['Chiara', 'Fontana', '339 128 7734', 150, 'quarter'],
  ['Luca', 'Moretti', '347 880 3321', 120, 'month'],
  ['Francesca', 'Galli', '333 245 6690', 95, 'month'],
  ['Andrea', 'Pellegrini', '320 517 0083', 70, 'quarter'],
  ['Martina', 'Barbieri', '348 309 4456', 45, 'month'],
  ['Simone', 'Testa', '366 742 1187', 30, 'pass'],
  ['Valentina', 'Caruso', '347 613 5520', 20, 'month'],
  ['Riccardo', 'Mancini', '331 904 2765', 8, 'month'],
]

async function seedStudio(s) {
  const plans = {
    month: await crm(s, 'crm_plan_create', { input: { name: 'Mensile open', priceCents: 4500, durationN: 1, durationUnit: 'month', active: true, entries: null } }),
    quarter: await crm(s, 'crm_plan_create', { input: { name: 'Trimestrale', priceCents: 12000, durationN: 3, durationUnit: 'month', active: true, entries: null } }),
    year: await crm(s, 'crm_plan_create', { input: { name: 'Annuale', priceCents: 39000, durationN: 12, durationUnit: 'month', active: true, entries: null } }),
    pass: await crm(s, 'crm_plan_create', { input: { name: 'Carnet 10 ingressi', priceCents: 8000, durationN: 3, durationUnit: 'month', active: true, entries: 10 } }),
  }
  const settings = await crm(s, 'crm_settings_get')
  await crm(s, 'crm_settings_set', { settings: { ...settings, enrollmentFeeCents: 2500 }, today: TODAY })

  const members = []
  for (const [i, [firstName, lastName, phone, since, plan]] of PEOPLE.entries()) {
    const m = await crm(s, 'crm_member_create', { input: { firstName, lastName, phone, email: `${firstName}.${lastName}@example.com`.toLowerCase() } })
    members.push(m)
    // Renewed one period after another from the day they joined; some stopped renewing.
    const periods = plan === 'year' ? 1 : plan === 'quarter' || plan === 'pass' ? Math.ceil(since / 91) : Math.ceil(since / 31)
    const stops = i % 5 === 3 ? Math.max(1, periods - 2) : Infinity
    let start = dayAfter(-since)
    for (let sold = 0; start <= TODAY && sold < stops; sold++) {
      const sub = await crm(s, 'crm_subscription_sell', { input: { memberId: m.id, planId: plans[plan].id, startDate: start }, today: start })
      const next = new Date(`${sub.endDate}T12:00:00`)
      next.setDate(next.getDate() + 1)
      start = iso(next)
    }
    if (i % 4 !== 2) {
      await crm(s, 'crm_certificate_add', { memberId: m.id, input: { kind: i % 3 === 0 ? 'agonistico' : 'non_agonistico', expiresOn: dayAfter(i % 6 === 1 ? 12 : 200 + i * 5) } })
    }
    // Visits: regular ones for most, none lately for a few (they show among the members at risk).
    const lastVisit = i % 5 === 3 ? 40 : i % 7 === 2 ? 25 : 0
    for (let d = since; d >= lastVisit; d -= 2 + (i % 3)) {
      await crm(s, 'crm_visit_register', { memberId: m.id, source: 'reception', at: at(dayAfter(-d), 8 + (i % 11)) })
    }
  }

  const rooms = [
    await crm(s, 'crm_room_create', { input: { name: 'Sala corsi', capacity: 16 } }),
    await crm(s, 'crm_room_create', { input: { name: 'Sala spinning', capacity: 12 } }),
  ]
  const instructors = [
    await crm(s, 'crm_instructor_create', { input: { name: 'Irene Sala', phone: '333 100 2000' } }),
    await crm(s, 'crm_instructor_create', { input: { name: 'Tommaso Neri', phone: '333 300 4000' } }),
  ]
  const courses = [
    ['Pilates', 0, 0, 50, ['MO', 'WE', 'FR'], '09:30'],
    ['Spinning', 1, 1, 45, ['TU', 'TH'], '18:30'],
    ['Yoga', 0, 0, 60, ['TU', 'SA'], '10:00'],
    ['Functional', 0, 1, 45, ['MO', 'TH'], '19:00'],
  ]
  const monday = (() => { const d = new Date(); d.setDate(d.getDate() - ((d.getDay() + 6) % 7)); return d })()
  for (const [name, room, instructor, minutes, days, time] of courses) {
    const course = await crm(s, 'crm_course_create', { input: {
      name, description: '', defaultCapacity: rooms[room].capacity, defaultDurationMin: minutes,
      defaultRoomId: rooms[room].id, defaultInstructorId: instructors[instructor].id,
    } })
    await crm(s, 'crm_series_create', { input: {
      kind: 'lesson', title: name, notes: '', color: null, startDate: iso(new Date(monday.getTime() - 28 * 86400000)), allDay: false,
      startTime: time, durationMin: minutes, days: null, freq: 'weekly', interval: 1, byWeekday: days, untilDate: null, count: null,
      courseId: course.id, roomId: rooms[room].id, instructorId: instructors[instructor].id, capacity: rooms[room].capacity,
    } })
  }
  await crm(s, 'crm_series_create', { input: {
    kind: 'gym_event', title: 'Open day', notes: '', color: null, startDate: dayAfter(2), allDay: false, startTime: '15:00', durationMin: 120,
    days: null, freq: 'none', interval: 1, byWeekday: [], untilDate: null, count: null,
  } })
  // Bookings on this week's lessons still to come.
  const week = await crm(s, 'crm_agenda_range', { from: TODAY, to: dayAfter(6), today: TODAY })
  const lessons = week.filter((o) => o.kind === 'lesson')
  for (const [j, occ] of lessons.entries()) {
    for (const m of members.slice(j % 4, (j % 4) + 3 + (j % 5))) {
      await crm(s, 'crm_booking_create', { seriesId: occ.seriesId, occurrenceDate: occ.occurrenceDate, memberId: m.id, force: true, today: TODAY })
    }
  }
  return members
}

async function seedAthletes(s) {
  await s.exec(`${await vaultHarnessScript()}; return true`)
  const out = await s.execAsync(`const done = arguments[arguments.length - 1];
    (async () => {
      const V = window.__vtVault
      const db = V.openSqlite()
      const names = ['Nora Bellini', 'Ettore Vidal', 'Livia Ranieri']
      for (const [i, a] of V.FIXTURE_ATHLETES.entries()) {
        const prepared = await V.prepareVaultImport(db, await V.fixtureVaultBytes(a.vaultId), {})
        await V.commitVaultImport(db, { ...prepared, displayName: names[i] ?? a.displayName, fileName: a.vaultId + '.vtbackup' })
      }
      return V.FIXTURE_ATHLETES.length
    })().then((n) => done({ n }), (e) => done({ error: String(e && (e.code || e.message) || e) }))`)
  assert.equal(out.error, undefined, out.error)
  return out.n
}

// Saves a screenshot as WebP, optionally cut to a rectangle {x, y, width, height}.
async function take(s, name, crop) {
  await sleep(900)
  const png = await s.screenshot(`manual-${name}`)
  const args = ['-quiet', '-q', '82', '-m', '6']
  if (crop) args.push('-crop', String(crop.x), String(crop.y), String(crop.width), String(crop.height))
  execFileSync('cwebp', [...args, png, '-o', join(IMG, `${name}.webp`)])
  const info = execFileSync('webpinfo', [join(IMG, `${name}.webp`)]).toString()
  const size = /Width: (\d+)\s+Height: (\d+)/.exec(info)
  console.log(`${name}.webp ${size ? `${size[1]}x${size[2]}` : ''}`)
}

async function main() {
  mkdirSync(IMG, { recursive: true })
  const home = tempHome('vt-manual-')
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, LANG: 'C' } })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await s.cmd('POST', '/window/rect', { width: WIDTH, height: HEIGHT, x: 0, y: 0 })
    await s.waitFor(`return window.innerWidth === ${WIDTH} && window.innerHeight === ${HEIGHT}`)
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)
    await s.exec(`const r = document.documentElement; r.classList.remove('light'); r.classList.add('dark'); return true`)
    const members = await seedStudio(s)
    const athletes = await seedAthletes(s)

    await go(s, '#/crm', '[data-testid="view-home"]')
    await take(s, 'studio-overview')

    await go(s, '#/crm/iscritti', '[data-testid="member-row"]')
    await take(s, 'studio-members')

    await go(s, `#/crm/iscritti/${members[2].id}`, '[data-testid="member-head"]')
    await s.waitFor(`return document.querySelectorAll('[data-testid="subscription-card"]').length > 0`)
    await take(s, 'studio-member')

    await go(s, `#/crm/agenda?view=week&date=${TODAY}`, '[data-testid="agenda-grid"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="agenda-item"][data-kind="lesson"]')`)
    await take(s, 'studio-schedule')

    await go(s, '#/crm/report', '[data-testid="tab-trend"]')
    await s.waitFor(`return document.querySelectorAll('.report canvas, canvas').length > 0`)
    const box = await s.exec(`const el = document.querySelector('[data-testid="view-report"]'); const r = el.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) }`)
    const x = Math.min(Math.max(0, box.x), WIDTH - TREND.width)
    await take(s, 'studio-trend', { x, y: Math.min(Math.max(0, box.y - 12), HEIGHT - TREND.height), ...TREND })

    await go(s, '#/crm/report?tab=risk', '[data-testid="risk-tab"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="risk-row"]')`)
    await take(s, 'studio-risk')

    // The page reads the athletes at start: start it again on the imported store.
    await s.exec(`location.hash = '#/'; location.reload(); return true`)
    await go(s, '#/', '[data-athlete-card]')
    await s.exec(`const r = document.documentElement; r.classList.remove('light'); r.classList.add('dark'); return true`)
    await s.waitFor(`return document.querySelectorAll('[data-athlete-card]').length === ${athletes}`)
    await take(s, 'studio-athlete')
  } finally {
    await s.close()
    rmSync(home.dir, { recursive: true, force: true })
  }
  console.log(`images in ${IMG}; full screenshots in ${OUT}`)
}

main().catch((e) => { console.error(e); process.exit(1) })
