// The twin's backtest: the model re-run from a past day on the history up to
// that day alone, its fitness (CTL) forecast compared day by day with the
// chart of what the athlete then did.
import type { TrainingEntry } from '../../db/entries'
import { addDays, dayKey, dayNumber, isRecord, list, num } from '../../analytics/documents'
import type { ExerciseOverrides } from '../../analytics/muscleMap'
import { buildPmc, dailyLoads } from '../../analytics/pmc'
import type { SetLog } from '../../analytics/strengthLoad'
import type { LoadSettingsInput } from '../../analytics/trainingLoad'
import { buildTwinState, DEFAULT_LEVERS, projectForm, simulateScenario } from '../../analytics/twin'

export interface BacktestPoint {
  day: string
  predictedCtl: number
  actualCtl: number
}

export interface BacktestResult {
  asOfDay: string | null
  horizonDays: number
  points: BacktestPoint[]
  ctlMae: number | null
  ctlBias: number | null
  ok: boolean
}

export interface BacktestOptions {
  asOfDay?: string | null
  horizonDays?: number
  logsByEntryId?: Record<string, SetLog[]>
  overrides?: ExerciseOverrides
}

/** Days of history the past must span before the as-of day. */
export const BACKTEST_MIN_HISTORY_DAYS = 28
/** How far past the latest session the as-of day may lie. */
export const BACKTEST_MAX_LEAD_DAYS = 14

export function unavailableBacktest(asOfDay: string | null, horizonDays: number): BacktestResult {
  return { asOfDay, horizonDays, points: [], ctlMae: null, ctlBias: null, ok: false }
}

/** How far the twin started on `asOfDay` would have missed the athlete's CTL over the following days. */
export function backtestTwin(entries: readonly TrainingEntry[], loadSettings: LoadSettingsInput, options: BacktestOptions = {}): BacktestResult {
  const horizonDays = Math.max(1, Math.round(num(options.horizonDays) ?? 30))
  const asOfDay = typeof options.asOfDay === 'string' ? options.asOfDay : null
  const kept = (list(entries) as TrainingEntry[]).filter((e) => isRecord(e) && dayKey(e) != null)
  const asOf = asOfDay == null ? null : dayNumber(asOfDay)
  if (asOfDay == null || asOf == null || kept.length === 0) return unavailableBacktest(asOfDay, horizonDays)

  const days = kept.map((e) => dayNumber(dayKey(e)!)).filter((n): n is number => n != null)
  const past = kept.filter((e) => {
    const n = dayNumber(dayKey(e)!)
    return n != null && n <= asOf
  })
  if (past.length === 0) return unavailableBacktest(asOfDay, horizonDays)
  const first = Math.min(...past.map((e) => dayNumber(dayKey(e)!)!))
  if (asOf - first < BACKTEST_MIN_HISTORY_DAYS) return unavailableBacktest(asOfDay, horizonDays)
  const latest = Math.max(...days)
  if (asOf - latest > BACKTEST_MAX_LEAD_DAYS) return unavailableBacktest(asOfDay, horizonDays)

  const state = buildTwinState(past, loadSettings, asOfDay, options.logsByEntryId ?? {}, options.overrides ?? {})
  const weeks = Math.max(2, Math.min(12, Math.ceil(horizonDays / 7) + 1))
  const predicted = new Map<string, number>()
  for (const p of projectForm(state, simulateScenario(state, DEFAULT_LEVERS, weeks), weeks).form) {
    if (p.future) predicted.set(p.day, p.ctl)
  }
  const actual = new Map<string, number>()
  for (const p of buildPmc(dailyLoads(kept, loadSettings), addDays(asOfDay, horizonDays))) actual.set(p.day, p.ctl)

  const points: BacktestPoint[] = []
  for (let n = 1; n <= horizonDays; n++) {
    const day = addDays(asOfDay, n)
    const p = predicted.get(day)
    const a = actual.get(day)
    if (p != null && Number.isFinite(p) && a != null && Number.isFinite(a)) points.push({ day, predictedCtl: p, actualCtl: a })
  }
  if (points.length === 0) return unavailableBacktest(asOfDay, horizonDays)
  const ctlMae = points.reduce((s, p) => s + Math.abs(p.predictedCtl - p.actualCtl), 0) / points.length
  const ctlBias = points.reduce((s, p) => s + (p.predictedCtl - p.actualCtl), 0) / points.length
  return { asOfDay, horizonDays, points, ctlMae, ctlBias, ok: true }
}
