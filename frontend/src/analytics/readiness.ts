// Readiness of the athlete today: the HRV verdict when the baseline can speak,
// else the form (TSB) of the combined chart for athletes who also lift, else
// that of the cardio chart. Pure functions over the `hrv` section and charts.
import { isRecord, list, num } from './documents'
import { hrvBaseline, hrvVerdict, readinessLevelLabels, type ReadinessLevel } from './hrv'
import type { PmcPoint } from './pmc'

export type ReadinessMethod = 'hrv' | 'tsb_strength' | 'tsb_cardio'

/** How the written reports describe each method. */
export const readinessMethodLabels: Readonly<Record<ReadinessMethod, string>> = Object.freeze({
  hrv: 'HRV (baseline RMSSD)',
  tsb_strength: 'carico/forma TSB (cardio + forza, HRV non disponibile)',
  tsb_cardio: 'carico/forma TSB (solo cardio, senza HRV né forza)',
})

export interface TsbVerdict {
  level: 'green' | 'amber' | 'red' | 'unknown'
  label: string
  tsb: number | null
}

/** Green from TSB −10, amber from −20, red below; unknown without a number. */
export function tsbVerdict(tsb: unknown): TsbVerdict {
  const t = num(tsb)
  if (t == null) return { level: 'unknown', label: readinessLevelLabels.unknown, tsb: null }
  const level = t >= -10 ? 'green' : t >= -20 ? 'amber' : 'red'
  return { level, label: readinessLevelLabels[level], tsb: t }
}

/** The TSB of the last chart point not after today (any point when today is empty); null when none. */
export function latestTsb(points: unknown, today?: string | null): number | null {
  let out: number | null = null
  for (const p of list(points)) {
    if (!isRecord(p)) continue
    const tsb = num(p.tsb)
    if (tsb == null) continue
    if (today && !(typeof p.day === 'string' && p.day <= today)) continue
    out = tsb
  }
  return out
}

export interface Readiness {
  method: ReadinessMethod
  level: ReadinessLevel
  label: string
  hrvZ: number | null
  tsb: number | null
}

export interface ReadinessInput {
  hrv: unknown
  pmcCardio: readonly PmcPoint[] | null | undefined
  pmcCombined: readonly PmcPoint[] | null | undefined
  hasStrength: boolean
  todayIso: string
}

export function readinessOf({ hrv, pmcCardio, pmcCombined, hasStrength, todayIso }: ReadinessInput): Readiness {
  return readinessOfForm({
    hrv, hasStrength, todayIso,
    cardioTsb: () => latestTsb(pmcCardio, todayIso),
    combinedTsb: () => latestTsb(pmcCombined, todayIso),
  })
}

/** What the readiness reads of the charts: today's form of each, asked for only when the HRV does not decide. */
export interface ReadinessFormInput {
  hrv: unknown
  cardioTsb: () => number | null
  combinedTsb: () => number | null
  hasStrength: boolean
  todayIso: string
}

export function readinessOfForm({ hrv, cardioTsb, combinedTsb, hasStrength, todayIso }: ReadinessFormInput): Readiness {
  if (Array.isArray(hrv) && hrv.length > 0) {
    const b = hrvBaseline(hrv, todayIso)
    if (b.state === 'ready' && b.hrvZ != null && Number.isFinite(b.hrvZ)) {
      const v = hrvVerdict(b.hrvZ, b.state)
      return { method: 'hrv', level: v.level, label: v.label, hrvZ: b.hrvZ, tsb: null }
    }
  }
  if (hasStrength) {
    const v = tsbVerdict(combinedTsb())
    if (v.level !== 'unknown') return { method: 'tsb_strength', level: v.level, label: v.label, hrvZ: null, tsb: v.tsb }
  }
  const v = tsbVerdict(cardioTsb())
  return { method: 'tsb_cardio', level: v.level, label: v.label, hrvZ: null, tsb: v.tsb }
}
