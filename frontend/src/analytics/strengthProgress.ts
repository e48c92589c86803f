// Strength sessions taken together: per-exercise aggregates and history,
// weekly volume, tonnage by muscle group and work time by muscle group.
import type { TrainingEntry } from '../training/types'
import { byStartedAt, dayOf, isRecord, isoWeek, num, records } from './documents'
import { MUSCLE_GROUPS, muscleGroupOf, normalizeExerciseName, type ExerciseOverrides } from './muscleMap'
import { forEachPlanSet, typedSessionSets } from './strengthLoad'
import { workSets, type WorkSet } from './strengthSession'

export interface ExerciseAggregate {
  exerciseName: string
  group: string
  sessions: number
  totalSets: number
  totalWorkMs: number
  lastPerformedIso: string | null
  typicalReps: number | null
  typicalPlannedSec: number | null
}

export interface ExerciseHistoryPoint {
  day: string
  workMs: number
  sets: number
  repsTarget: number | null
}

export interface WeeklyStrengthVolume {
  weekIso: string
  sessions: number
  workMin: number
  sets: number
}

export interface TonnagePoint {
  entryId: unknown
  day: string
  startedAt: string | null
  totals: Record<string, number>
}

export interface DistributionItem {
  group: string
  workMs: number
  pct: number
}

type Rec = Record<string, unknown>
export type StrengthEntryRecord = Pick<TrainingEntry, 'kind' | 'id' | 'startedAt' | 'payload'> | Partial<TrainingEntry>

/** The entries that count as strength sessions: a payload record and kind "strength" or none. */
export function strengthEntries(entries: unknown): Array<StrengthEntryRecord & { payload: Rec }> {
  if (!Array.isArray(entries)) return []
  return entries.filter(
    (e): e is StrengthEntryRecord & { payload: Rec } =>
      isRecord(e) && isRecord(e.payload) && (e.kind === 'strength' || e.kind === undefined || e.kind === null),
  )
}

const startedText = (e: StrengthEntryRecord): string | null => (typeof e.startedAt === 'string' ? e.startedAt : null)
const written = (name: unknown): string => (name === null || name === undefined ? '' : String(name))

export interface NameGroup {
  name: string
  sets: number
  workMs: number
}

/** The work sets by normalised exercise name, in order of first sight: the name as first written, sets and work. */
export function groupByName(sets: readonly WorkSet[]): Map<string, NameGroup> {
  const out = new Map<string, NameGroup>()
  for (const s of sets) {
    const key = normalizeExerciseName(s.exerciseName)
    const g = out.get(key)
    if (g) {
      g.sets += 1
      g.workMs += s.workMs
    } else out.set(key, { name: written(s.exerciseName), sets: 1, workMs: s.workMs })
  }
  return out
}

/** Adds one strength session (its work sets grouped by name, `groupByName`) to the aggregates by normalised name. */
export function addToAggregates(
  byName: Map<string, ExerciseAggregate>,
  entry: StrengthEntryRecord & { payload: Rec },
  groups: ReadonlyMap<string, NameGroup>,
  overrides: ExerciseOverrides = {},
): void {
  const plan = new Map<string, Rec>()
  for (const item of records(entry.payload.exercises)) plan.set(normalizeExerciseName(item.name), item)
  const started = startedText(entry)
  for (const [key, g] of groups) {
    let agg = byName.get(key)
    if (!agg) {
      agg = {
        exerciseName: g.name, group: muscleGroupOf(g.name, overrides), sessions: 0, totalSets: 0, totalWorkMs: 0,
        lastPerformedIso: null, typicalReps: null, typicalPlannedSec: null,
      }
      byName.set(key, agg)
    }
    agg.sessions += 1
    agg.totalSets += g.sets
    agg.totalWorkMs += g.workMs
    if (!agg.lastPerformedIso || (started != null && started > agg.lastPerformedIso)) {
      agg.lastPerformedIso = started
      agg.exerciseName = g.name
    }
    const item = plan.get(key)
    if (item) {
      const reps = num(item.reps)
      if (reps != null) agg.typicalReps = reps
      const planned = num(item.plannedSeconds)
      if (planned != null) agg.typicalPlannedSec = planned
    }
  }
}

/** The aggregates most sessions first, ties by name in locale order. */
export function sortedAggregates(byName: ReadonlyMap<string, ExerciseAggregate>): ExerciseAggregate[] {
  return [...byName.values()].sort((a, b) => b.sessions - a.sessions || a.exerciseName.localeCompare(b.exerciseName))
}

export function exerciseAggregates(entries: unknown, overrides: ExerciseOverrides = {}): ExerciseAggregate[] {
  const byName = new Map<string, ExerciseAggregate>()
  for (const entry of strengthEntries(entries)) addToAggregates(byName, entry, groupByName(workSets(entry.payload)), overrides)
  return sortedAggregates(byName)
}

