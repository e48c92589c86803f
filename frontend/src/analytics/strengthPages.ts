// What the strength pages show beyond the shared strength computations: the
// session page's load rows and the set logs they save, the link to the previous
// session of the same workout, the overview's loads card and bars, the
// comparison's differences and the exercise page's 1RM series.
import { byStartedAt, isRecord, leadingInt, num, payloadOf, records } from './documents'
import { muscleGroupOf, normalizeExerciseName, type ExerciseOverrides } from './muscleMap'
import { bestOneRm, estimateOneRm, planFirstSets, sessionSets, sumTonnage, type SessionSet, type SetLog } from './strengthLoad'
import { strengthSessionSummary, workSets } from './strengthSession'
import {
  addToAggregates, orderedGroups, sortedAggregates, strengthEntries, tonnageByGroup, weeklyStrengthVolume,
  type DistributionItem, type ExerciseAggregate, type NameGroup, type TonnagePoint,
} from './strengthProgress'
import { dayOf, isoWeek } from './documents'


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

const DAY_MS = 86_400_000
/** The instants whose day is written with a four-digit year (0000 to 9999): there, later weeks sort later as text. */
const FOUR_DIGIT_YEARS = [-62_167_219_200_000, 253_402_300_800_000] as const

const weekOfInstant = (t: number) => isoWeek(new Date(t).toISOString().slice(0, 10))

/**
 * `latestWeeklyVolume` of the strength sessions, given the work times of each
 * session's work sets in order: the week of the latest day is the latest week,
 * so only the sessions of the last seven days are placed in their week (all
 * of them when a day falls outside the four-digit years).
 */
function latestWeekWorkMin(strength: ReadonlyArray<{ startedAt?: unknown }>, workOf: readonly number[][]): number {
  const at: number[] = []
  let latestDay = -Infinity
  let plain = true
  for (const e of strength) {
    const t = typeof e.startedAt === 'string' ? Date.parse(e.startedAt) : NaN
    at.push(t)
    if (!Number.isFinite(t)) continue
    if (t < FOUR_DIGIT_YEARS[0] || t >= FOUR_DIGIT_YEARS[1]) plain = false
    const day = Math.floor(t / DAY_MS)
    if (day > latestDay) latestDay = day
  }
  if (latestDay === -Infinity) return 0
  const weekOf = new Map<number, string>()
  let latest: string | null = null
  for (let i = 0; i < at.length; i++) {
    const t = at[i]
    if (!Number.isFinite(t) || (plain && Math.floor(t / DAY_MS) < latestDay - 6)) continue
    const w = weekOfInstant(t)
    weekOf.set(i, w)
    if (latest === null || w > latest) latest = w
  }
  let workMs = 0
  for (const [i, w] of weekOf) if (w === latest) for (const ms of workOf[i]) workMs += ms
  return Math.round(workMs / 60_000)
}

/** Everything the strength overview shows, worked out in one walk over the sessions. */
export interface StrengthOverviewFigures {
  sessions: number
  /** `latestWeeklyVolume` of the sessions. */
  weeklyVolume: number
  /** `exerciseAggregates` with the overrides, and the sum of their sets. */
  aggregates: ExerciseAggregate[]
  totalSets: number
  /** `loadsCard` of the sessions (no set logs: the summaries carry the typed sets). */
  card: LoadsCard
  /** `muscleDistribution` with the overrides. */
  slices: DistributionItem[]
  /** `muscleTonnageSeries` with the overrides and no set logs. */
  tonnage: { groups: string[]; points: TonnagePoint[] }
  /** The 8 latest sessions by `startedAt`, latest first. */
  recent: StrengthEntryLike[]
  /** `sessionBars` of the sessions. */
  bars: Array<{ label: string; value: number }>
  /** Per normalised exercise name, the rounded work seconds of `exerciseHistory` (the table's trend). */
  trends: Map<string, number[]>
}

/**
 * The strength overview's figures: each the same as the function named on its
 * field gives for `entries`, with every session's work sets, sets and groups
 * worked out once instead of once per figure.
 */
