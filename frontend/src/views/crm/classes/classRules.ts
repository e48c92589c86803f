// The rules of the courses and rooms pages without Vue: the schedule line of
// a course, the colour rule of the catalogue lists and the inputs they send.
import type { Course, CourseInput, CourseSchedule, InstructorInput, RoomInput } from '../../../crm/records'
import { formatDate } from '../../../format/format'
import { formatTime } from '../../../format/regional'
import { orderedWeekdays, weekdayName } from '../agendaGrid'

export const courseColor = '#fb923c'
export const noColor = '#94a3b8'

/** Empty or the grey of "no colour" is sent as null. */
export function colorValue(v: string): string | null {
  return v === '' || v.toLowerCase() === noColor ? null : v
}

/** "Mon, Fri 18:00 · Room A" for a weekly schedule; the start date for the other frequencies. */
export function scheduleLine(s: CourseSchedule, lang: string, weekStart?: string): string {
  const when = s.freq === 'weekly'
    ? orderedWeekdays(weekStart).filter((c) => s.byWeekday.includes(c)).map((c) => weekdayName(c, lang)).join(', ')
    : formatDate(s.startDate)
  const time = s.startTime ? formatTime(s.startTime) : ''
  return `${when} ${time}${s.roomName ? ' · ' + s.roomName : ''}`
}

export interface CourseFormValues {
  name: string
  defaultCapacity: number | string
  defaultDurationMin: number | string
  defaultRoomId: number | null | ''
  defaultInstructorId: number | null | ''
  color: string
  description: string
}

export function courseFormStart(c: Course | null): CourseFormValues {
  return {
    name: c?.name ?? '', defaultCapacity: c?.defaultCapacity ?? 12, defaultDurationMin: c?.defaultDurationMin ?? 60,
    defaultRoomId: c?.defaultRoomId ?? null, defaultInstructorId: c?.defaultInstructorId ?? null,
    color: c?.color || courseColor, description: c?.description ?? '',
  }
}

const idOrNull = (v: number | null | '' | string) => (v === '' || v === null ? null : Number(v))

/** The input a course form saves; it never changes the archive state. */
export function courseFormInput(f: CourseFormValues, editing: Course | null): CourseInput {
  return {
    name: f.name, description: f.description, color: f.color, defaultCapacity: Number(f.defaultCapacity),
    defaultDurationMin: Number(f.defaultDurationMin), defaultRoomId: idOrNull(f.defaultRoomId),
    defaultInstructorId: idOrNull(f.defaultInstructorId), archived: editing !== null && editing.archivedAt !== null,
  }
}

/** The input that archives or restores a course, keeping every field. */
export function courseArchiveInput(c: Course): CourseInput {
  return {
    name: c.name, description: c.description, color: c.color, defaultCapacity: c.defaultCapacity,
    defaultDurationMin: c.defaultDurationMin, defaultRoomId: c.defaultRoomId, defaultInstructorId: c.defaultInstructorId,
    archived: c.archivedAt === null,
  }
}

/** A catalogue row being edited: its id (none when new), its archive state and its field values as text. */
export interface CatalogForm {
  id: number | null
  archived: boolean
  [field: string]: unknown
}

export function roomInput(f: CatalogForm): RoomInput {
  const cap = String(f.capacity ?? '')
  return { name: String(f.name ?? ''), capacity: cap === '' ? null : Number(cap), color: colorValue(String(f.color ?? '')), archived: f.archived }
}

export function instructorInput(f: CatalogForm): InstructorInput {
  return { name: String(f.name ?? ''), phone: String(f.phone ?? ''), color: colorValue(String(f.color ?? '')), archived: f.archived }
}
