// What the strength pages show beyond the shared strength computations: the
// session page's load rows and the set logs they save, the link to the previous
// session of the same workout, the overview's loads card and bars, the
// comparison's differences and the exercise page's 1RM series.
import { byStartedAt, isRecord, leadingInt, num, payloadOf, records } from './documents'
import { muscleGroupOf, normalizeExerciseName, type ExerciseOverrides } from './muscleMap'
import { bestOneRm, planFirstSets, sessionSets, sumTonnage, type SetLog } from './strengthLoad'
import { strengthSessionSummary, workSets } from './strengthSession'
import { weeklyStrengthVolume } from './strengthProgress'


export interface StrengthEntryLike {
  id?: unknown
  kind?: unknown
  startedAt?: unknown
  payload?: unknown
}

export interface LoadRow {
  name: string
  group: string
  units: number
  instances: Array<{ block: string; round: number | null; set: number | null }>
  repsTarget: number | null
  weightKg: number | null
  reps: number | null
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v))
const started = (e: StrengthEntryLike) => (typeof e.startedAt === 'string' ? e.startedAt : '')

/** One row per exercise of the session's work sets, pre-filled from its logs, else from the plan. */
export function loadRows(payload: unknown, logs: readonly SetLog[], overrides: ExerciseOverrides = {}): LoadRow[] {
  const rows = new Map<string, LoadRow>()
  const plan = planFirstSets(payload)
  const listed = isRecord(payload) ? records(payload.exercises) : []
  for (const s of workSets(payload)) {
    const name = text(s.exerciseName)
    let row = rows.get(name)
    if (!row) {
      const log = logs.find((l) => l.exerciseName === name)
      const first = plan.get(name)
      const item = listed.find((x) => x.name === name)
      row = {
        name,
        group: muscleGroupOf(name, overrides),
        units: 0,
        instances: [],
        repsTarget: item ? num(item.reps) : null,
        weightKg: log ? num(log.weightKg) : first ? first.weightKg : null,
        reps: log ? num(log.reps) : first ? first.reps : null,
      }
      rows.set(name, row)
    }
    row.units += 1
    row.instances.push({ block: text(s.blockName), round: num(s.round), set: num(s.set) })
  }
  return [...rows.values()]
}

/** The set logs of the edited rows: one per work set of every row that has a weight. */
export function setLogsFromRows(rows: readonly LoadRow[]): SetLog[] {
  const out: SetLog[] = []
  for (const row of rows) {
    const weight = num(row.weightKg)
    if (weight === null) continue
    const reps = num(row.reps) ?? num(row.repsTarget)
    for (const i of row.instances) {
      out.push({ blockName: i.block, exerciseName: row.name, round: i.round, set: i.set, reps, weightKg: weight, rpe: null })
    }
  }
  return out
}

/** The latest other strength session of exactly the same workout that started before this one. */
export function previousSameWorkout<T extends StrengthEntryLike>(entries: readonly T[], entry: StrengthEntryLike): T | null {
  const name = payloadOf(entry).workoutName
  const at = started(entry)
  let best: T | null = null
  for (const e of entries) {
    if (e.kind !== 'strength' || e.id === entry.id || payloadOf(e).workoutName !== name) continue
    const s = started(e)
    if (s >= at || s === '') continue
    if (best === null || s > started(best)) best = e
  }
  return best
}

/** Listed reps × sets of a session, skipping reps that do not begin with a number. */
export function listedReps(payload: unknown): number {
  let total = 0
  for (const item of isRecord(payload) ? records(payload.exercises) : []) {
    const reps = leadingInt(item.reps)
    if (reps === null) continue
    const n = Number(item.sets)
    total += Math.trunc(reps * (Number.isNaN(n) || n === 0 ? 1 : n))
  }
  return total
}

export interface LoadsCard {
  /** Tonnage in quintals of the sets the sessions had, null without any loaded set. */
  tonnageQ: number | null
  best1rmKg: number | null
  totalReps: number
  avgRpe: number | null
  hasPlanLoads: boolean
}

/** The typed logs of one session (none when the record has no list under its id). */
function logsOfEntry(e: StrengthEntryLike, logsBySession: Record<string, readonly SetLog[]>): readonly SetLog[] {
  return typeof e.id === 'string' && Object.prototype.hasOwnProperty.call(logsBySession, e.id) ? logsBySession[e.id] : []
}

