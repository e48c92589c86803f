// The studio desk of the production build in Debian's Chromium, over a
// stand-in of the program's commands installed before the page starts (the
// store answers empty, the studio commands answer a small invented studio):
// the agenda week with two lessons in one slot, the lesson panel with its
// waiting list, the visits desk and the report, each in Italian and English
// and in both themes, saved under tests/browser/output/.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds } from './chromium.mjs'
import { serveFolder } from './server.mjs'

const dist = join(frontend, 'dist')
requireBuilds('dist')

const pad2 = (n) => String(n).padStart(2, '0')
const now = new Date()
const TODAY = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`

// Runs in the page before its scripts: the desktop store switch and the command hook.
function installStudio(today) {
  const lesson = (key, seriesId, title, room, booked, capacity, waiting) => ({
    key, kind: 'lesson', source: 'series', seriesId, occurrenceDate: today, date: today, title, notes: '', color: null,
    allDay: false, startTime: '18:00', durationMin: 60, endDate: null, done: false, memberId: null, memberName: '',
    category: null, detail: '', courseId: 3, roomId: room === 'Sala A' ? 1 : 2, roomName: room, instructorId: 1,
    instructorName: 'Marta', capacity, booked, waiting, toNotify: 0,
  })
  const items = [lesson('l7', 7, 'Pilates', 'Sala A', 3, 3, 1), lesson('l8', 8, 'Yoga', 'Sala A', 2, 12, 0)]
  const booking = (id, memberName, status) => ({
    id, seriesId: 7, occurrenceDate: today, memberId: id, memberName, status, forced: [], promotedAt: null, notifiedAt: null,
    toNotify: false, createdAt: '', cancelledAt: null, attendedAt: null,
  })
  const visit = (id, memberId, direction, hhmm) => ({ id, memberId, at: `${today}T${hhmm}:00`, direction, source: 'reception', deviceId: null, warnings: [] })
  const month = (m, active, n, lost, sold, booked, noShow, visits) => ({
    month: m, active, newMembers: n, lost, soldCents: sold, lessonsBooked: booked, lessonsNoShow: noShow, workouts: 0, visits,
    provisional: false, renewed: 0, expired: lost, churnPct: null, renewalPct: null,
  })
  const months = []
  for (let i = 5; i >= 0; i--) {
    const d = new Date(Number(today.slice(0, 4)), Number(today.slice(5, 7)) - 1 - i, 1)
    months.push(`${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`)
  }
  const figures = [[2, 1, 0, 4500, 3, 0, 4], [3, 1, 0, 9000, 4, 1, 6], [3, 1, 1, 4500, 2, 0, 5], [4, 2, 1, 13500, 5, 1, 9], [4, 0, 0, 4500, 3, 0, 7], [5, 1, 0, 6500, 4, 0, 8]]
  const answers = {
    db_is_empty: () => false,
    // The theme follows the system's scheme, which the test switches.
    db_get: (a) => (a.store === 'meta' && a.key === 'theme' ? { key: 'theme', value: 'system' } : null),
    db_get_all: () => [],
    db_get_all_from_index: () => [],
    db_get_all_keys_from_index: () => [],
    db_put: () => null,
    db_tx: () => null,
    crm_settings_get: () => ({ enrollmentFeeCents: 2000, checkinPinEnabled: true, checkinTabletEnabled: false, checkinAttendanceEnabled: false, checkinPort: 8787 }),
    crm_room_list: () => [{ id: 1, name: 'Sala A', capacity: 12, color: null, archivedAt: null, createdAt: '' }],
    crm_instructor_list: () => [{ id: 1, name: 'Marta', color: null, archivedAt: null, createdAt: '' }],
    crm_course_list: () => [],
    crm_agenda_range: () => items,
    crm_agenda_conflicts: () => [{ kind: 'room', name: 'Sala A', date: today, a: { key: 'l7', title: 'Pilates', startTime: '18:00', seriesId: 7, occurrenceDate: today, kind: 'lesson' }, b: { key: 'l8', title: 'Yoga', startTime: '18:00', seriesId: 8, occurrenceDate: today, kind: 'lesson' } }],
    crm_lesson_get: () => ({
      ...items[0], courseName: 'Pilates', past: false,
      bookings: [booking(1, 'Bianchi Luca', 'booked'), booking(2, 'Rossi Ada', 'booked'), booking(5, 'Neri Ugo', 'booked'), booking(3, 'Verdi Nora', 'waiting'), booking(4, 'Gialli Pia', 'waiting')],
    }),
    crm_visits_day: () => ({
      visits: [
        { visit: visit(3, 7, 'in', '09:15'), memberName: 'Rossi Ada', phone: null },
        { visit: visit(2, 8, 'out', '08:55'), memberName: 'Bianchi Luca', phone: null },
        { visit: visit(1, 8, 'in', '07:40'), memberName: 'Bianchi Luca', phone: null },
      ],
      inside: [{ visit: visit(3, 7, 'in', '09:15'), memberName: 'Rossi Ada', phone: null }],
    }),
    crm_member_search: () => [{
      member: { id: 7, firstName: 'Ada', lastName: 'Rossi', phone: '347 7654321' },
      current: { id: 1, memberId: 7, planId: 1, planName: 'Open', priceCents: 4500, durationN: 1, durationUnit: 'months', startDate: today,
        endDate: today, effectiveEnd: today, status: 'active', renewalOf: null, renewedBy: null, followedBy: null, enrollmentFeeCents: 0,
        cancelledOn: null, cancelReason: null, refundCents: null, suspensions: [], createdAt: '', entries: null },
      certificate: null,
    }],
    crm_visit_register: () => ({
      visit: visit(4, 7, 'in', '10:00'), member: { id: 7, firstName: 'Ada', lastName: 'Rossi', phone: null }, direction: 'in', warnings: [], duplicate: false,
    }),
    crm_report_monthly: (a) => (a.from === a.to ? [month(a.from, 5, 1, 0, 6500, 4, 0, 8)] : months.map((m, i) => month(m, ...figures[i]))),
    crm_report_at_risk: () => [],
  }
  localStorage.setItem('vt-theme', 'system')
  window.__VT_FORCE_SQLITE__ = true
  window.__VT_INVOKE__ = async (cmd, args) => {
    const sub = cmd === 'crm' ? args.cmd : cmd
    const f = answers[sub]
    if (!f) throw { code: 'crm/unknown-command', message: sub }
    return f(cmd === 'crm' ? args.args ?? {} : args)
  }
}

describe('the studio desk (production build, stand-in commands)', () => {
  let server, context, profile, page
  const errors = []
  const shots = []
  before(async () => {
    server = await serveFolder(dist)
    ;({ context, profile } = await launchChromium({ viewport: { width: 1440, height: 900 } }))
    await context.addInitScript(installStudio, TODAY)
    page = await context.newPage()
    page.on('pageerror', (e) => errors.push(String(e)))
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await server?.close()
    console.log(`# screenshots: ${shots.join(', ')}`)
  })

  const speak = async (lang) => {
    await page.goto(server.url + '#/crm/agenda')
    await page.evaluate((l) => localStorage.setItem('vt-locale', l), lang)
  }
  const shoot = async (name, lang) => {
    for (const theme of ['dark', 'light']) {
      await page.emulateMedia({ colorScheme: theme })
      await page.waitForFunction((t) => document.documentElement.classList.contains(t), theme)
      await page.waitForTimeout(300)
      const file = join(OUT, `desk-${name}-${lang}-${theme}.png`)
      await page.screenshot({ path: file })
      shots.push(`desk-${name}-${lang}-${theme}.png`)
    }
  }
  const go = async (hash, testId) => {
    await page.emulateMedia({ colorScheme: 'dark' })
    await page.goto(server.url + '#' + hash)
    await page.reload()
    await page.getByTestId(testId).first().waitFor()
  }

  test('the members list opened first draws its status pills whole', async () => {
    await go('/crm/iscritti', 'member-row')
    const pill = await page.getByTestId('status-badge').first().evaluate((el) => {
      const css = getComputedStyle(el)
      const dot = getComputedStyle(el.querySelector('.status-dot'))
      return { radius: css.borderTopLeftRadius, border: css.borderTopWidth, dot: [dot.width, dot.borderTopLeftRadius] }
    })
    assert.deepEqual(pill, { radius: '999px', border: '1px', dot: ['6px', '999px'] })
  })

  for (const lang of ['it', 'en']) {
    test(`agenda week, lesson panel, visits desk and report in ${lang}`, async () => {
      await speak(lang)
      await go(`/crm/agenda?view=week&date=${TODAY}`, 'agenda-grid')
      const chips = page.locator('[data-testid="agenda-grid"] [data-kind="lesson"]')
      await chips.nth(1).waitFor()
      assert.equal(await chips.count(), 2)
      // Both narrow chips keep their places and the clash mark in view.
      for (let i = 0; i < 2; i++) {
        const chip = chips.nth(i)
        const box = await chip.boundingBox()
        for (const part of ['item-places', 'item-conflict']) {
          const b = await chip.getByTestId(part).boundingBox()
          assert.ok(b && b.x + b.width <= box.x + box.width + 0.5 && b.y + b.height <= box.y + box.height + 0.5, `${part} of chip ${i} is inside the chip`)
        }
      }
      assert.match(await chips.nth(0).getAttribute('title'), lang === 'it' ? /3\/3 · \+1 in attesa/ : /3\/3 · \+1 waiting/)
      await shoot('agenda-week', lang)

      await chips.nth(0).click()
      await page.getByTestId('lp-waiting').nth(1).waitFor()
      assert.deepEqual(await page.getByTestId('lp-waiting-pos').allInnerTexts(), ['1.', '2.'])
      await shoot('lesson-panel', lang)

      await go('/crm/ingressi', 'view-visits')
      await page.getByTestId('visits-today-row').nth(2).waitFor()
      await page.getByTestId('visits-input').fill('Rossi')
      await page.getByTestId('visits-input').press('Enter')
      await page.getByTestId('visits-banner').waitFor()
      assert.equal(await page.getByTestId('visits-inside-row').locator('.avatar').innerText(), 'AR')
      await shoot('visits', lang)

      await go('/crm/report', 'view-report')
      await page.locator('canvas').first().waitFor()
      await page.waitForTimeout(600)
      await shoot('report', lang)
      assert.deepEqual(errors, [])
    })
  }
})
