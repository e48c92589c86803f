// VO2max of each run by the Daniels–Gilbert model, from the whole session's
// distance and time, and its trend by day.
import { dayKey, isRecord, isRun, list, num, round1 } from './documents'
import type { EntryLike } from './trainingLoad'

/** VO2max (ml/kg/min) of a run of `distanceM` metres in `elapsedSec` seconds; null without both above 0. */
export function danielsGilbertVo2max(distanceM: unknown, elapsedSec: unknown): number | null {
  const d = num(distanceM)
  const s = num(elapsedSec)
  if (d == null || s == null || d <= 0 || s <= 0) return null
  const minutes = s / 60
  const v = d / minutes
  const cost = -4.6 + 0.182258 * v + 0.000104 * v * v
  const fraction = 0.8 + 0.1894393 * Math.exp(-0.012778 * minutes) + 0.2989558 * Math.exp(-0.1932605 * minutes)
  if (fraction <= 0) return null
  return cost / fraction
}

export interface Vo2maxPoint {
  day: string
  vo2max: number
}

/** One point per cardio session that is a run (`isRun`), rounded to one decimal, sorted by day. */
export function vo2maxTrend(entries: readonly EntryLike[]): Vo2maxPoint[] {
  const out: Vo2maxPoint[] = []
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || e.kind !== 'cardio' || !isRecord(e.payload) || !isRun(e.payload)) continue
    const day = dayKey(e)
    const v = danielsGilbertVo2max(e.payload.distanceM, e.payload.elapsedSec)
    if (day == null || v == null) continue
    out.push({ day, vo2max: round1(v) })
  }
  return out.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}