/** The overview's loads card: the sets each session had (typed, else planned); reps over every listed exercise. */
export function loadsCard(
  entries: readonly StrengthEntryLike[],
  logsBySession: Record<string, readonly SetLog[]> = {},
): LoadsCard {
  const sets = entries.flatMap((e) => sessionSets(e, logsOfEntry(e, logsBySession)))
  let best: number | null = null
  for (const name of new Set(sets.map((s) => s.exerciseName))) {
    const b = bestOneRm(sets, name)
    if (b !== null && (best === null || b > best)) best = b
  }
  const rpes = entries
    .map((e) => payloadOf(e).feedback)
    .map((f) => (isRecord(f) ? num(f.rpe) : null))
    .filter((r): r is number => r !== null)
  return {
    tonnageQ: sets.length ? sumTonnage(sets) / 100 : null,
    best1rmKg: best === null ? null : Math.round(best),
    totalReps: entries.reduce((a, e) => a + listedReps(e.payload), 0),
    avgRpe: rpes.length ? Math.round((rpes.reduce((a, b) => a + b, 0) / rpes.length) * 10) / 10 : null,
    hasPlanLoads: sets.length > 0,
  }
}

/** The work minutes of the latest ISO week that has a session (0 without any). */
export function latestWeeklyVolume(entries: unknown): number {
  const weeks = weeklyStrengthVolume(entries)
  return weeks.length ? weeks[weeks.length - 1].workMin : 0
}

/** One bar per session in time order: its tonnage in kg when it had loaded sets (typed, else planned), else its listed reps. */
export function sessionBars(
  entries: readonly StrengthEntryLike[],
  logsBySession: Record<string, readonly SetLog[]> = {},
): Array<{ label: string; value: number }> {
  return byStartedAt(entries).map((e) => {
    const sets = sessionSets(e, logsOfEntry(e, logsBySession))
    return {
      label: started(e).slice(0, 10),
      value: Math.round(sets.length ? sumTonnage(sets) : listedReps(e.payload)),
    }
  })
}

export interface CompareDeltas {
  workSec: number | null
  density: number | null
  completion: number | null
}

/** B − A of work seconds, work:rest density and completion rate; null when either side is missing. */
export function compareDeltas(a: unknown, b: unknown): CompareDeltas {
  const sa = strengthSessionSummary(a)
  const sb = strengthSessionSummary(b)
  const diff = (x: number | null, y: number | null) => (x === null || y === null ? null : y - x)
  return {
    workSec: diff(sa.workMs / 1000, sb.workMs / 1000),
    density: diff(sa.densityWorkRest, sb.densityWorkRest),
    completion: diff(sa.completionRate, sb.completionRate),
  }
}

export interface CompareRow {
  exercise: string
  aSets: number
  bSets: number
  deltaWorkSec: number
}

/** Per exercise name (exact) of either session's work sets, by name: set counts and B − A work. */
export function compareExercises(a: unknown, b: unknown): CompareRow[] {
  const tally = (payload: unknown) => {
    const m = new Map<string, { sets: number; workMs: number }>()
    for (const s of workSets(payload)) {
      const k = text(s.exerciseName)
      const v = m.get(k) ?? { sets: 0, workMs: 0 }
      v.sets += 1
      v.workMs += s.workMs
      m.set(k, v)
    }
    return m
  }
  const ta = tally(a)
  const tb = tally(b)
  return [...new Set([...ta.keys(), ...tb.keys()])].sort((x, y) => x.localeCompare(y)).map((exercise) => ({
    exercise,
    aSets: ta.get(exercise)?.sets ?? 0,
    bSets: tb.get(exercise)?.sets ?? 0,
    deltaWorkSec: ((tb.get(exercise)?.workMs ?? 0) - (ta.get(exercise)?.workMs ?? 0)) / 1000,
  }))
}

/** The estimated 1RM of one exercise per session that lists it, from the sets the session had (null = gap). */
export function oneRmSeries(
  entries: readonly StrengthEntryLike[],
  exerciseName: unknown,
  logsBySession: Record<string, readonly SetLog[]>,
): Array<number | null> {
  const target = normalizeExerciseName(exerciseName)
  return byStartedAt(entries.filter((e) => e.kind === 'strength'))
    .filter((e) => records(payloadOf(e).exercises).some((x) => normalizeExerciseName(x.name) === target))
    .map((e) => {
      const best = bestOneRm(sessionSets(e, logsOfEntry(e, logsBySession)), exerciseName)
      return best === null ? null : Math.round(best)
    })
}