export function exerciseHistory(entries: unknown, exerciseName: unknown): ExerciseHistoryPoint[] {
  const target = normalizeExerciseName(exerciseName)
  const out: ExerciseHistoryPoint[] = []
  for (const entry of strengthEntries(entries)) {
    const g = groupByName(workSets(entry.payload)).get(target)
    if (!g) continue
    const item = records(entry.payload.exercises).find((x) => normalizeExerciseName(x.name) === target)
    out.push({ day: dayOf(entry.startedAt) ?? '', workMs: g.workMs, sets: g.sets, repsTarget: item ? num(item.reps) : null })
  }
  return out.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}

export function weeklyStrengthVolume(entries: unknown): WeeklyStrengthVolume[] {
  const weeks = new Map<string, { sessions: number; workMs: number; sets: number }>()
  for (const entry of strengthEntries(entries)) {
    const t = typeof entry.startedAt === 'string' ? Date.parse(entry.startedAt) : NaN
    if (!Number.isFinite(t)) continue
    const week = isoWeek(new Date(t).toISOString().slice(0, 10))
    const sets = workSets(entry.payload)
    const w = weeks.get(week) ?? { sessions: 0, workMs: 0, sets: 0 }
    w.sessions += 1
    for (const s of sets) w.workMs += s.workMs
    w.sets += sets.length
    weeks.set(week, w)
  }
  return [...weeks.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([weekIso, w]) => ({ weekIso, sessions: w.sessions, workMin: Math.round(w.workMs / 60_000), sets: w.sets }))
}

/** Groups in the fixed order, then any other id that occurred, in order of first sight. */
export function orderedGroups(seen: ReadonlySet<string>): string[] {
  const known = MUSCLE_GROUPS.filter((g) => seen.has(g)) as string[]
  return [...known, ...[...seen].filter((g) => !known.includes(g))]
}

/** One session's tonnage by muscle group (sets with a positive weight and reps), each group added to `seen`; null when no set counts. */
export function tonnageByGroup(
  sets: Iterable<{ weightKg?: unknown; reps?: unknown; exerciseName?: unknown }>,
  groupOf: (name: unknown) => string,
  seen: Set<string>,
): Record<string, number> | null {
  const totals: Record<string, number> = {}
  let any = false
  for (const s of sets) {
    const w = num(s.weightKg)
    const r = num(s.reps)
    if (w == null || r == null || !(w > 0) || !(r > 0)) continue
    const group = groupOf(s.exerciseName)
    totals[group] = (totals[group] ?? 0) + w * r
    seen.add(group)
    any = true
  }
  return any ? totals : null
}

/** `tonnageByGroup` of the plan's sets (`planSets`), without making them. */
function planTonnageByGroup(payload: unknown, groupOf: (name: unknown) => string, seen: Set<string>): Record<string, number> | null {
  const totals: Record<string, number> = {}
  let any = false
  forEachPlanSet(payload, (name, weightKg, reps) => {
    const w = num(weightKg)
    const r = num(reps)
    if (w == null || r == null || !(w > 0) || !(r > 0)) return
    const group = groupOf(name)
    totals[group] = (totals[group] ?? 0) + w * r
    seen.add(group)
    any = true
  })
  return any ? totals : null
}

export function muscleTonnageSeries(
  entries: unknown,
  logsBySession: Record<string, unknown> = {},
  overrides: ExerciseOverrides = {},
): { groups: string[]; points: TonnagePoint[] } {
  const seen = new Set<string>()
  const points: TonnagePoint[] = []
  // Each exercise name is classified once: the same names come back in every session.
  const groupByName = new Map<unknown, string>()
  const groupOf = (name: unknown) => {
    let g = groupByName.get(name)
    if (g === undefined) groupByName.set(name, (g = muscleGroupOf(name, overrides)))
    return g
  }
  const logsOf = (id: unknown) =>
    typeof id === 'string' && isRecord(logsBySession) && Object.prototype.hasOwnProperty.call(logsBySession, id)
      ? logsBySession[id]
      : []
  for (const entry of byStartedAt(strengthEntries(entries))) {
    const typed = typedSessionSets(entry, logsOf(entry.id))
    const totals = typed ? tonnageByGroup(typed, groupOf, seen) : planTonnageByGroup(entry.payload, groupOf, seen)
    if (!totals) continue
    const started = startedText(entry)
    points.push({ entryId: entry.id, day: started ? started.slice(0, 10) : '', startedAt: started, totals })
  }
  return { groups: orderedGroups(seen), points }
}

export function muscleDistribution(entries: unknown, overrides: ExerciseOverrides = {}): DistributionItem[] {
  const byGroup = new Map<string, number>()
  let total = 0
  for (const entry of strengthEntries(entries)) {
    for (const s of workSets(entry.payload)) {
      const group = muscleGroupOf(s.exerciseName, overrides)
      byGroup.set(group, (byGroup.get(group) ?? 0) + s.workMs)
      total += s.workMs
    }
  }
  return [...byGroup.entries()]
    .map(([group, workMs]) => ({ group, workMs, pct: total > 0 ? (workMs / total) * 100 : 0 }))
    .sort((a, b) => b.workMs - a.workMs)
}
