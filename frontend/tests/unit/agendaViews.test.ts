// The desk's agenda pieces mounted over a stand-in command hook: the event
// dialog's scope step, lesson warnings and three-press delete, the lesson
// panel of a past and of a future lesson, and the home's at-risk fallback.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import DateInput from '../../src/components/DateInput.vue'
import EventDialog from '../../src/views/crm/agenda/EventDialog.vue'
import LessonPanel from '../../src/views/crm/agenda/LessonPanel.vue'
import CrmHomeView from '../../src/views/crm/CrmHomeView.vue'
import { localToday } from '../../src/crm/api'
import { addDays } from '../../src/format/format'
import { i18n } from '../../src/i18n'

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let answers: Record<string, (a: Record<string, any>) => unknown> = {}
let refuse: Record<string, string> = {}

beforeEach(() => {
  sent = []
  refuse = {}
  answers = {}
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    if (refuse[p.cmd]) throw { code: refuse[p.cmd], message: refuse[p.cmd] }
    const a = answers[p.cmd]
    if (!a) throw { code: 'crm/unknown-command', message: p.cmd }
    return a(p.args)
  }
  i18n.global.locale.value = 'it'
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
})

const lessonSeries = {
  id: 7, kind: 'lesson', category: null, title: 'Pilates', notes: '', color: null, memberId: null, startDate: '2025-03-03',
  allDay: false, startTime: '18:00', durationMin: 60, days: null, freq: 'weekly', interval: 1, byWeekday: ['MO', 'TU'],
  untilDate: null, count: null, createdAt: '', courseId: 3, roomId: 1, instructorId: null, capacity: 10,
}
const item = { seriesId: 7, occurrenceDate: '2025-03-11', date: '2025-03-11', title: 'Pilates', startTime: '18:00', durationMin: 60, roomId: 2, instructorId: null, capacity: 4 }
const lists = () => {
  answers.crm_course_list = () => []
  answers.crm_room_list = () => [{ id: 1, name: 'Sala A', capacity: 8, color: null, archivedAt: null, createdAt: '' }]
  answers.crm_instructor_list = () => []
  answers.crm_series_get = () => lessonSeries
}
const cmds = () => sent.map((s) => s.cmd).filter((c) => !['crm_course_list', 'crm_room_list', 'crm_instructor_list', 'crm_series_get'].includes(c))
const mountDialog = async () => {
  const w = mount(EventDialog, { props: { item }, global: { plugins: [i18n] } })
  await flushPromises()
  return w
}
const click = async (w: ReturnType<typeof mount>, id: string) => {
  await w.get(`[data-testid="${id}"]`).trigger('click')
  await flushPromises()
}

describe('event dialog', () => {
  it('takes three presses to delete all occurrences of a lesson with bookings: arm, warnings, confirm', async () => {
    lists()
    answers.crm_series_impact = () => ({ cancelledBookings: 3, lessons: 5 })
    answers.crm_series_delete = () => null
    const w = await mountDialog()
    expect(w.find('[data-testid="ed-scope"]').exists()).toBe(true)
    await w.get('[data-testid="ed-scope-all"]').setValue(true)
    await click(w, 'ed-confirm')
    await click(w, 'ed-delete')
    expect(w.get('[data-testid="ed-delete"]').text()).toBe('Conferma')
    expect(cmds()).toEqual([])
    await click(w, 'ed-delete')
    expect(w.get('[data-testid="ed-warnings"]').text()).toBe('3 prenotazioni verranno disdette.')
    expect(sent.find((s) => s.cmd === 'crm_series_impact')?.args).toMatchObject({ id: 7, action: 'delete', scope: 'all', occurrenceDate: '2025-03-11' })
    expect(cmds()).toEqual(['crm_series_impact'])
    await click(w, 'ed-delete')
    expect(sent.at(-1)).toMatchObject({ cmd: 'crm_series_delete', args: { id: 7, scope: 'all', occurrenceDate: '2025-03-11' } })
    expect(w.emitted('done')).toEqual([['delete']])
  })

  it('shows clashes and the room limit first, saves on "Salva comunque", and asks again after a change', async () => {
    lists()
    answers.crm_lesson_conflicts = () => [{ date: '2025-03-12', startTime: '18:30', title: 'Yoga', kind: 'room' }]
    answers.crm_series_impact = () => ({ cancelledBookings: 0, lessons: 4 })
    answers.crm_series_update = () => lessonSeries
    const w = await mountDialog()
    await w.get('[data-testid="ed-scope-following"]').setValue(true)
    await click(w, 'ed-confirm')
    // a "following" edit of a lesson takes the series' own places back
    expect((w.get('[data-testid="ed-capacity"]').element as HTMLInputElement).value).toBe('10')
    await w.get('[data-testid="ed-capacity"]').setValue(9)
    w.findComponent(DateInput).vm.$emit('update:modelValue', '2025-03-12')
    await flushPromises()
    await click(w, 'ed-save')
    expect(w.get('[data-testid="ed-warnings"]').text()).toContain('Sala già occupata: Yoga, 12/03/2025 18:30')
    expect(w.get('[data-testid="ed-warnings"]').text()).toContain('I posti superano la capienza della sala (8).')
    expect(w.get('[data-testid="ed-save"]').text()).toBe('Salva comunque')
    expect(cmds()).toEqual(['crm_lesson_conflicts', 'crm_series_impact'])
    await w.get('[data-testid="ed-notes"]').setValue('x')
    await flushPromises()
    expect(w.find('[data-testid="ed-warnings"]').exists()).toBe(false)
    await click(w, 'ed-save')
    expect(cmds()).toEqual(['crm_lesson_conflicts', 'crm_series_impact', 'crm_lesson_conflicts', 'crm_series_impact'])
    await click(w, 'ed-save')
    const update = sent.at(-1)!
    expect(update.cmd).toBe('crm_series_update')
    expect(update.args).toMatchObject({ id: 7, scope: 'following', occurrenceDate: '2025-03-11' })
    expect(update.args.input).toMatchObject({ startDate: '2025-03-12', byWeekday: ['MO', 'WE'], roomId: 1, capacity: 9, notes: 'x' })
    expect(w.emitted('done')).toEqual([['save']])
  })
})