export function strengthOverviewFigures<T extends StrengthEntryLike>(
  entries: readonly T[],
  overrides: ExerciseOverrides = {},
): StrengthOverviewFigures & { recent: T[] } {
  // Each exercise name is classified once: the same names come back in every session.
  const groups = new Map<string, string>()
  const groupOf = (name: unknown): string => {
    if (typeof name !== 'string') return muscleGroupOf(name, overrides)
    let g = groups.get(name)
    if (g === undefined) groups.set(name, (g = muscleGroupOf(name, overrides)))
    return g
  }

  // The sets each session had, in the order of the sessions.
  const setsOf = new Map<T, SessionSet[]>()
  const repsOf = new Map<T, number>()
  const cardSets: SessionSet[] = []
  let totalReps = 0
  let rpeSum = 0
  let rpeCount = 0
  for (const e of entries) {
    const sets = sessionSets(e, [])
    setsOf.set(e, sets)
    for (const s of sets) cardSets.push(s)
    const reps = listedReps(e.payload)
    repsOf.set(e, reps)
    totalReps += reps
    const f = payloadOf(e).feedback
    const rpe = isRecord(f) ? num(f.rpe) : null
    if (rpe !== null) {
      rpeSum += rpe
      rpeCount++
    }
  }
  let best: number | null = null
  for (const s of cardSets) {
    const b = estimateOneRm(s.weightKg, s.reps)
    if (b !== null && (best === null || b > best)) best = b
  }
  const card: LoadsCard = {
    tonnageQ: cardSets.length ? sumTonnage(cardSets) / 100 : null,
    best1rmKg: best === null ? null : Math.round(best),
    totalReps,
    avgRpe: rpeCount ? Math.round((rpeSum / rpeCount) * 10) / 10 : null,
    hasPlanLoads: cardSets.length > 0,
  }

  // The strength sessions' work steps: aggregates, distribution, weekly volume and each exercise's history.
  // Each session's steps are read once, for the two fields these figures take from `workSets` (the name
  // and the work time, in step order), and grouped by name as `groupByName` groups them.
  const byName = new Map<string, ExerciseAggregate>()
  const byGroup = new Map<string, number>()
  let total = 0
  const history = new Map<string, Array<{ day: string; workMs: number }>>()
  const strength = strengthEntries(entries) as unknown as Array<T & { payload: Record<string, unknown> }>
  const workOf: number[][] = []
  for (const entry of strength) {
    const named = new Map<string, NameGroup>()
    const work: number[] = []
    const events = entry.payload.events
    if (Array.isArray(events)) {
      for (const e of events) {
        if (!isRecord(e) || e.type !== 'step_started' || e.cause !== 'work') continue
        const name = e.exerciseName
        const workMs = num(e.durationMs) ?? 0
        work.push(workMs)
        const key = normalizeExerciseName(name)
        const g = named.get(key)
        if (g) {
          g.sets += 1
          g.workMs += workMs
        } else named.set(key, { name: name === null || name === undefined ? '' : String(name), sets: 1, workMs })
        const group = groupOf(name)
        byGroup.set(group, (byGroup.get(group) ?? 0) + workMs)
        total += workMs
      }
    }
    workOf.push(work)
    addToAggregates(byName, entry as never, named, overrides)
    const day = dayOf(entry.startedAt) ?? ''
    for (const [key, g] of named) {
      const h = history.get(key)
      if (h) h.push({ day, workMs: g.workMs })
      else history.set(key, [{ day, workMs: g.workMs }])
    }
  }
  const weeklyVolume = latestWeekWorkMin(strength, workOf)
  const aggregates = sortedAggregates(byName)
  const slices = [...byGroup.entries()]
    .map(([group, workMs]) => ({ group, workMs, pct: total > 0 ? (workMs / total) * 100 : 0 }))
    .sort((a, b) => b.workMs - a.workMs)
  const trends = new Map<string, number[]>()
  for (const [key, h] of history) {
    trends.set(key, h.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0)).map((p) => Math.round(p.workMs / 1000)))
  }

  // In time order: the bars, the tonnage by muscle group and the latest sessions.
  const sorted = byStartedAt(entries)
  const bars = sorted.map((e) => {
    const sets = setsOf.get(e) as SessionSet[]
    return { label: started(e).slice(0, 10), value: Math.round(sets.length ? sumTonnage(sets) : (repsOf.get(e) as number)) }
  })
  const isStrength = new Set<T>(strength)
  const seen = new Set<string>()
  const points: TonnagePoint[] = []
  for (const entry of sorted) {
    if (!isStrength.has(entry)) continue
    const totals = tonnageByGroup(setsOf.get(entry) as SessionSet[], groupOf, seen)
    if (!totals) continue
    const at = typeof entry.startedAt === 'string' ? entry.startedAt : null
    points.push({ entryId: entry.id, day: at ? at.slice(0, 10) : '', startedAt: at, totals })
  }
  const recent = sorted.slice(-8).reverse()

  return {
    sessions: entries.length,
    weeklyVolume,
    aggregates,
    totalSets: aggregates.reduce((a, x) => a + x.totalSets, 0),
    card,
    slices,
    tonnage: { groups: orderedGroups(seen), points },
    recent,
    bars,
    trends,
  }
}
