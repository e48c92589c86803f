// One strength session from its step events: the performed work sets, the
// session summary and the timeline of prep, work and rest steps.
import { isRecord, num, records } from './documents'

export interface WorkSet {
  blockName: unknown
  exerciseName: unknown
  round: unknown
  set: unknown
  workMs: number
  restMs: number
  plannedSec: number | null
}

export interface StrengthSessionSummary {
  activeDurationMs: number | null
  pausedMs: number
  workMs: number
  restMs: number
  prepMs: number
  densityWorkRest: number | null
  plannedWorkSec: number
  actualWorkSec: number
  adherence: number | null
  exercises: number
  sets: number
  steps: number
  rounds: number
  completedSteps: number | null
  plannedSteps: number | null
  completionRate: number | null
  status: string | null
}

export interface TimelineSegment {
  kind: 'prep' | 'work' | 'rest'
  exerciseName: unknown
  round: unknown
  set: unknown
  ms: number
  startOffsetMs: number
}

type Rec = Record<string, unknown>

const stepsOf = (payload: unknown): Rec[] =>
  (isRecord(payload) ? records(payload.events) : []).filter((e) => e.type === 'step_started')

const stepKey = (e: Rec) => `${e.blockName}::${e.exerciseName}::${e.round}::${e.set}`
const durationOf = (e: Rec) => num(e.durationMs) ?? 0

/** The work steps in order, each with the rest of the same set and the planned seconds of its exercise. */
export function workSets(payload: unknown): WorkSet[] {
  const planned = new Map<string, number | null>()
  for (const item of isRecord(payload) ? records(payload.exercises) : []) {
    if (typeof item.name !== 'string' || item.name === '') continue
    planned.set(`${item.blockName}::${item.name}`, num(item.plannedSeconds))
  }
  const steps = stepsOf(payload)
  const rests = new Map<string, number>()
  for (const e of steps) if (e.cause === 'rest') rests.set(stepKey(e), durationOf(e))
  const out: WorkSet[] = []
  for (const e of steps) {
    if (e.cause !== 'work') continue
    out.push({
      blockName: e.blockName,
      exerciseName: e.exerciseName,
      round: e.round,
      set: e.set,
      workMs: durationOf(e),
      restMs: rests.get(stepKey(e)) ?? 0,
      plannedSec: planned.get(`${e.blockName}::${e.exerciseName}`) ?? null,
    })
  }
  return out
}

export function strengthSessionSummary(payload: unknown): StrengthSessionSummary {
  const p: Rec = isRecord(payload) ? payload : {}
  const sets = workSets(p)
  let workMs = 0
  let restMs = 0
  let plannedWorkSec = 0
  let rounds = 0
  const names = new Set<unknown>()
  for (const s of sets) {
    workMs += s.workMs
    restMs += s.restMs
    if (s.plannedSec != null) plannedWorkSec += s.plannedSec
    const r = num(s.round)
    if (r != null && r > rounds) rounds = r
    names.add(s.exerciseName)
  }
  let prepMs = 0
  for (const e of stepsOf(p)) if (e.cause === 'prep') prepMs += durationOf(e)
  const completedSteps = num(p.completedSteps)
  const plannedSteps = num(p.plannedSteps)
  return {
    activeDurationMs: num(p.activeDurationMs),
    pausedMs: num(p.totalPausedMs) ?? 0,
    workMs,
    restMs,
    prepMs,
    densityWorkRest: restMs > 0 ? workMs / restMs : null,
    plannedWorkSec,
    actualWorkSec: Math.round(workMs / 1000),
    adherence: plannedWorkSec > 0 ? workMs / 1000 / plannedWorkSec : null,
    exercises: names.size,
    sets: sets.length,
    steps: sets.length,
    rounds,
    completedSteps,
    plannedSteps,
    completionRate: plannedSteps != null && plannedSteps > 0 && completedSteps != null ? completedSteps / plannedSteps : null,
    status: typeof p.status === 'string' ? p.status : null,
  }
}

/** The prep, work and rest steps in order, each with its start offset. */
export function strengthTimeline(payload: unknown): TimelineSegment[] {
  const out: TimelineSegment[] = []
  let offset = 0
  for (const e of stepsOf(payload)) {
    if (e.cause !== 'prep' && e.cause !== 'work' && e.cause !== 'rest') continue
    const ms = durationOf(e)
    out.push({ kind: e.cause, exerciseName: e.exerciseName, round: e.round, set: e.set, ms, startOffsetMs: offset })
    offset += ms
  }
  return out
}
