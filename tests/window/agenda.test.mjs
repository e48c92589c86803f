// A desk day in the agenda, in the window: a fresh studio.db seeded through
// `crm`, then a room, an instructor and a course made on their pages, a weekly
// time slot from the course page, the week view, a lesson booked to capacity
// with a member waiting, a cancellation that promotes the waiting member and
// the home's notify block, an edit of one occurrence, the impact preview of a
// series edit, the clash list, a reminder ticked done, the copy picker, the
// member's lessons, the home's to-do bucket and the rooms page. Every screen
// is saved in both themes under tests/window/out/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { ROOT, TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { sleep, crm, go, fill, pickDate, click, text, count, themeShots } from './screens.mjs'

const shots = themeShots('agenda')

const it = JSON.parse(readFileSync(join(ROOT, 'frontend/src/i18n/locales/it/crm.json'), 'utf8'))
const pad2 = (n) => String(n).padStart(2, '0')
const iso = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`
const dayAfter = (n) => { const d = new Date(); d.setDate(d.getDate() + n); return iso(d) }
const TODAY = dayAfter(0)
const LESSON = dayAfter(1)
const codes = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA']
const codeOf = (day) => codes[new Date(day + 'T12:00:00').getDay()]

// Opens the lesson panel of the lesson chip in the day view of `day`.
async function openLesson(s, day, title = 'Pilates') {
  await go(s, `#/crm/agenda?view=day&date=${day}`, '[data-testid="agenda-grid"]')
  await s.waitFor(`return [...document.querySelectorAll('[data-testid="agenda-item"][data-kind="lesson"]')].some(e => e.title.startsWith(${JSON.stringify(title)}))`)
  await s.exec(`[...document.querySelectorAll('[data-testid="agenda-item"][data-kind="lesson"]')].find(e => e.title.startsWith(arguments[0])).click(); return true`, [title])
  await s.waitFor(`return !!document.querySelector('[data-testid="lp-title"]')`)
}

async function bookFromSearch(s, lastName) {
  await fill(s, '[data-testid="lp-search"]', lastName)
  await s.waitFor(`return [...document.querySelectorAll('[data-testid="lp-result"]')].some(b => b.textContent.includes(${JSON.stringify(lastName)}))`)
  await s.exec(`[...document.querySelectorAll('[data-testid="lp-result"]')].find(b => b.textContent.includes(arguments[0])).click(); return true`, [lastName])
}

