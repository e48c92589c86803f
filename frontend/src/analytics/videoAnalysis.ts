// The phone's video analyses as the video page shows them: velocity rows and
// their zones, the load-velocity line, form-check rows, the per-exercise
// summary, the score ring's colour and the error counts of one analysis.
import { isRecord, num, records } from './documents'

type Rec = Record<string, unknown>

export interface VbtRow {
  id: string
  day: string
  exercise: string
  loadKg: number | null
  avgMcv: number | null
  velocityLossPct: number | null
  confidence: number | null
  peakVel: number | null
  est1RM: { kg: number | null; predictedPct: number | null } | null
  reps: Rec[]
  barTrajectory: unknown[]
}

export interface HoldSummary {
  goodFormPct: unknown
  brokenCount: unknown
  maxBodyLineDev: unknown
  avgBodyLineDev: unknown
}

export interface FormCheckRow {
  id: string
  day: string
  exercise: string
  variant: unknown
  durationSec: number
  repCount: number
  formScore: number | null
  isHold: boolean
  holdSummary: HoldSummary | null
  reps: Array<Rec & { errors: string[] }>
}

const hasId = (a: Rec): a is Rec & { id: string } => typeof a.id === 'string' && a.id !== ''
const exerciseOf = (a: Rec) => (typeof a.exercise === 'string' ? a.exercise : 'unknown')

/** The UTC date of a millisecond stamp, empty when it is not a number. */
function utcDay(ms: unknown): string {
  const n = num(ms)
  if (n === null) return ''
  const d = new Date(n)
  return Number.isNaN(d.getTime()) ? '' : d.toISOString().slice(0, 10)
}

/** One row per velocity analysis with an id, newest day first. */
export function vbtRows(section: unknown): VbtRow[] {
  const rows = records(section).filter(hasId).map((a): VbtRow => {
    const reps = records(a.reps)
    const peaks = reps.map((r) => num(r.peakVel)).filter((v): v is number => v !== null)
    const est = isRecord(a.estimated1RM) ? a.estimated1RM : null
    return {
      id: a.id,
      day: utcDay(a.timestamp),
      exercise: exerciseOf(a),
      loadKg: num(a.loadKg),
      avgMcv: num(a.avgMcv),
      velocityLossPct: num(a.velocityLossPct),
      confidence: num(a.confidence),
      peakVel: peaks.length ? Math.max(...peaks) : null,
      est1RM: est ? { kg: num(est.kg), predictedPct: num(est.predictedPct) } : null,
      reps,
      barTrajectory: Array.isArray(a.barTrajectory) ? a.barTrajectory : [],
    }
  })
  return rows.sort((x, y) => (x.day < y.day ? 1 : x.day > y.day ? -1 : 0))
}

export type VelocityZone =
  | 'starting-strength' | 'speed-strength' | 'strength-speed' | 'accelerative' | 'max-strength' | 'unknown'

/** The training zone of a mean concentric velocity in m/s. */
export function velocityZone(v: unknown): VelocityZone {
  const x = num(v)
  if (x === null) return 'unknown'
  if (x > 1.3) return 'starting-strength'
  if (x >= 1.0) return 'speed-strength'
  if (x >= 0.75) return 'strength-speed'
  if (x >= 0.5) return 'accelerative'
  return 'max-strength'
}

export interface LineFit {
  slope: number
  intercept: number
}

/** Least-squares line through (x, y) points; none with fewer than two points or a zero denominator. */
export function fitLine(points: ReadonlyArray<readonly [number, number]>): LineFit | null {
  const n = points.length
  if (n < 2) return null
  let sx = 0, sy = 0, sxy = 0, sxx = 0
  for (const [x, y] of points) {
    sx += x; sy += y; sxy += x * y; sxx += x * x
  }
  const den = n * sxx - sx * sx
  if (den === 0) return null
  const slope = (n * sxy - sx * sy) / den
  return { slope, intercept: (sy - slope * sx) / n }
}

