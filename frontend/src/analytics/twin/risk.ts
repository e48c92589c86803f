// Tolerated load and the risk flags of each projected week.
import { addDays, dayNumber, isRecord, list, num } from '../documents'
import type { DailyLoad } from '../pmc'
import { type ProjectedWeek, RISK_THRESHOLDS, type RiskFlag, type RiskLevel, type RiskWeek, type TwinProjection, type TwinState } from './model'
import { finite, IMBALANCE_PAIRS } from './helpers'

/** The loads of the last n weeks before and including today, most recent first. */
export function recentWeeklyLoads(state: TwinState, n: number): number[] {
  const today = typeof state?.todayIso === 'string' ? dayNumber(state.todayIso) : null
  const daily = list(state?.daily) as DailyLoad[]
  if (today == null || daily.length === 0) return []
  const out: number[] = new Array(Math.max(0, n)).fill(0)
  // Days compare as texts: only those of the n weeks are read as numbers.
  const from = addDays(state.todayIso, -7 * Math.max(0, n))
  for (const d of daily) {
    if (!isRecord(d) || typeof d.day !== 'string' || d.day <= from || d.day > state.todayIso) continue
    const dn = dayNumber(d.day)
    if (dn == null || dn > today) continue
    const s = Math.ceil((today - dn + 1) / 7)
    if (s >= 1 && s <= n) out[s - 1] += num(d.load) ?? 0
  }
  return out
}

/** The largest of the last four weekly loads (oldest first) not hidden behind a break. */
export function toleratedLoad(weeklyLoads: readonly unknown[]): number | null {
  const loads = list(weeklyLoads)
    .slice(-RISK_THRESHOLDS.toleratedWeeks)
    .map((x) => num(x) ?? 0)
  if (loads.length === 0) return null
  const M = Math.max(...loads)
  if (!(M > 0)) return null
  let best = 0
  for (let i = loads.length - 1; i >= 0; i--) {
    if (loads[i] < RISK_THRESHOLDS.interruptionRatio * M) break
    best = Math.max(best, loads[i])
  }
  return best > 0 ? best : null
}

const fixed = (v: unknown, digits: number) => (finite(v) ? v.toFixed(digits) : '–')
const whole = (v: unknown) => (finite(v) ? String(Math.round(v)) : '–')

/** A flag for each muscle pair drifting further apart than usual this week. */
function imbalanceFlags(totals: Record<string, number>, usual: Record<string, number>): RiskFlag[] {
  const out: RiskFlag[] = []
  for (const [x, y] of IMBALANCE_PAIRS) {
    const tx = num(totals[x]) ?? 0
    const ty = num(totals[y]) ?? 0
    if (!(tx > 0) || !(ty > 0)) continue
    const hi = tx >= ty ? x : y
    const lo = hi === x ? y : x
    const ratio = Math.max(tx, ty) / Math.min(tx, ty)
    if (!(ratio > RISK_THRESHOLDS.imbalanceRatio)) continue
    const uh = num(usual[hi]) ?? 0
    const ul = num(usual[lo]) ?? 0
    if (uh > 0 && ul > 0 && uh / ul >= ratio) continue
    out.push({ code: 'muscle_imbalance', severity: 'watch', messageKey: 'twin.risk.muscleImbalance', values: { a: hi, b: lo, ratio: fixed(ratio, 1) } })
  }
  return out
}

/** The risk flags of each projected week. */
export function assessRisk(projection: TwinProjection, state: TwinState): RiskWeek[] {
  const weeks = list(projection?.weeks) as ProjectedWeek[]
  const currentCtl = num(state?.current?.ctl) ?? 0
  const history = recentWeeklyLoads(state, RISK_THRESHOLDS.toleratedWeeks).reverse()
  const volume = new Map((list(projection?.strength?.volumeByGroup) as TwinProjection['strength']['volumeByGroup']).map((v) => [v.weekIndex, v.totals]))
  const usual = state?.cadence?.tonnageByGroupPerWeek ?? {}
  let lowWeeks = 0
  const out: RiskWeek[] = []
  for (const w of weeks) {
    const flags: RiskFlag[] = []
    const load = num(w.load) ?? 0
    const t = toleratedLoad(history)
    const isNew = !(t != null && t > 0) || load > t
    const acwr = finite(w.acwrEnd) ? w.acwrEnd : null
    if (isNew && acwr != null && acwr > RISK_THRESHOLDS.acwrHigh) {
      flags.push({ code: 'acwr_high', severity: 'alert', messageKey: 'twin.risk.acwrHigh', values: { acwr: fixed(acwr, 2) } })
    }
    lowWeeks = acwr != null && acwr < RISK_THRESHOLDS.acwrLow ? lowWeeks + 1 : 0
    if (lowWeeks >= RISK_THRESHOLDS.acwrLowWeeks) {
      flags.push({ code: 'acwr_low', severity: 'watch', messageKey: 'twin.risk.acwrLow', values: { acwr: fixed(acwr, 2), weeks: String(lowWeeks) } })
    }
    if (isNew && t != null && t > 0) {
      const rise = (load - t) / t
      if (rise > RISK_THRESHOLDS.weeklyRampPct) {
        flags.push({ code: 'weekly_spike', severity: rise > 0.3 ? 'alert' : 'watch', messageKey: 'twin.risk.weeklySpike', values: { pct: whole(rise * 100) } })
      }
    }
    if (w.monotony > RISK_THRESHOLDS.monotony) {
      flags.push({ code: 'monotony', severity: 'watch', messageKey: 'twin.risk.monotony', values: { monotony: fixed(w.monotony, 1) } })
    }
    const base = finite(w.ctlEnd) && w.ctlEnd > 0 ? w.ctlEnd : currentCtl > 0 ? currentCtl : null
    if (base != null && w.strain > 7 * RISK_THRESHOLDS.strainRatio * base) {
      flags.push({ code: 'strain', severity: 'watch', messageKey: 'twin.risk.strain', values: { strain: whole(w.strain) } })
    }
    if (w.hardSessions >= RISK_THRESHOLDS.hardSessionsPerWeek) {
      flags.push({ code: 'density_hard', severity: 'watch', messageKey: 'twin.risk.hardDensity', values: { n: String(w.hardSessions) } })
    }
    const totals = volume.get(w.index)
    if (totals && Object.values(totals).some((v) => v > 0)) {
      flags.push(...imbalanceFlags(totals, usual))
    }
    const level: RiskLevel = flags.some((f) => f.severity === 'alert') ? 'alert' : flags.length > 0 ? 'watch' : 'ok'
    out.push({ week: w.index, startDay: w.startDay, endDay: w.endDay, level, flags })
    history.push(load)
  }
  return out
}
