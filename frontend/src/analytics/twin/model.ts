// The twin's shapes and constants, shared by its modules.
import type { EditableCardioPlan, EditableStrengthPlan } from '../../plans/planModel'
import { num } from '../documents'
import type { DailyLoad, PmcPoint } from '../pmc'

type Rec = Record<string, unknown>

// ---- types -------------------------------------------------------------------

export type ConfidenceLevel = 'high' | 'medium' | 'low'
export type ConfidenceReason = 'short_history' | 'sparse' | 'stale' | 'no_loads'
export type SessionKind = 'strength' | 'cardio'
export type RiskLevel = 'ok' | 'watch' | 'alert'
export type Phase = 'build' | 'maintain' | 'deload' | 'return'

export interface TrainingCadence {
  strengthPerWeek: number
  cardioPerWeek: number
  strengthLoadAvg: number
  cardioLoadAvg: number
  weekdayMix: number[]
  tonnageByGroupPerWeek: Record<string, number>
  magnitudesFrom: 'window' | 'fallback'
}

export interface DataConfidence {
  level: ConfidenceLevel
  days: number
  sessions: number
  density: number
  gapDays: number
  loggedLoadPct: number
  reasons: ConfidenceReason[]
}

export interface OneRmRecord {
  exerciseName: string
  group: string
  oneRm: number
}

export interface TwinState {
  todayIso: string
  daily: DailyLoad[]
  pmc: PmcPoint[]
  current: { ctl: number; atl: number; tsb: number; acwr: number | null }
  cadence: TrainingCadence
  oneRm: Record<string, OneRmRecord>
  aerobic: { vo2max: number | null }
  confidence: DataConfidence
  profile: { age?: unknown; [k: string]: unknown } | null
  trainingProfile: Rec | null
}

export interface TwinLevers {
  volumeDelta: number
  intensityDelta: number
  strengthPerWeek: number | null
  cardioPerWeek: number | null
  deloadAtWeek: number | null
  pauseDays: number
}

export interface SimulatedSession {
  day: string
  weekIndex: number
  kind: SessionKind
  load: number
  minutes: number
  groups: Record<string, number>
}

export interface FormPoint extends PmcPoint {
  acwr: number | null
  ctlLo: number
  ctlHi: number
  future: boolean
}

export interface ProjectedWeek {
  index: number
  startDay: string | null
  endDay: string | null
  loads: number[]
  load: number
  sessions: number
  strengthSessions: number
  hardSessions: number
  monotony: number
  strain: number
  acwrEnd: number | null
  ctlEnd: number | null
}

export interface TwinProjection {
  form: FormPoint[]
  weeks: ProjectedWeek[]
  strength: {
    oneRm: Array<{ day: string; byExercise: Record<string, number> }>
    volumeByGroup: Array<{ weekIndex: number; totals: Record<string, number> }>
  }
  aerobic: Array<{ day: string; vo2max: number; lo: number; hi: number }>
}

export type RiskCode = 'acwr_high' | 'acwr_low' | 'weekly_spike' | 'monotony' | 'strain' | 'density_hard' | 'muscle_imbalance'

export interface RiskFlag {
  code: RiskCode
  severity: 'watch' | 'alert'
  messageKey: string
  values: Record<string, string>
}

export interface RiskWeek {
  week: number
  startDay: string | null
  endDay: string | null
  level: RiskLevel
  flags: RiskFlag[]
}

export type LimitReason =
  | { code: 'age_unknown'; values: Record<string, never> }
  | { code: 'age'; values: { age: number; weeks: number } }
  | { code: 'confidence'; values: { level: string } }
  | { code: 'stale'; values: { days: number } }

export interface ProgressionLimits {
  maxWeeklyRamp: number
  maxAcwr: number
  deloadEvery: number
  deloadFactor: number
  startFraction: number
  reasons: LimitReason[]
}

export interface ProposalWeek {
  index: number
  scale: number
  deload: boolean
}

export interface ProposalAttempt {
  flags: string[]
  rampFrom: number
  rampTo: number
  week: number
}

