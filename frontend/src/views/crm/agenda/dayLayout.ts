// Placement rules of the day and week grid: the hour range over the timed
// items of the period, the side-by-side columns of overlapping items of one
// day, and the "+n" button that takes the place of columns over the limit.
import type { AgendaViewName } from '../agendaGrid'

export interface TimedLike {
  allDay: boolean
  startTime: string | null
  durationMin: number | null
}

/** Pixels per minute of the grid (40 px per hour). */
export const pxPerMinute = 2 / 3

function minutesOf(hhmm: string | null): number {
  const m = /^(\d{2}):(\d{2})/.exec(hhmm ?? '')
  return m ? Number(m[1]) * 60 + Number(m[2]) : 0
}

/** The first and the last-plus-one hour of the grid over the timed items. */
export function hourRange(items: readonly TimedLike[]): { startHour: number; endHour: number } {
  let startHour = 6
  let endHour = 23
  for (const it of items) {
    if (it.allDay) continue
    const a = minutesOf(it.startTime)
    const b = a + (it.durationMin ?? 0)
    startHour = Math.min(startHour, Math.floor(a / 60))
    endHour = Math.max(endHour, Math.ceil(b / 60))
  }
  return { startHour, endHour: Math.min(24, endHour) }
}

export interface Placed<T> {
  item: T
  /** Minutes from the grid's first hour. */
  top: number
  /** Minutes. */
  height: number
  column: number
  columns: number
}

export interface MoreButton {
  /** Minutes from the grid's first hour. */
  top: number
  height: number
  column: number
  columns: number
  count: number
}

export interface DayLayout<T> {
  placed: Placed<T>[]
  more: MoreButton[]
}

/** Columns per group before the "+n" button: 3 in the week view, 6 in the day view. */
export function columnLimit(view: AgendaViewName): number {
  return view === 'day' ? 6 : 3
}

/** Lays out the timed items of one day in columns, with the overflow button over the limit. */
export function layoutDay<T extends TimedLike>(items: readonly T[], startHour: number, limit: number): DayLayout<T> {
  const spans = items
    .filter((it) => !it.allDay)
    .map((item) => {
      const a = minutesOf(item.startTime)
      return { item, a, b: a + (item.durationMin ?? 0), column: 0 }
    })
    .sort((x, y) => x.a - y.a || y.b - x.b)
  const out: DayLayout<T> = { placed: [], more: [] }
  let group: typeof spans = []
  let groupEnd = -Infinity
  const close = () => {
    if (group.length === 0) return
    const columns = Math.max(...group.map((g) => g.column)) + 1
    const place = (g: (typeof spans)[number], cols: number) =>
      out.placed.push({ item: g.item, top: g.a - startHour * 60, height: g.b - g.a, column: g.column, columns: cols })
    if (columns <= limit) {
      for (const g of group) place(g, columns)
    } else {
      const hidden = group.filter((g) => g.column > limit - 2)
      for (const g of group) if (g.column <= limit - 2) place(g, limit)
      const top = Math.min(...hidden.map((g) => g.a)) - startHour * 60
      out.more.push({ top, height: 30, column: limit - 1, columns: limit, count: hidden.length })
    }
    group = []
    groupEnd = -Infinity
  }
  for (const s of spans) {
    if (s.a >= groupEnd) close()
    const used = new Set(group.filter((g) => g.b > s.a).map((g) => g.column))
    let c = 0
    while (used.has(c)) c++
    s.column = c
    group.push(s)
    groupEnd = Math.max(groupEnd, s.b)
  }
  close()
  return out
}

/** The CSS box of a placed item or button. */
export function boxStyle(p: { top: number; height: number; column: number; columns: number }): Record<string, string> {
  return {
    top: `${p.top * pxPerMinute}px`,
    height: `${Math.max(p.height * pxPerMinute, 20)}px`,
    left: `${(p.column / p.columns) * 100}%`,
    width: `${100 / p.columns}%`,
  }
}
