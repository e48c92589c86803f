// How far an athlete's history can be trusted: its length, density, the days
// since the last session and the share of logged loads.
import type { TrainingEntry } from '../../training/types'
import { dayKey, dayNumber, isRecord, num, records } from '../documents'
import { normalizeExerciseName } from '../muscleMap'
import { sessionSets, type SetLog } from '../strengthLoad'
import { CONFIDENCE, type ConfidenceLevel, type ConfidenceReason, type DataConfidence } from './model'
import { finite, logsFor } from './helpers'

/** Share of logged strength exercise occurrences that carry a load (1 when none can). */
export function loggedLoadShare(history: readonly TrainingEntry[], logsByEntryId: Record<string, SetLog[]> = {}): number {
  const counts = new Map<string, { seen: number; loaded: number }>()
  for (const e of history) {
    if (e.kind !== 'strength') continue
    const p = isRecord(e.payload) ? e.payload : {}
    const loadedNames = new Set<string>()
    for (const s of sessionSets(e, logsFor(logsByEntryId, e.id))) {
      const w = num(s.weightKg)
      if (w != null && w > 0) loadedNames.add(normalizeExerciseName(s.exerciseName))
    }
    for (const ex of records(p.exercises)) {
      if (typeof ex.name !== 'string' || ex.name === '') continue
      const key = normalizeExerciseName(ex.name)
      let c = counts.get(key)
      if (!c) counts.set(key, (c = { seen: 0, loaded: 0 }))
      c.seen += 1
      if (loadedNames.has(key)) c.loaded += 1
    }
  }
  let seen = 0
  let loaded = 0
  for (const c of counts.values()) {
    if (c.loaded === 0) continue
    seen += c.seen
    loaded += c.loaded
  }
  return seen === 0 ? 1 : loaded / seen
}

/** How far the history can be trusted; `history` holds the dated entries in time order. */
export function dataConfidence(
  history: readonly TrainingEntry[],
  todayIso: string,
  logsByEntryId: Record<string, SetLog[]> = {},
): DataConfidence {
  const dayNums = history.map((e) => dayNumber(dayKey(e) ?? '')).filter(finite)
  let days = 0
  let gapDays = 999
  if (dayNums.length > 0) {
    const first = Math.min(...dayNums)
    const last = Math.max(...dayNums)
    days = Math.round(last - first) + 1
    const t = dayNumber(todayIso)
    gapDays = t == null ? 999 : Math.round(t - last)
  }
  const sessions = history.length
  const loggedLoadPct = loggedLoadShare(history, logsByEntryId)
  const density = days === 0 ? 0 : sessions / (days / 7)
  const reasons: ConfidenceReason[] = []
  if (days < CONFIDENCE.lowMaxDays) reasons.push('short_history')
  if (density < CONFIDENCE.lowMaxPerWeek) reasons.push('sparse')
  if (gapDays >= CONFIDENCE.lowMinGapDays) reasons.push('stale')
  if (loggedLoadPct < CONFIDENCE.highMinLoggedPct) reasons.push('no_loads')
  let level: ConfidenceLevel
  if (reasons.includes('short_history') || reasons.includes('sparse') || reasons.includes('stale')) level = 'low'
  else if (
    days >= CONFIDENCE.highMinDays &&
    density >= CONFIDENCE.highMinPerWeek &&
    gapDays <= CONFIDENCE.highMaxGapDays &&
    loggedLoadPct >= CONFIDENCE.highMinLoggedPct
  )
    level = 'high'
  else level = 'medium'
  return { level, days, sessions, density, gapDays, loggedLoadPct, reasons }
}
