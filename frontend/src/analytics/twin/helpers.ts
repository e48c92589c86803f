// Small helpers of the twin's modules (not part of its public face).
import { isRecord, numOrText, records } from '../documents'
import type { SetLog } from '../strengthLoad'
import type { SimulatedSession } from './model'

type Rec = Record<string, unknown>

/** Muscle-group pairs whose drift apart is flagged, in the order they are checked. */
export const IMBALANCE_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ['petto', 'schiena'],
  ['bicipiti', 'tricipiti'],
  ['gambe', 'core'],
]

export const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** UTC weekday (0 = Sunday) of a day number counted from 1970-01-01, a Thursday. */
export const weekdayOfNumber = (n: number) => (((n + 4) % 7) + 7) % 7

export const dayText = (e: { startedAt?: unknown }) => (typeof e.startedAt === 'string' ? e.startedAt : '')

export function logsFor(logsByEntryId: Record<string, SetLog[]> | null | undefined, id: unknown): SetLog[] {
  if (!logsByEntryId || typeof id !== 'string') return []
  const v = logsByEntryId[id]
  return Array.isArray(v) ? v : []
}

export const hasDurationField = (p: Rec) =>
  finite(p.workoutElapsedSec) ||
  finite(p.activeDurationMs) ||
  finite(p.durationMs) ||
  finite(p.elapsedSec) ||
  Array.isArray(p.secondsPerStep) ||
  Array.isArray(p.actualSeconds)

/** A strength payload with a duration: when it has none, Σ sets × (work + rest) of its exercises. */
export function withDuration(payload: unknown): Rec {
  const p = isRecord(payload) ? payload : {}
  if (hasDurationField(p)) return p
  let sec = 0
  for (const ex of records(p.exercises)) {
    const sets = numOrText(ex.sets) ?? 1
    sec += sets * ((numOrText(ex.workTime) ?? 0) + (numOrText(ex.restSec) ?? 0))
  }
  return { ...p, workoutElapsedSec: sec }
}

export function sortSessions(sessions: SimulatedSession[]): SimulatedSession[] {
  // Array.prototype.sort is stable: sessions of one day keep their creation order.
  return sessions.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}
