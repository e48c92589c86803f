// Sets of a strength session (the coach's typed logs, else the plan's loads),
// their tonnage and the estimated one-repetition maximum.
import { isRecord, num } from './documents'
import { normalizeExerciseName } from './muscleMap'
import type { SetLog } from '../training/types'
import { summaryTypedSets } from './sampleFacts'

export interface StrengthSet {
  exerciseName: string
  weightKg: number
  reps: number
}

/** A set a session had: typed sets may lack the repetitions (no number typed and none planned). */
export interface SessionSet {
  exerciseName: string
  weightKg: number
  reps: number | null
}

export type { SetLog }

/** The sets the plan's exercises describe: `sets` copies of load × reps for every loaded item. */
export function planSets(payload: unknown): StrengthSet[] {
  const out: StrengthSet[] = []
  forEachPlanSet(payload, (exerciseName, weightKg, reps) => {
    out.push({ exerciseName, weightKg, reps })
  })
  return out
}

/** Each set of `planSets(payload)` in its order, given to `set` without making the set. */
export function forEachPlanSet(payload: unknown, set: (exerciseName: string, weightKg: number, reps: number) => void): void {
  const items = isRecord(payload) && Array.isArray(payload.exercises) ? payload.exercises : []
  for (let k = 0; k < items.length; k++) {
    const item = items[k]
    if (!isRecord(item)) continue
    const name = item.name
    if (typeof name !== 'string' || name === '') continue
    const load = parseFloat(String(item.load))
    const reps = parseInt(String(item.reps), 10)
    if (!(load > 0) || !(reps >= 1)) continue
    const n = Number(item.sets)
    const sets = Number.isNaN(n) || !(n > 0) ? 1 : n
    for (let i = 0; i < sets; i++) set(name, load, reps)
  }
}

/** The first plan set of each exercise name (as written). */
export function planFirstSets(payload: unknown): Map<string, { weightKg: number; reps: number }> {
  const out = new Map<string, { weightKg: number; reps: number }>()
  for (const s of planSets(payload)) {
    if (!out.has(s.exerciseName)) out.set(s.exerciseName, { weightKg: s.weightKg, reps: s.reps })
  }
  return out
}

/**
 * The sets a strength session actually had: what the coach typed for it (its set logs that carry an
 * exercise name and a weight) when there is any, else the sets of its plan. Typed loads therefore
 * replace the planned ones of that session everywhere tonnage, volume and 1RM are computed; an untyped
 * session keeps the plan's figures. Pure: `entry` is the session (only its `payload` is read) and
 * `logs` the set logs stored for that session (anything that is not a list counts as none).
 */
export function sessionSets(entry: unknown, logs: unknown = []): SessionSet[] {
  return typedSessionSets(entry, logs) ?? planSets(isRecord(entry) ? entry.payload : undefined)
}

/** The sets of `sessionSets` when they are typed ones (the logs', or those a summary carries); null when the plan's count. */
export function typedSessionSets(entry: unknown, logs: unknown = []): SessionSet[] | null {
  const typed = typedSets(logs)
  if (typed.length > 0) return typed
  const payload = isRecord(entry) ? entry.payload : undefined
  // A summary carries the sets typed for its session.
  const kept = summaryTypedSets(payload)
  if (kept) return kept.map((s) => ({ exerciseName: s.exerciseName, weightKg: s.weightKg, reps: s.reps }))
  return null
}

/** The typed sets of a session's logs: those with an exercise name and a weight, in order. */
export function typedSets(logs: unknown): SessionSet[] {
  const typed: SessionSet[] = []
  for (const log of Array.isArray(logs) ? logs : []) {
    if (!isRecord(log)) continue
    const name = log.exerciseName
    const w = num(log.weightKg)
    if (typeof name !== 'string' || name === '' || w == null) continue
    typed.push({ exerciseName: name, weightKg: w, reps: num(log.reps) })
  }
  return typed
}

/** `sessionSets` for a session given by its payload. */
export function effectiveSets(payload: unknown, logs: unknown = []): SessionSet[] {
  return sessionSets({ payload }, logs)
}

/** Σ reps × weight over the sets whose two values are numbers. */
export function sumTonnage(sets: ReadonlyArray<{ weightKg?: unknown; reps?: unknown }>): number {
  let total = 0
  for (const s of Array.isArray(sets) ? sets : []) {
    const w = num(s?.weightKg)
    const r = num(s?.reps)
    if (w != null && r != null) total += w * r
  }
  return total
}

/** The mean of the Epley and Brzycki estimates, for 1 ≤ reps < 37 and a positive weight; else null. */
export function estimateOneRm(weightKg: unknown, reps: unknown): number | null {
  const w = num(weightKg)
  const r = num(reps)
  if (w == null || !(w > 0) || r == null || r < 1 || r >= 37) return null
  const epley = w * (1 + r / 30)
  const brzycki = (w * 36) / (37 - r)
  return (epley + brzycki) / 2
}

/** The best estimate among the sets of one exercise (names compared normalised). */
export function bestOneRm(
  sets: ReadonlyArray<{ exerciseName?: unknown; weightKg?: unknown; reps?: unknown }>,
  exerciseName: unknown,
): number | null {
  const target = normalizeExerciseName(exerciseName)
  let best: number | null = null
  for (const s of Array.isArray(sets) ? sets : []) {
    if (!s || normalizeExerciseName(s.exerciseName) !== target) continue
    const e = estimateOneRm(s.weightKg, s.reps)
    if (e != null && (best == null || e > best)) best = e
  }
  return best
}