/** The (load, velocity) points of one exercise's rows that have both. */
export function loadVelocityPoints(rows: readonly VbtRow[], exercise: string): Array<[number, number]> {
  return rows
    .filter((r) => r.exercise === exercise && r.loadKg !== null && r.avgMcv !== null)
    .map((r) => [r.loadKg as number, r.avgMcv as number])
}

/** The bar path as (x, y) in a 100-unit square: places 2 and 3 clamped to 0..1, one decimal. */
export function barPath(trajectory: readonly unknown[]): Array<[number, number]> {
  const scale = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 1000) / 10
  const out: Array<[number, number]> = []
  for (const p of trajectory) {
    if (!Array.isArray(p)) continue
    const x = num(p[1])
    const y = num(p[2])
    if (x !== null && y !== null) out.push([scale(x), scale(y)])
  }
  return out
}

/** One row per form-check analysis with an id. */
export function formCheckRows(section: unknown): FormCheckRow[] {
  return records(section).filter(hasId).map((a): FormCheckRow => {
    const hold = isRecord(a.holdSummary) ? a.holdSummary : null
    return {
      id: a.id,
      day: typeof a.endedAt === 'string' ? a.endedAt.slice(0, 10) : '',
      exercise: exerciseOf(a),
      variant: a.variant,
      durationSec: num(a.durationSec) ?? 0,
      repCount: num(a.repCount) ?? 0,
      formScore: num(a.formScore),
      isHold: hold !== null,
      holdSummary: hold && {
        goodFormPct: hold.goodFormPct,
        brokenCount: hold.brokenCount,
        maxBodyLineDev: hold.maxBodyLineDev,
        avgBodyLineDev: hold.avgBodyLineDev,
      },
      reps: records(a.reps).map((r) => ({
        ...r,
        errors: Array.isArray(r.errors) ? r.errors.filter((e): e is string => typeof e === 'string') : [],
      })),
    }
  })
}

export interface FormExerciseSummary {
  exercise: string
  sessions: number
  avgForm: number | null
  best: number | null
  reps: number
  last: string
}

/** Per exercise: analyses, mean and best score, total reps, latest day; most analyses first, then by name. */
export function formExerciseSummary(rows: readonly FormCheckRow[]): FormExerciseSummary[] {
  const by = new Map<string, FormCheckRow[]>()
  for (const r of rows) by.set(r.exercise, [...(by.get(r.exercise) ?? []), r])
  return [...by].map(([exercise, list]) => {
    const scores = list.map((r) => r.formScore).filter((s): s is number => s !== null)
    return {
      exercise,
      sessions: list.length,
      avgForm: scores.length ? scores.reduce((a, b) => a + b, 0) / scores.length : null,
      best: scores.length ? Math.max(...scores) : null,
      reps: list.reduce((a, r) => a + r.repCount, 0),
      last: list.reduce((d, r) => (r.day > d ? r.day : d), ''),
    }
  }).sort((x, y) => y.sessions - x.sessions || x.exercise.localeCompare(y.exercise))
}

/** The analysis with the newest day (the first one on ties). */
export function latestFormCheck(rows: readonly FormCheckRow[]): FormCheckRow | null {
  return rows.reduce<FormCheckRow | null>((best, r) => (best === null || r.day > best.day ? r : best), null)
}

/** The score ring's colour: green from 80, amber from 50, red below or without a score. */
export function formScoreColor(score: number | null): string {
  if (score === null) return '#ef4444'
  if (score >= 80) return '#34d399'
  if (score >= 50) return '#fbbf24'
  return '#ef4444'
}

/** Error codes counted over the reps, most frequent first; a hold lists none. */
export function errorCounts(row: FormCheckRow): Array<{ code: string; count: number }> {
  if (row.isHold) return []
  const counts = new Map<string, number>()
  for (const r of row.reps) for (const e of r.errors) counts.set(e, (counts.get(e) ?? 0) + 1)
  return [...counts].map(([code, count]) => ({ code, count })).sort((a, b) => b.count - a.count)
}
