// Analysis of one cardio session: the cleaning of its speed (and cadence)
// series, the chart series, the speed classes with their colours and text
// keys, the speed-coloured route, the splits, calories and average heart rate.
import { caloriesOf, gpsPointsOf, isRecord, list, mean, median, num, round, samplesOf, type GpsPoint } from './documents'
import { haversineM } from './trainingLoad'

type Rec = Record<string, unknown>

export type PaceClass = 'walk_slow' | 'walk_fast' | 'run_slow' | 'run_fast'

export const PACE_CLASSES: readonly PaceClass[] = Object.freeze(['walk_slow', 'walk_fast', 'run_slow', 'run_fast'])

/** Upper bounds (km/h, exclusive) of the walking and easy-running classes. */
export const paceThresholds = Object.freeze({ walkSlowMax: 4, walkFastMax: 6.5, runSlowMax: 9 })

/** Speeds at or below this (km/h) have no class. */
export const NO_SPEED_KMH = 0.3
export const NO_SPEED_COLOR = '#22d3ee'

export const paceColors: Readonly<Record<PaceClass, string>> = Object.freeze({
  walk_slow: '#22c55e',
  walk_fast: '#3b82f6',
  run_slow: '#f97316',
  run_fast: '#ef4444',
})

/** Keys of the `cardio` text namespace that name each class. */
export const paceLabelKeys: Readonly<Record<PaceClass, string>> = Object.freeze({
  walk_slow: 'paceWalkSlow',
  walk_fast: 'paceWalkFast',
  run_slow: 'paceRunSlow',
  run_fast: 'paceRunFast',
})

export function paceClassOf(kmh: unknown): PaceClass | null {
  const v = num(kmh)
  if (v == null || v <= NO_SPEED_KMH) return null
  if (v < paceThresholds.walkSlowMax) return 'walk_slow'
  if (v < paceThresholds.walkFastMax) return 'walk_fast'
  if (v < paceThresholds.runSlowMax) return 'run_slow'
  return 'run_fast'
}

export function paceColorOf(kmh: unknown): string {
  const c = paceClassOf(kmh)
  return c ? paceColors[c] : NO_SPEED_COLOR
}

// ---- cleaning ----------------------------------------------------------------

export interface CleanOptions {
  warmupSec?: number
  jump?: number
}

/**
 * Caps the warm-up values above the settled speed (the median of the minute
 * after the warm-up) and flattens isolated spikes above both 1.6 times the
 * local median (nine positions) and the settled speed. Nothing changes
 * without a settled speed.
 */
export function cleanSpeedSeries(
  times: readonly (number | null)[],
  values: readonly (number | null)[],
  { warmupSec = 20, jump = 1.6 }: CleanOptions = {},
): (number | null)[] {
  if (values.length === 0) return [...values]
  const settled: number[] = []
  for (let i = 0; i < values.length; i++) {
    const t = num(times[i])
    const v = num(values[i])
    if (t != null && v != null && v > 0 && t >= warmupSec && t < warmupSec + 60) settled.push(v)
  }
  const reference = median(settled)
  return values.map((raw, i) => {
    const v = num(raw)
    if (v == null) return raw
    let out = v
    const t = num(times[i])
    if (reference != null && t != null && t < warmupSec && out > reference) out = reference
    const around: number[] = []
    for (let k = Math.max(0, i - 4); k <= Math.min(values.length - 1, i + 4); k++) {
      const x = num(values[k])
      if (x != null) around.push(x)
    }
    const local = median(around) as number
    if (out > jump * local && reference != null && out > reference) out = local
    return out
  })
}

export interface SessionSeries {
  t: (number | null)[]
  hr: (number | null)[]
  pace: (number | null)[]
  speedKmh: (number | null)[]
  cadence: (number | null)[]
  alt: (number | null)[]
  distM: (number | null)[]
}

/** Parallel chart series, one value per sample; speed and cadence cleaned. */
export function sessionSeries(payload: unknown): SessionSeries {
  const s = samplesOf(isRecord(payload) ? payload : {})
  const t = s.map((x) => x.t)
  return {
    t,
    hr: s.map((x) => x.hr),
    pace: s.map((x) => x.paceSec),
    speedKmh: cleanSpeedSeries(t, s.map((x) => x.vKmh)),
    cadence: cleanSpeedSeries(t, s.map((x) => x.cadence)),
    alt: s.map((x) => x.alt),
    distM: s.map((x) => x.dM),
  }
}

// ---- speed-coloured route ------------------------------------------------------

