// Totals of an athlete's cardio sessions: count, distance, time, energy, per
// sport, the average pace and the heart-rate figures.
import { isRecord, list, mean, num, round } from './documents'
import type { EntryLike } from './trainingLoad'

export interface CardioSummary {
  count: number
  totalDistanceM: number
  totalDurationSec: number
  totalCalories: number
  bySport: Record<string, { count: number; distanceM: number; durationSec: number }>
  avgPaceSecPerKm: number | null
  hr: { avg: number | null; max: number | null }
}

/** Sessions shorter than this (m) do not enter the average pace. */
export const PACE_MIN_DISTANCE_M = 50

export function summarizeCardio(entries: readonly EntryLike[]): CardioSummary {
  const out: CardioSummary = {
    count: 0, totalDistanceM: 0, totalDurationSec: 0, totalCalories: 0, bySport: {}, avgPaceSecPerKm: null, hr: { avg: null, max: null },
  }
  let paceSec = 0
  let paceDist = 0
  const avgHrs: number[] = []
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || e.kind !== 'cardio') continue
    const p = isRecord(e.payload) ? e.payload : {}
    const dist = num(p.distanceM)
    const sec = num(p.elapsedSec)
    const cal = num(p.calories)
    out.count++
    if (dist != null) out.totalDistanceM += dist
    if (sec != null) out.totalDurationSec += sec
    if (cal != null) out.totalCalories += cal
    const sport = typeof p.sport === 'string' ? p.sport : 'other'
    const s = (out.bySport[sport] ??= { count: 0, distanceM: 0, durationSec: 0 })
    s.count++
    if (dist != null) s.distanceM += dist
    if (sec != null) s.durationSec += sec
    if (dist != null && dist > PACE_MIN_DISTANCE_M && sec != null) {
      paceDist += dist
      paceSec += sec
    }
    const hr = num(p.avgHr)
    if (hr != null) avgHrs.push(hr)
    const mx = num(p.maxHr)
    if (mx != null && (out.hr.max == null || mx > out.hr.max)) out.hr.max = mx
  }
  out.avgPaceSecPerKm = paceDist === 0 ? null : round((paceSec / paceDist) * 1000)
  const m = mean(avgHrs)
  out.hr.avg = m == null ? null : round(m)
  return out
}
