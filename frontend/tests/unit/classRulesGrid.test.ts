// The courses page's schedule lines and catalogue inputs, and the week grid's
// all-day and timed overflow as drawn.
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AgendaDay from '../../src/views/crm/agenda/AgendaDay.vue'
import { colorValue, courseArchiveInput, courseFormInput, courseFormStart, roomInput, scheduleLine } from '../../src/views/crm/classes/classRules'
import type { AgendaItem, Course, CourseSchedule } from '../../src/crm/records'
import { i18n } from '../../src/i18n'

const schedule = (patch: Partial<CourseSchedule>): CourseSchedule => ({
  seriesId: 1, freq: 'weekly', byWeekday: ['FR', 'MO'], startDate: '2025-03-03', untilDate: null, startTime: '18:00', durationMin: 60,
  roomId: 1, roomName: 'Sala A', instructorId: null, instructorName: null, capacity: 10, ...patch,
})
const course: Course = {
  id: 3, name: 'Yoga', description: 'd', color: null, defaultCapacity: 12, defaultDurationMin: 60, defaultRoomId: 9,
  defaultInstructorId: null, archivedAt: '2025-01-01T00:00:00Z', createdAt: '',
}

describe('course schedules and inputs', () => {
  it.each([
    ['weekly in week order', schedule({}), 'MO', 'en', 'Mon, Fri 18:00 · Sala A'],
    ['Sunday first', schedule({ byWeekday: ['MO', 'SU'] }), 'SU', 'en', 'Sun, Mon 18:00 · Sala A'],
    ['Italian names without the dot', schedule({ roomName: null }), 'MO', 'it', 'lun, ven 18:00'],
    ['no repetition shows the start date', schedule({ freq: 'none', byWeekday: [] }), 'MO', 'it', '03/03/2025 18:00 · Sala A'],
  ] as const)('%s', (_, s, ws, lang, want) => {
    expect(scheduleLine(s, lang, ws)).toBe(want)
  })

  it('starts a colourless course on the courses colour and keeps it archived and its room', () => {
    const f = courseFormStart(course)
    expect(f.color).toBe('#fb923c')
    expect(courseFormInput(f, course)).toMatchObject({ color: '#fb923c', archived: true, defaultRoomId: 9, defaultInstructorId: null })
    expect(courseArchiveInput({ ...course, archivedAt: null })).toMatchObject({ name: 'Yoga', description: 'd', color: null, archived: true })
  })

  it('sends the grey as no colour and an empty capacity as unlimited', () => {
    expect(colorValue('#94a3b8')).toBeNull()
    expect(colorValue('')).toBeNull()
    expect(colorValue('#22c55e')).toBe('#22c55e')
    expect(roomInput({ id: null, archived: false, name: 'A', capacity: '', color: '#94a3b8' })).toEqual({ name: 'A', capacity: null, color: null, archived: false })
    expect(roomInput({ id: 1, archived: true, name: 'A', capacity: '0', color: '#fff' })).toEqual({ name: 'A', capacity: 0, color: '#fff', archived: true })
  })
})

const entry = (key: string, patch: Partial<AgendaItem>): AgendaItem => ({
  source: 'series', key, seriesId: 1, occurrenceDate: '2025-03-04', kind: 'generic', category: null, title: key, notes: null, color: null,
  date: '2025-03-04', endDate: '2025-03-04', allDay: false, startTime: '10:00', durationMin: 60, memberId: null, memberName: null,
  detail: null, recurring: false, done: null, ...patch,
})

describe('the week grid as drawn', () => {
  const days = ['2025-03-03', '2025-03-04', '2025-03-05', '2025-03-06', '2025-03-07', '2025-03-08', '2025-03-09']
  const items = [
    ...['a', 'b', 'c', 'd'].map((k) => entry('allday-' + k, { allDay: true, startTime: null, durationMin: null, endDate: '2025-03-06' })),
    ...['a', 'b', 'c', 'd'].map((k) => entry('timed-' + k, {})),
  ]
  const draw = (view: 'week' | 'day', shown: string[]) => mount(AgendaDay, {
    props: { view, days: shown, items, conflictKeys: new Set<string>(), today: '2025-03-04', nowMinutes: 0, nowTime: '00:00' },
    global: { plugins: [i18n] },
  })

  it('shows three all-day chips and "+1" per day of a 3-day event, and two timed columns with "+2"', () => {
    i18n.global.locale.value = 'it'
    const w = draw('week', days)
    const cells = w.findAll('[data-testid="allday-cell"]')
    expect(cells.map((c) => c.findAll('[data-testid="agenda-item"]').length)).toEqual([0, 3, 3, 3, 0, 0, 0])
    expect(w.findAll('[data-testid="allday-more"]').map((b) => b.text())).toEqual(['+1 altri', '+1 altri', '+1 altri'])
    expect(w.findAll('[data-testid="timed-more"]').map((b) => b.text())).toEqual(['+2'])
    w.get('[data-testid="timed-more"]').trigger('click')
    expect(w.emitted('day')).toEqual([['2025-03-04']])
  })

  it('shows everything in the day view', () => {
    const w = draw('day', ['2025-03-04'])
    expect(w.findAll('[data-testid="agenda-item"]')).toHaveLength(8)
    expect(w.find('[data-testid="timed-more"]').exists()).toBe(false)
  })
})
