// @vitest-environment node
// The event dialog's model: defaults, the course preset, the series input per
// kind and the dates of "following" and "all" edits.
import { describe, expect, it } from 'vitest'
import {
  applyPreset, buildInput, editForm, newForm, scopeDates, toggleWeekday, type EditedItem, type EventForm,
} from '../../src/views/crm/agenda/eventModel'
import type { CourseListItem, Series } from '../../src/crm/records'

const series = (patch: Partial<Series> = {}): Series => ({
  id: 7, kind: 'lesson', category: null, title: 'Pilates', notes: 'n', color: null, memberId: null, startDate: '2025-03-03',
  allDay: false, startTime: '18:00', durationMin: 60, days: null, freq: 'weekly', interval: 1, byWeekday: ['MO', 'TU'],
  untilDate: null, count: null, createdAt: '2025-01-01T00:00:00', courseId: 3, roomId: 1, instructorId: 2, capacity: 10,
  ...patch,
})
const item = (patch: Partial<EditedItem> = {}): EditedItem => ({
  seriesId: 7, occurrenceDate: '2025-03-11', date: '2025-03-11', title: 'Pilates', ...patch,
})
const course: CourseListItem = {
  id: 3, name: 'Yoga', description: '', color: '#22c55e', defaultCapacity: 15, defaultDurationMin: 75, defaultRoomId: 4,
  defaultInstructorId: null, archivedAt: null, createdAt: '', schedules: [],
}

describe('new event', () => {
  it('defaults a Thursday slot to a generic event ready for a weekly rule', () => {
    const f = newForm({ date: '2025-03-06' })
    expect(f).toMatchObject({
      kind: 'generic', byWeekday: ['TH'], startTime: '09:00', durationMin: 60, days: 1, freq: 'none', count: 10, capacity: 12,
    })
    expect(newForm({ date: '2025-03-06', startTime: '14:00' }).startTime).toBe('14:00')
  })

  it('makes a course time slot a weekly lesson with the course defaults and its name', () => {
    const f = newForm({ date: '2025-03-06', startTime: '18:00' })
    applyPreset(f, { kind: 'lesson', courseId: 3, freq: 'weekly' }, [course])
    expect(buildInput(f)).toMatchObject({
      kind: 'lesson', title: 'Yoga', freq: 'weekly', byWeekday: ['TH'], startTime: '18:00', durationMin: 75, capacity: 15,
      roomId: 4, instructorId: null, courseId: 3, color: '#22c55e', allDay: false, days: null,
    })
  })
})

describe('the series input per kind', () => {
  const base = (patch: Partial<EventForm>) => Object.assign(newForm({ date: '2025-03-06' }), { title: 't' }, patch)
  it.each([
    ['a generic all-day event of 3 days', { allDay: true, days: 3 },
      { allDay: true, startTime: null, durationMin: null, days: 3, category: null, memberId: null }],
    ['a task is one all-day day', { kind: 'task', allDay: false, days: 4 }, { allDay: true, days: 1, startTime: null }],
    ['an appointment keeps its member and category', { kind: 'appointment', memberId: 5, category: 'trial' },
      { memberId: 5, category: 'trial', allDay: false, startTime: '09:00', durationMin: 60, days: null }],
    ['a generic event drops a member left from an appointment', { kind: 'generic', memberId: 5, category: 'trial' },
      { memberId: null, category: null }],
    ['a lesson is timed even when the box was ticked', { kind: 'lesson', allDay: true, courseId: 3, roomId: 1 },
      { allDay: false, courseId: 3, roomId: 1, capacity: 12 }],
    ['a weekly rule ending by count', { freq: 'weekly', byWeekday: ['MO', 'TH'], ends: 'count', count: 4, interval: 2 },
      { byWeekday: ['MO', 'TH'], count: 4, untilDate: null, interval: 2 }],
    ['a daily rule ending on a day drops weekdays', { freq: 'daily', ends: 'until', untilDate: '2025-04-01', interval: 3 },
      { byWeekday: [], untilDate: '2025-04-01', count: null, interval: 3 }],
    ['no repetition ignores the end and interval', { freq: 'none', ends: 'count', interval: 5 },
      { count: null, untilDate: null, interval: 1, courseId: null, roomId: null, capacity: null, color: null }],
  ] as [string, Partial<EventForm>, object][])('%s', (_, patch, want) => {
    expect(buildInput(base(patch))).toMatchObject(want)
  })
})

describe('edit dates per scope', () => {
  it.each([
    ['one moves only the occurrence', 'one', '2025-03-12', '2025-03-12', ['MO', 'TU']],
    ['following from the Tuesday to Wednesday', 'following', '2025-03-12', '2025-03-12', ['MO', 'WE']],
    ['all shifts the series start', 'all', '2025-03-12', '2025-03-04', ['MO', 'WE']],
    ['all without a move keeps the rule', 'all', '2025-03-11', '2025-03-03', ['MO', 'TU']],
    ['following a week on keeps the weekday', 'following', '2025-03-18', '2025-03-18', ['MO', 'TU']],
  ] as const)('%s', (_, scope, newDate, startDate, days) => {
    const s = series()
    const f = editForm(s, item())
    f.date = newDate
    const input = scopeDates(buildInput(f), scope, s, item())
    expect(input.startDate).toBe(startDate)
    expect(input.byWeekday).toEqual(days)
  })

  it('starts an edit from the item over the series', () => {
    const f = editForm(series({ byWeekday: [] }), item({ startTime: '19:00', roomId: null, capacity: 8, notes: null }))
    expect(f).toMatchObject({ startTime: '19:00', roomId: null, instructorId: 2, capacity: 8, notes: 'n', byWeekday: ['MO'] })
  })

  it('keeps toggled weekdays Monday first', () => {
    expect(toggleWeekday(['TH'], 'MO')).toEqual(['MO', 'TH'])
    expect(toggleWeekday(['MO', 'TH'], 'MO')).toEqual(['TH'])
  })
})
