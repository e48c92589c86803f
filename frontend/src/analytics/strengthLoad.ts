// Sets of a strength session (from the plan's loads, else the coach's typed
// logs), their tonnage and the estimated one-repetition maximum.
import { isRecord, num, records } from './documents'
import { normalizeExerciseName } from './muscleMap'

export interface StrengthSet {
  exerciseName: string
  weightKg: number
  reps: number
}

/** A set typed by the coach for a session (stored in `setLogs`). */
export interface SetLog {
  blockName: string
  exerciseName: string
  round: number | null
  set: number | null
  reps: number | null
  weightKg: number | null
  rpe: number | null
  [extra: string]: unknown
}

/** The sets the plan's exercises describe: `sets` copies of load × reps for every loaded item. */
export function planSets(payload: unknown): StrengthSet[] {
  const out: StrengthSet[] = []
  const items = isRecord(payload) ? records(payload.exercises) : []
  for (const item of items) {
    const name = item.name
    if (typeof name !== 'string' || name === '') continue
    const load = parseFloat(String(item.load))
    const reps = parseInt(String(item.reps), 10)
    if (!(load > 0) || !(reps >= 1)) continue
    const n = Number(item.sets)
    const sets = Number.isNaN(n) || !(n > 0) ? 1 : n
    for (let i = 0; i < sets; i++) out.push({ exerciseName: name, weightKg: load, reps })
  }
  return out
}

/** The first plan set of each exercise name (as written). */
export function planFirstSets(payload: unknown): Map<string, { weightKg: number; reps: number }> {
  const out = new Map<string, { weightKg: number; reps: number }>()
  for (const s of planSets(payload)) {
    if (!out.has(s.exerciseName)) out.set(s.exerciseName, { weightKg: s.weightKg, reps: s.reps })
  }
  return out
}

/** The plan's sets when it has any loaded one, else the typed logs. */
export function effectiveSets(payload: unknown, logs: unknown = []): Array<StrengthSet | SetLog> {
  const fromPlan = planSets(payload)
  if (fromPlan.length > 0) return fromPlan
  return Array.isArray(logs) ? (logs as SetLog[]) : []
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
