// Calendar arithmetic of the agenda: the days a day, week or month view
// shows, how a view steps, which items fall on a day, the period's label and
// the weekday codes in the order of the studio's week. Days are 'YYYY-MM-DD'
// texts computed on the UTC calendar, so no time zone moves a day.
import { addDays, isoDate, parseIsoDate } from '../../format/format'
import { regionalFormats } from '../../format/regional'

export const agendaViews = Object.freeze(['day', 'week', 'month'] as const)
export type AgendaViewName = (typeof agendaViews)[number]

export const weekdayCodes = Object.freeze(['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'] as const)
export type WeekdayCode = (typeof weekdayCodes)[number]

const startNumbers: Record<string, number> = { MO: 1, SU: 7, SA: 6 }

/** The ISO number of a week start ("MO" 1, "SU" 7, "SA" 6; anything else counts as "MO"). */
export function weekStartNumber(weekStart: unknown = regionalFormats.weekStart): number {
  return (typeof weekStart === 'string' && startNumbers[weekStart]) || 1
}

function utc(day: string): Date {
  const p = parseIsoDate(day)
  if (!p) throw new RangeError(`invalid date: ${day}`)
  return new Date(Date.UTC(p.y, p.m - 1, p.d))
}

/** ISO weekday of a day: 1 (Monday) to 7 (Sunday). */
export function isoWeekday(day: string): number {
  return utc(day).getUTCDay() || 7
}

/** The weekday code of a day. */
export function weekdayCode(day: string): WeekdayCode {
  return weekdayCodes[isoWeekday(day) - 1]
}

/** The first day of the week that holds `day`. */
export function startOfWeek(day: string, weekStart: unknown = regionalFormats.weekStart): string {
  const s = weekStartNumber(weekStart)
  return addDays(day, -((isoWeekday(day) - s + 7) % 7))
}

/** The seven codes starting with the week start. */
export function orderedWeekdays(weekStart: unknown = regionalFormats.weekStart): WeekdayCode[] {
  const k = weekStartNumber(weekStart) - 1
  return [...weekdayCodes.slice(k), ...weekdayCodes.slice(0, k)]
}

/** The days a view shows for a date. */
export function visibleDays(view: AgendaViewName, date: string, weekStart: unknown = regionalFormats.weekStart): string[] {
  if (view === 'day') return [date]
  const first = view === 'week' ? startOfWeek(date, weekStart) : startOfWeek(date.slice(0, 8) + '01', weekStart)
  const n = view === 'week' ? 7 : 42
  return Array.from({ length: n }, (_, i) => addDays(first, i))
}

/** The first and the last visible day. */
export function period(view: AgendaViewName, date: string, weekStart: unknown = regionalFormats.weekStart): { from: string; to: string } {
  const days = visibleDays(view, date, weekStart)
  return { from: days[0], to: days[days.length - 1] }
}

/** The date n steps of the view away; a month step lands on the 1st. */
export function shiftDate(view: AgendaViewName, date: string, n: number): string {
  if (view === 'day') return addDays(date, n)
  if (view === 'week') return addDays(date, 7 * n)
  const p = parseIsoDate(date)
  if (!p) throw new RangeError(`invalid date: ${date}`)
  const idx = 12 * p.y + p.m - 1 + n
  const y = Math.floor(idx / 12)
  return isoDate(y, idx - 12 * y + 1, 1)
}

/** The items that cover a day (from `date` to `endDate`), in list order. */
export function itemsOfDay<T extends { date: string; endDate?: string | null }>(items: readonly T[], day: string): T[] {
  return items.filter((it) => it.date <= day && day <= (it.endDate || it.date))
}

// Formatters are costly to build and are asked for again at every redraw: kept by language and options.
const formatters = new Map<string, Intl.DateTimeFormat>()

function fmt(day: string, lang: string, options: Intl.DateTimeFormatOptions): string {
  const key = lang + JSON.stringify(options)
  let f = formatters.get(key)
  if (!f) {
    f = new Intl.DateTimeFormat(lang, { timeZone: 'UTC', ...options })
    formatters.set(key, f)
  }
  return f.format(utc(day))
}

/** The label of a view's period in a language (Italian when none). */
export function periodLabel(view: AgendaViewName, date: string, lang = 'it', weekStart: unknown = regionalFormats.weekStart): string {
  if (view === 'day') return fmt(date, lang, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
  if (view === 'month') return fmt(date, lang, { month: 'long', year: 'numeric' })
  const { from, to } = period('week', date, weekStart)
  const short: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' }
  return `${fmt(from, lang, short)} – ${fmt(to, lang, short)}`
}

/** A short weekday name of a day in a language. */
export function shortWeekday(day: string, lang = 'it'): string {
  return fmt(day, lang, { weekday: 'short' })
}

/** The name of a weekday code in a language: from the Monday 2026-10-05 plus its place, first "." removed. */
export function weekdayName(code: string, lang = 'it', width: 'short' | 'narrow' = 'short'): string {
  const i = (weekdayCodes as readonly string[]).indexOf(code)
  return fmt(addDays('2026-10-05', Math.max(0, i)), lang, { weekday: width }).replace('.', '')
}
