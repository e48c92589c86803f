// The event dialog's rules without Vue: the form's starting values for a new
// or an edited series, the course preset, the series input built from the
// form, and the dates a "following" or "all" edit sends.
import type { AgendaItem, CourseListItem, Series, SeriesInput } from '../../../crm/records'
import { addDays } from '../../../format/format'
import { weekdayCode, weekdayCodes } from '../agendaGrid'

export type Scope = 'one' | 'following' | 'all'
export const scopes: readonly Scope[] = Object.freeze(['one', 'following', 'all'])
export const newKinds = Object.freeze(['generic', 'lesson', 'appointment', 'gym_event', 'task'] as const)
export const categories = Object.freeze(['pt', 'consultation', 'trial'] as const)
export const frequencies = Object.freeze(['none', 'daily', 'weekly', 'monthly', 'yearly'] as const)

export interface EventForm {
  kind: string
  category: string
  title: string
  notes: string
  color: string
  memberId: number | null
  memberName: string
  date: string
  allDay: boolean
  startTime: string
  durationMin: number
  days: number
  freq: string
  interval: number
  byWeekday: string[]
  ends: 'never' | 'until' | 'count'
  untilDate: string
  count: number
  courseId: number | null
  roomId: number | null
  instructorId: number | null
  capacity: number
}

export interface EventSlot {
  date: string
  startTime?: string
  allDay?: boolean
}

/** The edited item as the dialog reads it. */
export type EditedItem = Pick<AgendaItem, 'seriesId' | 'occurrenceDate' | 'date' | 'title'> &
  Partial<Pick<AgendaItem, 'notes' | 'memberName' | 'startTime' | 'durationMin' | 'roomId' | 'instructorId' | 'capacity'>>

/** The starting values of a new event on a slot. */
export function newForm(slot: EventSlot): EventForm {
  return {
    kind: 'generic', category: 'pt', title: '', notes: '', color: '', memberId: null, memberName: '',
    date: slot.date, allDay: slot.allDay ?? false, startTime: slot.startTime || '09:00', durationMin: 60, days: 1,
    freq: 'none', interval: 1, byWeekday: [weekdayCode(slot.date)], ends: 'never', untilDate: '', count: 10,
    courseId: null, roomId: null, instructorId: null, capacity: 12,
  }
}

const has = <T>(v: T | null | undefined): v is T => v !== null && v !== undefined

/** The starting values of an edit of series s from its item u. */
export function editForm(s: Series, u: EditedItem): EventForm {
  return {
    kind: s.kind,
    category: s.category || 'pt',
    title: u.title,
    notes: has(u.notes) ? u.notes : s.notes || '',
    color: s.color || '',
    memberId: s.memberId,
    memberName: u.memberName ?? '',
    date: u.date,
    allDay: s.allDay,
    startTime: u.startTime || s.startTime || '09:00',
    durationMin: u.durationMin ?? s.durationMin ?? 60,
    days: s.days ?? 1,
    freq: s.freq,
    interval: s.interval,
    byWeekday: s.byWeekday.length > 0 ? [...s.byWeekday] : [weekdayCode(s.startDate)],
    ends: s.untilDate ? 'until' : s.count ? 'count' : 'never',
    untilDate: s.untilDate ?? '',
    count: s.count ?? 10,
    courseId: s.courseId,
    roomId: u.roomId !== undefined ? u.roomId : s.roomId,
    instructorId: u.instructorId !== undefined ? u.instructorId : s.instructorId,
    capacity: u.capacity ?? s.capacity ?? 12,
  }
}

/** Fills a lesson's fields from its course; the title only when empty. */
export function applyCourse(form: EventForm, course: Pick<CourseListItem, 'name' | 'defaultDurationMin' | 'defaultCapacity' | 'defaultRoomId' | 'defaultInstructorId' | 'color'>): void {
  form.title = form.title || course.name
  form.durationMin = course.defaultDurationMin
  form.capacity = course.defaultCapacity
  form.roomId = course.defaultRoomId ?? null
  form.instructorId = course.defaultInstructorId ?? null
  form.color = course.color || form.color
}

/** Applies a preset and then, when the form names a known course, the course preset. */
export function applyPreset(form: EventForm, preset: Partial<EventForm> | undefined, courses: readonly CourseListItem[]): void {
  if (preset) Object.assign(form, preset)
  const course = courses.find((c) => c.id === form.courseId)
  if (course) applyCourse(form, course)
}

/** The series input that the form describes. */
export function buildInput(form: EventForm): SeriesInput {
  const lesson = form.kind === 'lesson'
  const task = form.kind === 'task'
  const allDay = task ? true : lesson ? false : form.allDay
  const repeating = form.freq !== 'none'
  return {
    kind: form.kind,
    category: form.kind === 'appointment' ? form.category : null,
    title: form.title,
    notes: form.notes || '',
    color: form.color || null,
    memberId: form.kind === 'appointment' ? form.memberId : null,
    startDate: form.date,
    allDay,
    startTime: allDay ? null : form.startTime,
    durationMin: allDay ? null : Number(form.durationMin),
    days: allDay ? (task ? 1 : Number(form.days)) : null,
    freq: form.freq,
    interval: repeating ? Number(form.interval) : 1,
    byWeekday: form.freq === 'weekly' ? [...form.byWeekday] : [],
    untilDate: repeating && form.ends === 'until' ? form.untilDate : null,
    count: repeating && form.ends === 'count' ? Number(form.count) : null,
    courseId: lesson ? form.courseId : null,
    roomId: lesson ? form.roomId : null,
    instructorId: lesson ? form.instructorId : null,
    capacity: lesson ? Number(form.capacity) : null,
  }
}

function daysBetween(from: string, to: string): number {
  return Math.round((Date.parse(to + 'T00:00:00Z') - Date.parse(from + 'T00:00:00Z')) / 86400000)
}

/** A weekday list back in Monday-first order. */
export function mondayFirst(codes: readonly string[]): string[] {
  return weekdayCodes.filter((c) => codes.includes(c))
}

/** Toggles a weekday code, keeping Monday-first order. */
export function toggleWeekday(codes: readonly string[], code: string): string[] {
  return mondayFirst(codes.includes(code) ? codes.filter((c) => c !== code) : [...codes, code])
}

/** Moves the rule with its clicked occurrence for a "following" or "all" edit. */
export function scopeDates(input: SeriesInput, scope: Scope, stored: Series, item: EditedItem): SeriesInput {
  if (scope === 'one') return input
  const delta = daysBetween(item.date, input.startDate)
  const base = scope === 'all' ? stored.startDate : item.occurrenceDate ?? item.date
  const out: SeriesInput = { ...input, startDate: addDays(base, delta) }
  if (stored.freq === 'weekly' && input.freq === 'weekly' && delta !== 0) {
    const before = weekdayCode(item.date)
    const after = weekdayCode(input.startDate)
    if (before !== after) {
      const list = (input.byWeekday ?? []).map((c) => (c === before ? after : c))
      out.byWeekday = mondayFirst(list)
    }
  }
  return out
}

/** Lessons edited beyond one occurrence take the series' own places back. */
export function resetToSeries(form: EventForm, s: Series): void {
  form.roomId = s.roomId
  form.instructorId = s.instructorId
  form.capacity = s.capacity ?? 12
}
