// The lesson panel's rules without Vue: who holds a place and who waits,
// when no-shows may be marked, the window and the choice of lessons to copy
// members from, and how a booking warning reads.
import type { AgendaItem, Booking, LessonOccurrence } from '../../../crm/records'
import { addDays } from '../../../format/format'

/** What the lesson panel opens on: a lesson item, or the side of a clash. */
export type LessonRef = Pick<AgendaItem, 'seriesId' | 'occurrenceDate'> & Partial<AgendaItem>

/** Booked and no-show bookings, in the lesson's order. */
export function placeHolders(bookings: readonly Booking[]): Booking[] {
  return bookings.filter((b) => b.status !== 'waiting')
}

/** The waiting list in its queue order. */
export function waitingList(bookings: readonly Booking[]): Booking[] {
  return bookings.filter((b) => b.status === 'waiting')
}

/** No-shows can be marked from the lesson's day on. */
export function noShowAllowed(lesson: Pick<LessonOccurrence, 'date'>, today: string): boolean {
  return lesson.date <= today
}

/** Cancel applies to a booked place of a lesson that is not past. */
export function canCancel(b: Pick<Booking, 'status'>, lesson: Pick<LessonOccurrence, 'past'>): boolean {
  return b.status === 'booked' && !lesson.past
}

/** The agenda period searched for lessons to copy from: 8 weeks back, 2 weeks ahead. */
export function copyWindow(date: string): { from: string; to: string } {
  return { from: addDays(date, -56), to: addDays(date, 14) }
}

/** Lessons of the same course with places taken, other than this one, newest first. */
export function copyCandidates(
  items: readonly AgendaItem[],
  lesson: Pick<LessonOccurrence, 'courseId'>,
  self: { seriesId: number | null; occurrenceDate: string | null },
): AgendaItem[] {
  const when = (it: AgendaItem) => `${it.date} ${it.startTime ?? ''}`
  return items
    .filter((it) => it.kind === 'lesson' && it.courseId === lesson.courseId && (it.booked ?? 0) > 0)
    .filter((it) => !(it.seriesId === self.seriesId && it.occurrenceDate === self.occurrenceDate))
    .sort((a, b) => (when(a) < when(b) ? 1 : when(a) > when(b) ? -1 : 0))
}

/** "Last First" as the panel names a member. */
export function memberLabel(m: { lastName: string; firstName: string }): string {
  return `${m.lastName} ${m.firstName}`
}

/** The clock part of an attendance stamp ('YYYY-MM-DDTHH:MM...'). */
export function attendedTime(attendedAt: string | null): string {
  return attendedAt ? attendedAt.slice(11, 16) : ''
}