export interface ProgressionProposal {
  phase: Phase
  suggested: Phase
  weeks: ProposalWeek[]
  weeklyScale: number[]
  limits: ProgressionLimits
  attempts: ProposalAttempt[]
  residual: Array<{ week: number; code: string }>
}

export interface TwinPlanChoice {
  model: Pick<EditableStrengthPlan, 'blocks'> | Pick<EditableCardioPlan, 'steps'> | Rec
  perWeek: number
}

export interface TwinPlans {
  strength?: TwinPlanChoice | null
  cardio?: TwinPlanChoice | null
}

// ---- constants -----------------------------------------------------------------

export const DEFAULT_LEVERS: Readonly<TwinLevers> = Object.freeze({
  volumeDelta: 0,
  intensityDelta: 0,
  strengthPerWeek: null,
  cardioPerWeek: null,
  deloadAtWeek: null,
  pauseDays: 0,
})

export const LEVER_LIMITS = Object.freeze({
  volumeDelta: Object.freeze({ min: -0.5, max: 0.5, step: 0.05 }),
  intensityDelta: Object.freeze({ min: -0.3, max: 0.3, step: 0.05 }),
  sessionsPerWeek: Object.freeze({ min: 0, max: 7, step: 1 }),
  pauseDays: Object.freeze({ min: 0, max: 28, step: 1 }),
  horizonWeeks: Object.freeze({ min: 2, max: 12, default: 4 }),
})

export const PHASES: readonly Phase[] = Object.freeze(['build', 'maintain', 'deload', 'return'] as Phase[])

export const CONFIDENCE = Object.freeze({
  windowDays: 28,
  lowMaxDays: 28,
  highMinDays: 56,
  lowMaxPerWeek: 1,
  highMinPerWeek: 2,
  lowMinGapDays: 21,
  highMaxGapDays: 10,
  highMinLoggedPct: 0.5,
})

export const SIMULATION = Object.freeze({
  strengthMinutes: 55,
  cardioMinutes: 45,
  deloadFactor: 0.5,
  perMinute: 1.1,
})

export const PROJECTION = Object.freeze({
  ctlDays: 42,
  atlDays: 7,
  hardSessionRatio: 3.5,
  band: Object.freeze({ high: 0.04, medium: 0.08, low: 0.15 }),
  maxMonotony: 3,
})

export const STRENGTH = Object.freeze({ refGain: 0.006, maxWeeklyGain: 0.012, decayPerWeek: 0.008, minVolumeRatio: 0.25 })

export const AEROBIC = Object.freeze({ tauDays: 21, gainPerLoad: 0.0009, decayPerWeek: 0.006 })

export const RISK_THRESHOLDS = Object.freeze({
  acwrHigh: 1.3,
  acwrLow: 0.8,
  acwrLowWeeks: 2,
  weeklyRampPct: 0.1,
  monotony: 2,
  strainRatio: 2,
  imbalanceRatio: 1.5,
  hardSessionsPerWeek: 3,
  toleratedWeeks: 4,
  interruptionRatio: 0.25,
})

export const PROPOSAL = Object.freeze({
  maxWeeklyRamp: 0.1,
  maxAcwr: 1.3,
  deloadEvery: 4,
  deloadEveryOlder: 3,
  olderThan: 50,
  deloadFactor: 0.5,
  startFraction: 0.5,
  confidence: Object.freeze({ high: 1, medium: 0.85, low: 0.7 }),
  returnGapDays: 21,
  deloadTsb: -25,
  maxAttempts: 2,
  rampShrink: 0.6,
  controllable: Object.freeze(['acwr_high', 'density_hard']),
})


export function clampHorizon(h: unknown): number {
  const n = num(h)
  if (n == null || n === 0) return LEVER_LIMITS.horizonWeeks.default
  return Math.min(LEVER_LIMITS.horizonWeeks.max, Math.max(LEVER_LIMITS.horizonWeeks.min, n))
}

/** Half-width of the uncertainty band n days ahead, by data reliability. */
export function bandHalfWidth(n: number, level: unknown): number {
  const band = level === 'high' || level === 'low' || level === 'medium' ? PROJECTION.band[level] : PROJECTION.band.medium
  return band * Math.sqrt(Math.max(1, n) / 7)
}
