// The per-day activity calendar of an athlete: sessions, time, distance,
// kinds and load of each day, with the current and best streaks.
import { dayKey, dayNumber, isRecord, list, num, round } from './documents'
import type { EntryLike } from './trainingLoad'

export interface CalendarDay {
  day: string
  count: number
  durationSec: number
  distanceM: number
  kinds: string[]
  load: number
}

export interface ActivityCalendar {
  days: CalendarDay[]
  maxCount: number
  maxLoad: number
  totalDays: number
  currentStreak: number
  bestStreak: number
}

export type DayLoads = ReadonlyMap<string, number> | Readonly<Record<string, number>> | null | undefined

function loadOf(loads: DayLoads, day: string): number {
  if (!loads) return 0
  const v = loads instanceof Map ? loads.get(day) : (loads as Record<string, unknown>)[day]
  return num(v) ?? 0
}

export function activityCalendar(entries: readonly EntryLike[], loads?: DayLoads): ActivityCalendar {
  const byDay = new Map<string, CalendarDay>()
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || typeof e.startedAt !== 'string' || e.startedAt === '') continue
    const day = dayKey(e)
    if (!day) continue
    const d = byDay.get(day) ?? { day, count: 0, durationSec: 0, distanceM: 0, kinds: [], load: 0 }
    const p = isRecord(e.payload) ? e.payload : {}
    d.count += 1
    const elapsed = num(p.elapsedSec)
    const active = num(p.activeDurationMs)
    if (elapsed != null) d.durationSec += elapsed
    if (active != null) d.durationSec += active / 1000
    const dist = num(p.distanceM)
    if (dist != null) d.distanceM += dist
    const kind = String(e.kind)
    if (!d.kinds.includes(kind)) d.kinds.push(kind)
    byDay.set(day, d)
  }
  const days = [...byDay.values()].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
  let maxCount = 0
  let maxLoad = 0
  for (const d of days) {
    d.load = round(loadOf(loads, d.day))
    maxCount = Math.max(maxCount, d.count)
    maxLoad = Math.max(maxLoad, d.load)
  }
  const nums = days.map((d) => dayNumber(d.day))
  let bestStreak = 0
  let run = 0
  for (let i = 0; i < nums.length; i++) {
    const a = nums[i - 1]
    const b = nums[i]
    run = i > 0 && a != null && b != null && b - a === 1 ? run + 1 : 1
    bestStreak = Math.max(bestStreak, run)
  }
  return { days, maxCount, maxLoad, totalDays: days.length, currentStreak: days.length ? run : 0, bestStreak }
}
