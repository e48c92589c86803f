// Rules of the digital twin view that need no component: plan keys, the
// signed percentages of the controls, the reference 1RM, the proposal's week
// table and the edit of one week's load, and the two strongest exercises.
import type { PlanItem } from '../../plans/planModel'
import {
  toleratedLoad,
  type DataConfidence,
  type ProgressionProposal,
  type ProjectedWeek,
  type TwinProjection,
  type TwinState,
} from '../../analytics/twin'

export const HORIZON_CHOICES = Object.freeze([2, 4, 6, 8, 10, 12])
export const BACKTEST_CHOICES = Object.freeze([30, 60, 90])

/** Confidence shown while there is no state. */
export const NO_CONFIDENCE: Readonly<DataConfidence> = Object.freeze({
  level: 'low',
  days: 0,
  sessions: 0,
  density: 0,
  gapDays: 0,
  loggedLoadPct: 0,
  reasons: Object.freeze(['short_history']) as unknown as DataConfidence['reasons'],
})

/** "<kind>:<section>:<id>", the id being "active" for the active plan. */
export function planKey(item: Pick<PlanItem, 'kind' | 'descriptor'>): string {
  return `${item.kind}:${item.descriptor.section}:${item.descriptor.id ?? 'active'}`
}

/** "+" for values ≥ 0, then the rounded percent; a negative value keeps its minus sign. */
export function signedPercent(v: number): string {
  const pct = Math.round(v * 100)
  return `${v >= 0 ? '+' : ''}${Object.is(pct, -0) ? 0 : pct}%`
}

/** The record of the largest 1RM (ties by exercise name ascending), or null. */
export function referenceOneRm(state: TwinState | null): { exerciseName: string; oneRm: number } | null {
  let best: { exerciseName: string; oneRm: number } | null = null
  for (const r of Object.values(state?.oneRm ?? {})) {
    if (!best || r.oneRm > best.oneRm || (r.oneRm === best.oneRm && r.exerciseName < best.exerciseName)) best = r
  }
  return best ? { exerciseName: best.exerciseName, oneRm: best.oneRm } : null
}

export interface WeekRow {
  index: number
  scale: number
  deload: boolean
  load: number | null
  acwr: number | null
  isNew: boolean
  change: number
}

/** One row per proposal week: its scale, projected load and ACWR, and the change against the load already tolerated. */
export function weekTableRows(
  proposal: ProgressionProposal | null,
  weeklyScale: readonly number[] | null,
  projectedWeeks: readonly ProjectedWeek[],
  toleratedSeed: readonly number[],
): WeekRow[] {
  if (!proposal) return []
  const history = [...toleratedSeed].reverse()
  const byIndex = new Map(projectedWeeks.map((w) => [w.index, w]))
  return proposal.weeks.map((w, k) => {
    const edited = weeklyScale?.[k]
    const scale = typeof edited === 'number' && Number.isFinite(edited) ? edited : w.scale
    const projected = byIndex.get(w.index)
    const load = projected && Number.isFinite(projected.load) ? projected.load : null
    const acwr = projected && typeof projected.acwrEnd === 'number' ? projected.acwrEnd : null
    const T = toleratedLoad(history)
    const isNew = !(T != null && T > 0) || (load != null && load > T)
    const change = T != null && T > 0 && load != null ? (load - T) / T : 0
    if (load != null) history.push(load)
    return { index: w.index, scale, deload: w.deload, load, acwr, isNew, change }
  })
}

/**
 * The weekly scales after the coach typed `entered` as the load of the row at
 * `position`: that week and every later one scaled by entered / row load.
 * Null when the entry is ignored (no load above 0, or not a number above 0).
 */
export function editedWeeklyScale(rows: readonly WeekRow[], position: number, entered: unknown): number[] | null {
  const row = rows[position]
  const value = typeof entered === 'number' ? entered : typeof entered === 'string' && entered.trim() !== '' ? Number(entered) : NaN
  if (!row || row.load == null || !(row.load > 0) || !Number.isFinite(value) || !(value > 0)) return null
  const f = value / row.load
  return rows.map((r, k) => (k >= position ? r.scale * f : r.scale))
}

/** The two exercises with the highest 1RM on the scenario's first day (ties by normalised name). */
export function strongestExercises(projection: TwinProjection, n = 2): string[] {
  const first = projection.strength.oneRm[0]
  if (!first) return []
  return Object.entries(first.byExercise)
    .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .slice(0, n)
    .map(([name]) => name)
}

/** Values of a series aligned on the axis days; a missing day is a gap, values at 1 decimal. */
export function alignOn(days: readonly string[], points: ReadonlyArray<{ day: string }>, value: (p: any) => number | null | undefined): Array<number | null> {
  const byDay = new Map<string, number>()
  for (const p of points) {
    const v = value(p)
    if (typeof v === 'number' && Number.isFinite(v)) byDay.set(p.day, v)
  }
  return days.map((d) => {
    const v = byDay.get(d)
    return v == null ? null : Math.round(v * 10) / 10
  })
}

/** The number typed into a "times per week" field: 0 when none, held within 0..7. */
export function perWeekInput(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v)
  if (!Number.isFinite(n)) return 0
  return Math.min(7, Math.max(0, n))
}
