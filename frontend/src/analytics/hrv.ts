// Heart-rate variability: the standard measures of a series of RR intervals,
// the seven-day RMSSD baseline before today with today's z-score, the HRV
// verdict, the variability of ln RMSSD and the day series of the `hrv`
// section. Pure functions; unusable items are left out.
import { parseIsoDate } from '../format/dates'
import { addDays, hrvList, mean, type HrvDay } from './documents'

export interface RrMeasures {
  meanRR: number
  meanHr: number
  rmssd: number
  sdnn: number
  pnn50: number
  lnRmssd: number | null
}

export const BASELINE_DAYS = 7
export const READY_MEASUREMENTS = 7
export const LOW_CONFIDENCE = 0.7
export const LOW_CONFIDENCE_WEIGHT = 0.3
export const SPREAD_FLOOR = 0.05
export const MODULATION_CONFIDENCE = 0.5
export const MODULATION_SPREAD = 0.02

/** Mean RR, mean heart rate, RMSSD, SDNN, pNN50 and ln RMSSD of the intervals above 0; null for fewer than 2. */
export function rrMeasures(rrIntervals: unknown): RrMeasures | null {
  const rr = (Array.isArray(rrIntervals) ? rrIntervals : []).filter(
    (v): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0,
  )
  const n = rr.length
  if (n < 2) return null
  const meanRR = mean(rr) as number
  let sq = 0
  let nn50 = 0
  for (let i = 1; i < n; i++) {
    const d = rr[i] - rr[i - 1]
    sq += d * d
    if (Math.abs(d) > 50) nn50++
  }
  const rmssd = Math.sqrt(sq / (n - 1))
  let dev = 0
  for (const v of rr) dev += (v - meanRR) ** 2
  return {
    meanRR,
    meanHr: 60_000 / meanRR,
    rmssd,
    sdnn: Math.sqrt(dev / n),
    pnn50: (nn50 / (n - 1)) * 100,
    lnRmssd: rmssd > 0 ? Math.log(rmssd) : null,
  }
}

export type BaselineState = 'ready' | 'building'

export interface HrvBaseline {
  n: number
  mean: number
  sigma: number
  sigmaEff: number
  state: BaselineState
  todayEntry: HrvDay | undefined
  hrvZ: number | undefined
  confidence: number | undefined
  usableForModulation: boolean
}

type UsableDay = HrvDay & { rmssd: number }

const usable = (items: unknown): UsableDay[] => hrvList(items).filter((h): h is UsableDay => h.rmssd != null)

/** The confidence-weighted RMSSD baseline of the seven days before today, and today's z-score against it. */
export function hrvBaseline(items: unknown, today: string): HrvBaseline {
  const all = usable(items)
  const start = parseIsoDate(today) ? addDays(today, -BASELINE_DAYS) : null
  const window = start == null ? [] : all.filter((h) => h.id >= start && h.id < today)
  const todayEntry = all.find((h) => h.id === today)
  const n = window.length
  const state: BaselineState = n >= READY_MEASUREMENTS ? 'ready' : 'building'
  const base = { n, state, todayEntry, hrvZ: undefined, confidence: undefined, usableForModulation: false }
  if (n === 0) return { ...base, mean: 0, sigma: 0, sigmaEff: 0 }
  let ws = 0
  let wx = 0
  for (const h of window) {
    const w = h.confidence != null && h.confidence < LOW_CONFIDENCE ? LOW_CONFIDENCE_WEIGHT : 1
    ws += w
    wx += w * h.rmssd
  }
  const m = wx / ws
  const plain = (mean(window.map((h) => h.rmssd)) as number)
  let dev = 0
  for (const h of window) dev += (h.rmssd - plain) ** 2
  const sigma = Math.sqrt(dev / n)
  const sigmaEff = Math.max(sigma, SPREAD_FLOOR * m)
  if (!todayEntry || state !== 'ready') return { ...base, mean: m, sigma, sigmaEff }
  const confidence = todayEntry.confidence ?? undefined
  const hrvZ = (todayEntry.rmssd - m) / sigmaEff
  const usableForModulation =
    Number.isFinite(hrvZ) &&
    confidence != null &&
    confidence >= MODULATION_CONFIDENCE &&
    sigmaEff > 0 &&
    sigma / Math.max(0.000001, m) >= MODULATION_SPREAD
  return { ...base, mean: m, sigma, sigmaEff, hrvZ, confidence, usableForModulation }
}

export type HrvLevel = 'green' | 'amber' | 'red' | 'building'
export type ReadinessLevel = HrvLevel | 'unknown'

/** The written reports' label of each level. */
export const readinessLevelLabels: Readonly<Record<ReadinessLevel, string>> = Object.freeze({
  green: 'Pronto',
  amber: 'Cautela',
  red: 'Affaticato',
  building: 'Baseline in costruzione',
  unknown: '–',
})

/** The interface-text key that shows each level on screen. */
export const readinessLevelKeys: Readonly<Record<ReadinessLevel, string>> = Object.freeze({
  green: 'common.readiness_green',
  amber: 'common.readiness_amber',
  red: 'common.readiness_red',
  building: 'common.readiness_building',
  unknown: 'common.readiness_unknown',
})

export interface Verdict<L extends ReadinessLevel = ReadinessLevel> {
  level: L
  label: string
}

/** Green from z −0.5, amber from −1, red below; building while the baseline is not ready. */
export function hrvVerdict(z: number | null | undefined, state: BaselineState | string): Verdict<HrvLevel> {
  let level: HrvLevel
  if (state !== 'ready' || z == null || Number.isNaN(z)) level = 'building'
  else if (z >= -0.5) level = 'green'
  else if (z >= -1) level = 'amber'
  else level = 'red'
  return { level, label: readinessLevelLabels[level] }
}

/** Coefficient of variation (%) of ln RMSSD over today and the `days` before it; null for fewer than 2 values. */
export function lnRmssdCv(items: unknown, today: string, days = 7): number | null {
  if (!parseIsoDate(today)) return null
  const start = addDays(today, -days)
  const values = usable(items)
    .filter((h) => h.id >= start && h.id <= today && h.rmssd > 0)
    .map((h) => Math.log(h.rmssd))
  if (values.length < 2) return null
  const m = mean(values) as number
  let dev = 0
  for (const v of values) dev += (v - m) ** 2
  const s = Math.sqrt(dev / values.length)
  return m === 0 ? 0 : (s / m) * 100
}

const byDay = <T extends { day: string }>(xs: T[]): T[] =>
  xs.map((x, i) => [x, i] as const).sort((a, b) => (a[0].day < b[0].day ? -1 : a[0].day > b[0].day ? 1 : a[1] - b[1])).map(([x]) => x)

export function rmssdSeries(items: unknown): Array<{ day: string; rmssd: number; lnRmssd: number | null; meanHr: number | null }> {
  return byDay(
    usable(items).map((h) => ({ day: h.id, rmssd: h.rmssd, lnRmssd: h.rmssd > 0 ? Math.log(h.rmssd) : null, meanHr: h.meanHr })),
  )
}

export function meanHrSeries(items: unknown): Array<{ day: string; meanHr: number }> {
  return byDay(
    hrvList(items)
      .filter((h): h is HrvDay & { meanHr: number } => h.meanHr != null)
      .map((h) => ({ day: h.id, meanHr: h.meanHr })),
  )
}