const booking = (id: number, memberName: string, status: string) => ({
  id, seriesId: 7, occurrenceDate: '2025-03-11', memberId: id, memberName, status, forced: [], promotedAt: null,
  notifiedAt: null, toNotify: false, createdAt: '', cancelledAt: null, attendedAt: null,
})
const lessonAnswer = (date: string, past: boolean) => ({
  seriesId: 7, occurrenceDate: date, date, startTime: '18:00', durationMin: 60, title: 'Pilates', notes: '', color: null,
  courseName: 'Pilates', past, courseId: 3, roomId: 1, roomName: 'Sala A', instructorId: null, instructorName: null,
  capacity: 2, booked: 2, waiting: 1, toNotify: 0,
  bookings: [booking(1, 'Bianchi Anna', 'booked'), booking(2, 'Rossi Ada', 'no_show'), booking(3, 'Verdi Ugo', 'waiting')],
})

describe('lesson panel', () => {
  it.each([
    ['a past lesson', addDays(localToday(), -1), true, { search: false, copy: false, cancel: 0, noShow: 2, del: 3 }],
    ['a lesson of today', localToday(), false, { search: true, copy: true, cancel: 2, noShow: 2, del: 3 }],
    ['a later lesson', addDays(localToday(), 1), false, { search: true, copy: true, cancel: 2, noShow: 0, del: 3 }],
  ])('%s', async (_, date, past, want) => {
    answers.crm_lesson_get = () => lessonAnswer(date, past)
    const w = mount(LessonPanel, { props: { item: { seriesId: 7, occurrenceDate: date } }, global: { plugins: [i18n] } })
    await flushPromises()
    expect(w.find('[data-testid="lp-search"]').exists()).toBe(want.search)
    expect(w.find('[data-testid="lp-copy-open"]').exists()).toBe(want.copy)
    expect(w.findAll('[data-testid="lp-cancel"]')).toHaveLength(want.cancel)
    expect(w.findAll('[data-testid="lp-noshow"]')).toHaveLength(want.noShow)
    expect(w.findAll('[data-testid="lp-delete"]')).toHaveLength(want.del)
    expect(w.findAll('[data-testid="lp-waiting"]').map((r) => r.attributes('data-member'))).toEqual(['Verdi Ugo'])
    if (want.noShow) {
      answers.crm_booking_set_no_show = () => booking(2, 'Rossi Ada', 'booked')
      await w.findAll('[data-testid="lp-noshow"]')[1].trigger('click')
      await flushPromises()
      expect(sent.find((s) => s.cmd === 'crm_booking_set_no_show')?.args).toMatchObject({ id: 2, noShow: false })
      expect(w.emitted('changed')).toHaveLength(1)
    }
  })
})

describe('studio home', () => {
  it('loads with "–" on the risk tile when the at-risk call fails', async () => {
    const today = localToday()
    refuse.crm_report_at_risk = 'crm/internal'
    answers.crm_agenda_range = () => []
    answers.crm_subscriptions_expiring = () => ({
      upcoming: [{ member: { id: 4, firstName: 'Ada', lastName: 'Rossi', phone: '333' }, subscription: { id: 9, effectiveEnd: addDays(today, 3), entries: null } }],
      expired: [],
    })
    answers.crm_certificates_expiring = () => ({ upcoming: [], missing: [] })
    answers.crm_member_search = () => []
    answers.crm_bookings_to_notify = () => []
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: CrmHomeView }] })
    await router.push('/crm')
    const w = mount({ template: '<RouterView />' }, { global: { plugins: [i18n, router] } })
    await flushPromises()
    expect(w.get('[data-testid="tile-risk"]').text()).toContain('–')
    expect(w.find('[data-testid="home-error"]').exists()).toBe(false)
    expect(w.get('[data-testid="bucket-week"]').text()).toBe('Entro 7 giorni')
    expect(w.findAll('[data-testid="todo-row"]').map((r) => r.attributes('data-key'))).toEqual(['s9'])
    expect(w.get('[data-testid="tile-subs"]').text()).toContain('1')
  })
})