test('a desk day in the agenda', async (t) => {
  const home = tempHome('vt-agenda-')
  const s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)

    // Seed: Ada with a monthly subscription and a certificate, Luca on a one-day pass without certificate, Carla ready too.
    const monthly = await crm(s, 'crm_plan_create', { input: { name: 'Mensile', priceCents: 4500, durationN: 1, durationUnit: 'month', active: true, entries: null } })
    const single = await crm(s, 'crm_plan_create', { input: { name: 'Giornaliero', priceCents: 1000, durationN: 1, durationUnit: 'day', active: true, entries: null } })
    const ada = await crm(s, 'crm_member_create', { input: { firstName: 'Ada', lastName: 'Rossi', phone: '347 1' } })
    const carla = await crm(s, 'crm_member_create', { input: { firstName: 'Carla', lastName: 'Verdi', phone: '347 2' } })
    const luca = await crm(s, 'crm_member_create', { input: { firstName: 'Luca', lastName: 'Bianchi', phone: '347 3' } })
    for (const m of [ada, carla]) {
      await crm(s, 'crm_subscription_sell', { input: { memberId: m.id, planId: monthly.id, startDate: TODAY }, today: TODAY })
      await crm(s, 'crm_certificate_add', { memberId: m.id, input: { kind: 'non_agonistico', expiresOn: dayAfter(300) } })
    }
    const lucaSub = await crm(s, 'crm_subscription_sell', { input: { memberId: luca.id, planId: single.id, startDate: TODAY }, today: TODAY })

    await t.test('a room and an instructor on the rooms page', async () => {
      await go(s, '#/crm/sale', '[data-testid="catalog-rooms"]')
      await click(s, '[data-testid="rooms-new"]')
      await fill(s, '[data-testid="rooms-f-name"]', 'Sala A')
      await fill(s, '[data-testid="rooms-f-capacity"]', '2')
      await click(s, '[data-testid="rooms-save"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="rooms-row"][data-name="Sala A"]')`)
      await click(s, '[data-testid="instructors-new"]')
      await fill(s, '[data-testid="instructors-f-name"]', 'Marta')
      await fill(s, '[data-testid="instructors-f-phone"]', '333 9')
      await click(s, '[data-testid="instructors-save"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="instructors-row"][data-name="Marta"]')`)
      assert.match(await text(s, '[data-testid="rooms-row"][data-name="Sala A"]'), /2/)
      await shots(s, 'rooms')
    })

    let room, instructor, course
    await t.test('a course, and a weekly time slot from the course page', async () => {
      room = (await crm(s, 'crm_room_list', {}))[0]
      instructor = (await crm(s, 'crm_instructor_list', {}))[0]
      await go(s, '#/crm/corsi', '[data-testid="view-courses"]')
      assert.equal(await text(s, '[data-testid="courses-empty"]'), it.classes.empty)
      await click(s, '[data-testid="course-new"]')
      await fill(s, '[data-testid="cf-name"]', 'Pilates')
      await fill(s, '[data-testid="cf-capacity"]', '2')
      await fill(s, '[data-testid="cf-duration"]', '50')
      await s.exec(`const el = document.querySelector('[data-testid="cf-room"]'); el.selectedIndex = 1; el.dispatchEvent(new Event('change')); return true`)
      await s.exec(`const el = document.querySelector('[data-testid="cf-instructor"]'); el.selectedIndex = 1; el.dispatchEvent(new Event('change')); return true`)
      await click(s, '[data-testid="cf-save"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="course-card"][data-name="Pilates"]')`)
      course = (await crm(s, 'crm_course_list', { includeArchived: false, today: TODAY }))[0]
      assert.equal(course.defaultRoomId, room.id)
      await click(s, '[data-testid="course-add-schedule"]')
      await s.waitFor(`return document.querySelector('[data-testid="ed-title"]')?.value === 'Pilates'`)
      assert.equal(await s.exec(`return document.querySelector('[data-testid="ed-time"]').value`), '18:00')
      assert.equal(await s.exec(`return document.querySelector('[data-testid="ed-duration"]').value`), '50')
      // the slot goes on tomorrow's weekday instead of today's
      await pickDate(s, '[data-testid="ed-form"]', LESSON)
      await click(s, `[data-testid="ed-wd-${codeOf(LESSON)}"]`)
      await click(s, `[data-testid="ed-wd-${codeOf(TODAY)}"]`)
      await shots(s, 'course-slot')
      await click(s, '[data-testid="ed-save"]')
      await s.waitFor(`return !document.querySelector('[data-testid="event-dialog"]') && !!document.querySelector('[data-testid="course-schedule"]')`)
      assert.match(await text(s, '[data-testid="course-schedule"]'), /18:00 · Sala A/)
      await shots(s, 'courses')
    })

    await t.test('the week view shows the lesson with its places', async () => {
      await go(s, `#/crm/agenda?view=week&date=${LESSON}`, '[data-testid="agenda-grid"][data-view="week"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="agenda-item"][data-kind="lesson"]')`)
      assert.equal(await text(s, '[data-testid="item-places"]'), '0/2')
      await shots(s, 'week')
    })

    await t.test('a lesson booked to capacity with a member waiting', async () => {
      await openLesson(s, LESSON)
      await bookFromSearch(s, 'Rossi')
      await s.waitFor(`return document.querySelectorAll('[data-testid="lp-booked"]').length === 1`)
      // Luca has no certificate: the warning first, then the forced booking
      await bookFromSearch(s, 'Bianchi')
      await s.waitFor(`return !!document.querySelector('[data-testid="lp-pending"]')`)
      assert.match(await text(s, '[data-testid="lp-pending"]'), new RegExp(it.booking.reason.certificate))
      await click(s, '[data-testid="lp-force"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="lp-booked"]').length === 2`)
      await bookFromSearch(s, 'Verdi')
      await s.waitFor(`return document.querySelectorAll('[data-testid="lp-waiting"]').length === 1`)
      assert.equal(await text(s, '[data-testid="lp-occupancy"]'), '2/2')
      await shots(s, 'lesson-full')
    })

    await t.test('a cancellation promotes the waiting member, who is notified from the home', async () => {
      await s.exec(`[...document.querySelectorAll('[data-testid="lp-booked"]')].find(r => r.dataset.member.startsWith('Rossi')).querySelector('[data-testid="lp-cancel"]').click(); return true`)
      await s.waitFor(`return document.querySelectorAll('[data-testid="lp-waiting"]').length === 0
        && [...document.querySelectorAll('[data-testid="lp-booked"]')].some(r => r.dataset.member.startsWith('Verdi'))`)
      await shots(s, 'lesson-promoted')
      await click(s, '[data-testid="lp-close"]')
      await go(s, '#/crm', '[data-testid="view-home"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="notify-row"]')`)
      assert.match(await text(s, '[data-testid="notify-row"]'), /Verdi Carla/)
      await shots(s, 'home-notify')
      await click(s, '[data-testid="notify-done"]')
      await s.waitFor(`return !document.querySelector('[data-testid="home-notify"]')`)
    })

    await t.test('the home lists the expiring pass in a to-do bucket', async () => {
      await s.waitFor(`return !!document.querySelector('[data-testid="todo-row"][data-key="s${lucaSub.id}"]')`)
      assert.equal(await text(s, '[data-testid="bucket-today"]'), it.home.bucket.today)
      await shots(s, 'home-todo')
    })

    await t.test('an edit of one occurrence', async () => {
      await openLesson(s, LESSON)
      await click(s, '[data-testid="lp-edit"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ed-scope"]')`)
      await click(s, '[data-testid="ed-scope-one"]')
      await click(s, '[data-testid="ed-confirm"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ed-time"]')`)
      assert.equal(await count(s, '[data-testid="ed-freq"]'), 0, 'one occurrence hides the repetition')
      await fill(s, '[data-testid="ed-time"]', '19:00')
      await shots(s, 'edit-one')
      await click(s, '[data-testid="ed-save"]')
      await s.waitFor(`return !document.querySelector('[data-testid="event-dialog"]')`)
      await s.waitFor(`return [...document.querySelectorAll('[data-testid="agenda-item"][data-kind="lesson"]')].some(e => /19:00/.test(e.textContent))`)
    })

    await t.test('a series edit that cancels bookings shows the impact first, then "Salva comunque"', async () => {
      const next = dayAfter(8)
      const lesson = await crm(s, 'crm_agenda_range', { from: next, to: next, today: TODAY })
      const occ = lesson.find((i) => i.kind === 'lesson')
      await crm(s, 'crm_booking_create', { seriesId: occ.seriesId, occurrenceDate: occ.occurrenceDate, memberId: ada.id, force: false, today: TODAY })
      await openLesson(s, next)
      await click(s, '[data-testid="lp-edit"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ed-scope"]')`)
      await click(s, '[data-testid="ed-scope-all"]')
      await click(s, '[data-testid="ed-confirm"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ed-wd-${codeOf(next)}"]')`)
      // moving the weekday drops the booked occurrences
      await click(s, `[data-testid="ed-wd-${codeOf(dayAfter(10))}"]`)
      await click(s, `[data-testid="ed-wd-${codeOf(next)}"]`)
      await click(s, '[data-testid="ed-save"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ed-warnings"]')`)
      assert.match(await text(s, '[data-testid="ed-warnings"]'), /prenotazioni verranno disdette/)
      assert.equal(await text(s, '[data-testid="ed-save"]'), it.booking.saveAnyway)
      await shots(s, 'impact')
      await click(s, '[data-testid="ed-save"]')
      await s.waitFor(`return !document.querySelector('[data-testid="event-dialog"]')`)
    })

    await t.test('the clash list after a double-booked room opens the lesson panel', async () => {
      const day = dayAfter(2)
      for (const title of ['Yoga', 'Spinning']) {
        await crm(s, 'crm_series_create', { input: {
          kind: 'lesson', title, notes: '', color: null, startDate: day, allDay: false, startTime: '10:00', durationMin: 60, days: null,
          freq: 'none', interval: 1, byWeekday: [], untilDate: null, count: null, courseId: course.id, roomId: room.id, instructorId: null, capacity: 5,
        } })
      }
      await go(s, `#/crm/agenda?view=week&date=${day}`, '[data-testid="agenda-grid"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="agenda-conflicts"]')`)
      assert.match(await text(s, '[data-testid="conflict-row"]'), new RegExp(it.conflicts.kind.room))
      assert.ok(await count(s, '[data-testid="item-conflict"]') >= 2)
      await shots(s, 'clashes')
      await click(s, '[data-testid="conflict-a"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="lp-title"]')`)
      await click(s, '[data-testid="lp-close"]')
    })

    await t.test('a reminder ticked done', async () => {
      await crm(s, 'crm_series_create', { input: {
        kind: 'task', title: 'Chiamare il fornitore', notes: '', color: null, startDate: TODAY, allDay: true, startTime: null, durationMin: null,
        days: 1, freq: 'none', interval: 1, byWeekday: [], untilDate: null, count: null,
      } })
      await go(s, `#/crm/agenda?view=day&date=${TODAY}`, '[data-testid="item-tick"]')
      await click(s, '[data-testid="item-tick"]')
      await s.waitFor(`return document.querySelector('[data-testid="agenda-item"][data-kind="task"]')?.classList.contains('done')`)
      await shots(s, 'reminder-done')
    })

    await t.test('the copy picker with force-all', async () => {
      const day = dayAfter(2)
      const items = await crm(s, 'crm_agenda_range', { from: day, to: day, today: TODAY })
      const yoga = items.find((i) => i.title === 'Yoga')
      const spin = items.find((i) => i.title === 'Spinning')
      await crm(s, 'crm_booking_create', { seriesId: yoga.seriesId, occurrenceDate: yoga.occurrenceDate, memberId: ada.id, force: false, today: TODAY })
      await crm(s, 'crm_booking_create', { seriesId: yoga.seriesId, occurrenceDate: yoga.occurrenceDate, memberId: luca.id, force: true, today: TODAY })
      void spin
      await openLesson(s, day, 'Spinning')
      await click(s, '[data-testid="lp-copy-open"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="lp-candidate"]')`)
      await shots(s, 'copy-picker')
      await click(s, '[data-testid="lp-candidate"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="lp-force-all"]')`)
      await click(s, '[data-testid="lp-force-all"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="lp-copy-already"]') && document.querySelectorAll('[data-testid="lp-booked"]').length === 2`)
      await shots(s, 'copy-forced')
      await click(s, '[data-testid="lp-close"]')
    })

    await t.test("the member's lessons on the member page", async () => {
      await go(s, `#/crm/iscritti/${luca.id}`, '[data-testid="member-lessons"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="ml-upcoming"]').length >= 2`)
      await shots(s, 'member-lessons')
    })

    await t.test('the rooms page at the end of the day', async () => {
      await go(s, '#/crm/sale', '[data-testid="rooms-row"]')
      await shots(s, 'rooms-end')
    })
  } finally {
    await s.close()
  }
})