export interface RouteSegment {
  color: string
  latlngs: [number, number][]
}

function speedsFromSamples(points: GpsPoint[], samples: unknown): number[] | null {
  const kept = samplesOf({ samples })
    .filter((s) => s.t != null && s.vKmh != null)
    .map((s, i) => ({ t: s.t as number, v: s.vKmh as number, i }))
    .sort((a, b) => a.t - b.t || a.i - b.i)
  if (kept.length < 2) return null
  const times = kept.map((s) => s.t)
  const cleaned = cleanSpeedSeries(times, kept.map((s) => s.v)) as number[]
  const ts0 = points[0].ts ?? 0
  let k = 0
  return points.map((p, idx) => {
    const time = p.ts != null ? (p.ts - ts0) / 1000 : idx
    while (k + 1 < times.length && Math.abs(times[k + 1] - time) < Math.abs(times[k] - time)) k++
    return cleaned[k]
  })
}

function speedsFromTrack(points: GpsPoint[]): number[] | null {
  const step: number[] = [0]
  let valid = false
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1].ts
    const b = points[i].ts
    if (a != null && b != null && b > a) {
      step.push((haversineM(points[i - 1].lat, points[i - 1].lng, points[i].lat, points[i].lng) / ((b - a) / 1000)) * 3.6)
      valid = true
    } else step.push(0)
  }
  if (!valid) return null
  return points.map((_, i) => (i === 0 ? 0 : (median(step.slice(Math.max(1, i - 4), i + 5)) as number)))
}

/** The route cut into runs of one speed colour (consecutive runs share a point); null without speeds. */
export function speedColoredRoute(gpsPoints: unknown, samples: unknown): RouteSegment[] | null {
  const points = gpsPointsOf({ gpsPoints })
  if (points.length < 2) return null
  const speeds = speedsFromSamples(points, samples) ?? speedsFromTrack(points)
  if (!speeds) return null
  const out: RouteSegment[] = []
  let open: RouteSegment | null = null
  for (let i = 1; i < points.length; i++) {
    const color = paceColorOf(speeds[i])
    if (!open || open.color !== color) {
      open = { color, latlngs: [[points[i - 1].lat, points[i - 1].lng]] }
      out.push(open)
    }
    open.latlngs.push([points[i].lat, points[i].lng])
  }
  return out
}

/** The speed classes drawn on a route, slowest first. */
export function paceClassesPresent(segments: readonly RouteSegment[] | null | undefined): PaceClass[] {
  const colors = new Set((segments ?? []).map((s) => s.color))
  return PACE_CLASSES.filter((c) => colors.has(paceColors[c]))
}

// ---- splits, calories, heart rate -------------------------------------------------

export interface Split {
  index: number
  distM: number
  durationSec: number
  paceSecPerKm: number
}

/** Complete splits of `everyMeters` (1,000 by default), crossing times interpolated between samples. */
export function kmSplits(payload: unknown, { everyMeters }: { everyMeters?: number } = {}): Split[] {
  const e = num(everyMeters)
  const n = e != null && e > 0 ? e : 1000
  const out: Split[] = []
  let prevT = 0
  let prevD = 0
  let lastCross = 0
  let mark = n
  for (const s of samplesOf(isRecord(payload) ? payload : {})) {
    if (s.t == null || s.dM == null) continue
    while (s.dM >= mark) {
      const span = s.dM - prevD
      const cross = span > 0 ? prevT + ((s.t - prevT) * (mark - prevD)) / span : s.t
      const durationSec = cross - lastCross
      out.push({ index: out.length, distM: n, durationSec, paceSecPerKm: round((durationSec / n) * 1000) })
      lastCross = cross
      mark += n
    }
    prevT = s.t
    prevD = s.dM
  }
  return out
}

/** `calories` when a number, else `totalCalories`; only a value above 0. */
export function sessionCalories(payload: unknown): number | null {
  return caloriesOf(isRecord(payload) ? payload : {})
}

/** `avgHr` rounded when above 0, else the rounded mean of the samples' heart rates above 0. */
export function sessionAvgHr(payload: unknown): number | null {
  const p: Rec = isRecord(payload) ? payload : {}
  const a = num(p.avgHr)
  if (a != null && a > 0) return round(a)
  const hrs: number[] = []
  for (const s of list(p.samples)) {
    const h = isRecord(s) ? num(s.hr) : null
    if (h != null && h > 0) hrs.push(h)
  }
  const m = mean(hrs)
  return m == null ? null : round(m)
}
