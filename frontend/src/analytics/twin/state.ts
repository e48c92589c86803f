// The digital twin of one athlete: its present state (fitness, fatigue and
// form, training rhythm, reference strength, aerobic level and how far the
// data can be trusted), simulated future sessions, the projected form,
// strength and aerobic curves, week-by-week risk flags and a load progression
// proposal. Pure and deterministic: the caller passes today.
import type { TrainingEntry } from '../../db/entries'
import type { EditableCardioPlan, EditableStrengthPlan } from '../../plans/planModel'
import { cardioPlanMinutes, planNumber, strengthPlanMinutes } from '../../plans/planModel'
import { addDays, dayKey, dayNumber, isRecord, leadingDecimal, leadingInt, list, num, numOrText, records } from '../documents'
import { muscleGroupOf, normalizeExerciseName, type ExerciseOverrides } from '../muscleMap'
import {
  buildPmc,
  computeAcwr,
  dailyLoads,
  exerciseLoadAverages,
  strengthSessionLoad,
  type DailyLoad,
  type PmcPoint,
} from '../pmc'
import { bestOneRm, sessionSets, type SetLog } from '../strengthLoad'
import { sessionLoad, type LoadSettingsInput } from '../trainingLoad'
import { vo2maxTrend } from '../vo2max'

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

/** Muscle-group pairs whose drift apart is flagged, in the order they are checked. */
const IMBALANCE_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ['petto', 'schiena'],
  ['bicipiti', 'tricipiti'],
  ['gambe', 'core'],
]

// ---- small helpers ---------------------------------------------------------------

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** UTC weekday (0 = Sunday) of a day number counted from 1970-01-01, a Thursday. */
const weekdayOfNumber = (n: number) => (((n + 4) % 7) + 7) % 7

/** The horizon in weeks: missing or zero means 4, then held within 2..12. */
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

const dayText = (e: { startedAt?: unknown }) => (typeof e.startedAt === 'string' ? e.startedAt : '')

function logsFor(logsByEntryId: Record<string, SetLog[]> | null | undefined, id: unknown): SetLog[] {
  if (!logsByEntryId || typeof id !== 'string') return []
  const v = logsByEntryId[id]
  return Array.isArray(v) ? v : []
}

const hasDurationField = (p: Rec) =>
  finite(p.workoutElapsedSec) ||
  finite(p.activeDurationMs) ||
  finite(p.durationMs) ||
  finite(p.elapsedSec) ||
  Array.isArray(p.secondsPerStep) ||
  Array.isArray(p.actualSeconds)

/** A strength payload with a duration: when it has none, Σ sets × (work + rest) of its exercises. */
function withDuration(payload: unknown): Rec {
  const p = isRecord(payload) ? payload : {}
  if (hasDurationField(p)) return p
  let sec = 0
  for (const ex of records(p.exercises)) {
    const sets = numOrText(ex.sets) ?? 1
    sec += sets * ((numOrText(ex.workTime) ?? 0) + (numOrText(ex.restSec) ?? 0))
  }
  return { ...p, workoutElapsedSec: sec }
}

// ---- present state ---------------------------------------------------------------

interface Aggregate {
  weekdayMix: number[]
  strength: number
  cardio: number
  strengthLoad: number
  cardioLoad: number
  tonnage: Record<string, number>
}

function aggregate(
  sample: readonly TrainingEntry[],
  loadOf: Map<TrainingEntry, number>,
  logsByEntryId: Record<string, SetLog[]>,
  overrides: ExerciseOverrides,
): Aggregate {
  const a: Aggregate = { weekdayMix: [0, 0, 0, 0, 0, 0, 0], strength: 0, cardio: 0, strengthLoad: 0, cardioLoad: 0, tonnage: {} }
  for (const e of sample) {
    const n = dayNumber(dayKey(e) ?? '')
    if (n != null) a.weekdayMix[weekdayOfNumber(n)] += 1
    if (e.kind === 'strength') {
      a.strength += 1
      a.strengthLoad += loadOf.get(e) ?? 0
      for (const s of sessionSets(e, logsFor(logsByEntryId, e.id))) {
        const w = num(s.weightKg)
        const r = num(s.reps)
        if (w == null || r == null || !(w > 0) || !(r > 0)) continue
        const g = muscleGroupOf(s.exerciseName, overrides)
        a.tonnage[g] = (a.tonnage[g] ?? 0) + w * r
      }
    } else if (e.kind === 'cardio') {
      a.cardio += 1
      a.cardioLoad += loadOf.get(e) ?? 0
    }
  }
  return a
}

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

/** The athlete's present state as of `todayIso`. */
export function buildTwinState(
  entries: readonly TrainingEntry[],
  loadSettings: LoadSettingsInput,
  todayIso: string,
  logsByEntryId: Record<string, SetLog[]> = {},
  exerciseOverrides: ExerciseOverrides = {},
  profile: TwinState['profile'] = null,
  trainingProfile: Rec | null = null,
): TwinState {
  const all = (list(entries) as TrainingEntry[]).filter(isRecord)
  const logs = logsByEntryId ?? {}
  const overrides = exerciseOverrides ?? {}
  const history = all.filter((e) => dayKey(e) != null)
  history.sort((a, b) => (dayText(a) < dayText(b) ? -1 : dayText(a) > dayText(b) ? 1 : 0))

  const daily = dailyLoads(all, loadSettings)
  const pmc = buildPmc(daily, todayIso)
  const last = pmc.length > 0 ? pmc[pmc.length - 1] : null
  const current = last
    ? { ctl: last.ctl, atl: last.atl, tsb: last.tsb, acwr: computeAcwr(daily, todayIso) }
    : { ctl: 0, atl: 0, tsb: 0, acwr: null }

  // Session loads of the history, as the cadence counts them.
  const averages = exerciseLoadAverages(history.filter((e) => e.kind === 'strength').map((e) => e.payload))
  const loadOf = new Map<TrainingEntry, number>()
  for (const e of history) {
    let v: number | null = null
    if (e.kind === 'cardio') v = sessionLoad(e, loadSettings).value
    else if (e.kind === 'strength') v = strengthSessionLoad(withDuration(e.payload), loadSettings, averages).tss
    loadOf.set(e, finite(v) ? v : 0)
  }

  const t = dayNumber(todayIso)
  const windowEntries =
    t == null
      ? []
      : history.filter((e) => {
          const n = dayNumber(dayKey(e)!)
          return n != null && n >= t - CONFIDENCE.windowDays && n <= t
        })
  const win = aggregate(windowEntries, loadOf, logs, overrides)
  let sample = win
  let spanWeeks = 4
  let magnitudesFrom: TrainingCadence['magnitudesFrom'] = 'window'
  if (win.strength === 0 && win.cardio === 0 && history.length > 0) {
    const lastTwelve = history.slice(-12)
    const first = dayNumber(dayKey(lastTwelve[0])!) ?? 0
    const lastN = dayNumber(dayKey(lastTwelve[lastTwelve.length - 1])!) ?? 0
    spanWeeks = Math.max(1, (Math.round(lastN - first) + 1) / 7)
    sample = aggregate(lastTwelve, loadOf, logs, overrides)
    magnitudesFrom = 'fallback'
  }
  const tonnageByGroupPerWeek: Record<string, number> = {}
  for (const [g, v] of Object.entries(sample.tonnage)) tonnageByGroupPerWeek[g] = v / spanWeeks
  const cadence: TrainingCadence = {
    strengthPerWeek: win.strength / 4,
    cardioPerWeek: win.cardio / 4,
    strengthLoadAvg: sample.strength > 0 ? sample.strengthLoad / sample.strength : 0,
    cardioLoadAvg: sample.cardio > 0 ? sample.cardioLoad / sample.cardio : 0,
    weekdayMix: sample.weekdayMix,
    tonnageByGroupPerWeek,
    magnitudesFrom,
  }

  const oneRm: Record<string, OneRmRecord> = {}
  for (const e of history) {
    if (e.kind !== 'strength') continue
    const sets = sessionSets(e, logsFor(logs, e.id))
    const names = new Set<string>()
    for (const s of sets) if (typeof s.exerciseName === 'string') names.add(s.exerciseName)
    for (const name of names) {
      const v = bestOneRm(sets, name)
      if (v == null) continue
      const key = normalizeExerciseName(name)
      const kept = oneRm[key]
      if (!kept || v > kept.oneRm) oneRm[key] = { exerciseName: name, group: muscleGroupOf(name, overrides), oneRm: v }
    }
  }

  const trend = vo2maxTrend(history.filter((e) => e.kind === 'cardio'))
  const aerobic = { vo2max: trend.length > 0 ? trend[trend.length - 1].vo2max : null }

  return {
    todayIso,
    daily,
    pmc,
    current,
    cadence,
    oneRm,
    aerobic,
    confidence: dataConfidence(history, todayIso, logs),
    profile: isRecord(profile) ? profile : null,
    trainingProfile: isRecord(trainingProfile) ? trainingProfile : null,
  }
}

// ---- placing sessions ----------------------------------------------------------------

/** Weekdays by how often the athlete trains on them, most often first (ties by weekday). */
export function weekdayOrder(mix: readonly number[] | null | undefined): number[] {
  const days = [0, 1, 2, 3, 4, 5, 6]
  if (!Array.isArray(mix)) return days
  const c = (d: number) => num(mix[d]) ?? 0
  return days.sort((a, b) => c(b) - c(a) || a - b)
}

/** n weekdays of one week, skipping those already used; once the order runs out, repeats from its start. */
export function pickWeekdays(n: number, order: readonly number[], used: Set<number>): number[] {
  const want = Math.round(n)
  const out: number[] = []
  for (const w of order) {
    if (out.length >= want) break
    if (used.has(w)) continue
    used.add(w)
    out.push(w)
  }
  for (let i = 0; out.length < want && i < 14 && order.length > 0; i++) out.push(order[i % order.length])
  return out
}

/** Whole sessions of one week from a weekly rate and the carry of the weeks before. */
function drawCount(carry: { v: number }, rate: number): number {
  const value = carry.v + rate
  const n = Math.floor(value + 0.000000001)
  carry.v = value - n
  return n
}

const sessionDay = (startNum: number, weekday: number) => startNum + ((weekday - weekdayOfNumber(startNum) + 7) % 7)

function sortSessions(sessions: SimulatedSession[]): SimulatedSession[] {
  // Array.prototype.sort is stable: sessions of one day keep their creation order.
  return sessions.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}

function simulateWeeks(
  state: TwinState,
  scales: readonly unknown[],
  strengthRate: number,
  cardioRate: number,
  pauseDays: number,
  weeks: number,
): SimulatedSession[] {
  const today = dayNumber(state.todayIso)
  if (today == null) return []
  const cadence = state.cadence
  const order = weekdayOrder(cadence?.weekdayMix)
  const tomorrow = today + 1
  const pauseEnd = tomorrow + pauseDays
  const strengthCarry = { v: 0 }
  const cardioCarry = { v: 0 }
  const out: SimulatedSession[] = []
  const tonnage = cadence?.tonnageByGroupPerWeek ?? {}
  for (let k = 1; k <= weeks; k++) {
    const s = tomorrow + 7 * (k - 1)
    const nS = drawCount(strengthCarry, strengthRate)
    const nC = drawCount(cardioCarry, cardioRate)
    const used = new Set<number>()
    const sDays = pickWeekdays(nS, order, used)
    const cDays = pickWeekdays(nC, order, used)
    const b = finite(scales[k - 1]) ? (scales[k - 1] as number) : 1
    for (const w of sDays) {
      const d = sessionDay(s, w)
      if (d < pauseEnd) continue
      const groups: Record<string, number> = {}
      for (const [g, v] of Object.entries(tonnage)) groups[g] = (v / sDays.length) * b
      out.push({ day: addDays('1970-01-01', d), weekIndex: k, kind: 'strength', load: (cadence.strengthLoadAvg ?? 0) * b, minutes: SIMULATION.strengthMinutes, groups })
    }
    for (const w of cDays) {
      const d = sessionDay(s, w)
      if (d < pauseEnd) continue
      out.push({ day: addDays('1970-01-01', d), weekIndex: k, kind: 'cardio', load: (cadence.cardioLoadAvg ?? 0) * b, minutes: SIMULATION.cardioMinutes, groups: {} })
    }
  }
  return sortSessions(out)
}

/** Sessions of a what-if scenario: the levers laid over the neutral ones. */
export function simulateScenario(state: TwinState, levers: Partial<TwinLevers> | null | undefined, horizonWeeks?: unknown): SimulatedSession[] {
  const l: TwinLevers = { ...DEFAULT_LEVERS, ...(isRecord(levers) ? levers : {}) }
  const weeks = clampHorizon(horizonWeeks)
  const strengthRate = num(l.strengthPerWeek) ?? num(state.cadence?.strengthPerWeek) ?? 0
  const cardioRate = num(l.cardioPerWeek) ?? num(state.cadence?.cardioPerWeek) ?? 0
  if (strengthRate <= 0 && cardioRate <= 0) return []
  const intensity = 1 + (num(l.intensityDelta) ?? 0)
  const f = (1 + (num(l.volumeDelta) ?? 0)) * intensity * intensity
  const scales: number[] = []
  for (let m = 1; m <= weeks; m++) scales.push(l.deloadAtWeek === m ? f * SIMULATION.deloadFactor : f)
  return simulateWeeks(state, scales, strengthRate, cardioRate, num(l.pauseDays) ?? 0, weeks)
}

/** Sessions at the usual rates, scaled week by week. */
export function simulateBaseline(state: TwinState, weeklyScale: unknown, horizonWeeks?: unknown): SimulatedSession[] {
  const weeks = clampHorizon(horizonWeeks)
  const strengthRate = num(state.cadence?.strengthPerWeek) ?? 0
  const cardioRate = num(state.cadence?.cardioPerWeek) ?? 0
  if (strengthRate <= 0 && cardioRate <= 0) return []
  return simulateWeeks(state, Array.isArray(weeklyScale) ? weeklyScale : [], strengthRate, cardioRate, 0, weeks)
}

/** Tonnage per muscle group of one strength plan (rounds × sets × reps × load of its loaded exercises). */
export function planTonnage(model: unknown): Record<string, number> {
  const out: Record<string, number> = {}
  const blocks = isRecord(model) ? records(model.blocks) : []
  for (const b of blocks) {
    const rounds = planNumber(b.rounds, 1)
    for (const ex of records(b.exercises)) {
      const sets = numOrText(ex.sets) ?? 0
      const reps = leadingInt(ex.reps)
      const load = leadingDecimal(ex.load)
      if (!(sets > 0) || reps == null || !(reps > 0) || load == null || !(load > 0)) continue
      const g = muscleGroupOf(ex.name)
      out[g] = (out[g] ?? 0) + rounds * sets * reps * load
    }
  }
  return out
}

/** Sessions of chosen training plans, each repeated a number of times a week. */
export function simulatePlans(state: TwinState, plans: TwinPlans | null | undefined, horizonWeeks?: unknown): SimulatedSession[] {
  const strength = isRecord(plans?.strength) ? plans!.strength! : null
  const cardio = isRecord(plans?.cardio) ? plans!.cardio! : null
  if (!strength && !cardio) return []
  const today = dayNumber(state.todayIso)
  if (today == null) return []
  const weeks = clampHorizon(horizonWeeks)
  const order = weekdayOrder(state.cadence?.weekdayMix)
  const sMinutes = strength ? strengthPlanMinutes(strength.model as Pick<EditableStrengthPlan, 'blocks'>) : 0
  const cMinutes = cardio ? cardioPlanMinutes(cardio.model as Pick<EditableCardioPlan, 'steps'>) : 0
  const tonnage = strength ? planTonnage(strength.model) : {}
  const nS = strength ? Math.round(num(strength.perWeek) ?? 0) : 0
  const nC = cardio ? Math.round(num(cardio.perWeek) ?? 0) : 0
  const tomorrow = today + 1
  const out: SimulatedSession[] = []
  for (let k = 1; k <= weeks; k++) {
    const s = tomorrow + 7 * (k - 1)
    const used = new Set<number>()
    for (const w of pickWeekdays(nS, order, used)) {
      out.push({ day: addDays('1970-01-01', sessionDay(s, w)), weekIndex: k, kind: 'strength', load: sMinutes * SIMULATION.perMinute, minutes: sMinutes, groups: { ...tonnage } })
    }
    for (const w of pickWeekdays(nC, order, used)) {
      out.push({ day: addDays('1970-01-01', sessionDay(s, w)), weekIndex: k, kind: 'cardio', load: cMinutes * SIMULATION.perMinute, minutes: cMinutes, groups: {} })
    }
  }
  return sortSessions(out)
}

// ---- projections -----------------------------------------------------------------

/** Week index (1-based) of a day after today. */
function weekIndexOf(today: number, day: string): number {
  const n = dayNumber(day)
  return n == null ? 0 : Math.ceil((n - today) / 7)
}

function sessionWeek(s: SimulatedSession, today: number): number {
  return finite(s.weekIndex) ? s.weekIndex : weekIndexOf(today, s.day)
}

/** Monotony of a week's session loads (padded to seven), capped at 3. */
export function weekMonotony(loads: readonly number[]): number {
  const values = [...loads]
  while (values.length < 7) values.push(0)
  const mean = values.reduce((a, x) => a + x, 0) / values.length
  if (!(mean > 0)) return 0
  const sd = Math.sqrt(values.reduce((a, x) => a + (x - mean) * (x - mean), 0) / values.length)
  if (sd === 0) return PROJECTION.maxMonotony
  return Math.min(mean / sd, PROJECTION.maxMonotony)
}

function countHard(loads: readonly number[], threshold: number): number {
  if (!(threshold > 0)) return 0
  return loads.filter((x) => x >= PROJECTION.hardSessionRatio * threshold).length
}

function summarizeWeeks(sorted: readonly SimulatedSession[], horizon: number | null, today: number, threshold: number): ProjectedWeek[] {
  const byWeek = new Map<number, SimulatedSession[]>()
  for (const s of sorted) {
    const k = sessionWeek(s, today)
    let l = byWeek.get(k)
    if (!l) byWeek.set(k, (l = []))
    l.push(s)
  }
  const last = horizon ?? Math.max(0, ...byWeek.keys())
  const indices = new Set<number>(byWeek.keys())
  for (let k = 1; k <= last; k++) indices.add(k)
  return [...indices]
    .sort((a, b) => a - b)
    .map((index) => {
      const ss = byWeek.get(index) ?? []
      const loads = ss.map((s) => num(s.load) ?? 0)
      const load = loads.reduce((a, x) => a + x, 0)
      const monotony = weekMonotony(loads)
      return {
        index,
        startDay: ss.length > 0 ? ss[0].day : null,
        endDay: ss.length > 0 ? ss[ss.length - 1].day : null,
        loads,
        load,
        sessions: ss.length,
        strengthSessions: ss.filter((s) => s.kind === 'strength').length,
        hardSessions: countHard(loads, threshold),
        monotony,
        strain: load * monotony,
        acwrEnd: null,
        ctlEnd: null,
      }
    })
}

// The history part of a projection and the daily loads that reach a future
// day's ratio depend on the state alone: made once per state, shared (never
// changed) by every projection of it.
const historyCache = new WeakMap<TwinState, readonly FormPoint[]>()
const recentDailyCache = new WeakMap<TwinState, readonly DailyLoad[]>()

function historyPoints(state: TwinState): readonly FormPoint[] {
  let h = historyCache.get(state)
  if (!h) {
    h = list(state.pmc).map((p) => {
      const q = p as PmcPoint
      return { day: q.day, load: q.load, ctl: q.ctl, atl: q.atl, tsb: q.tsb, acwr: null, ctlLo: q.ctl, ctlHi: q.ctl, future: false }
    })
    historyCache.set(state, h)
  }
  return h
}

/** The daily loads of the 28 days up to today: only they can weigh in the ratio of a future day. */
function recentDaily(state: TwinState): DailyLoad[] {
  let r = recentDailyCache.get(state)
  if (!r) {
    const cutoff = typeof state.todayIso === 'string' && dayNumber(state.todayIso) != null ? addDays(state.todayIso, -28) : null
    r = (list(state.daily) as DailyLoad[]).filter((d) => isRecord(d) && typeof d.day === 'string' && (cutoff == null || d.day > cutoff))
    recentDailyCache.set(state, r)
  }
  return [...r]
}

/** The form (PMC) projected over the simulated sessions, and the weeks' summaries. */
export function projectForm(state: TwinState, sessions: readonly SimulatedSession[], horizonWeeks?: unknown): Pick<TwinProjection, 'form' | 'weeks'> {
  const today = dayNumber(state.todayIso) ?? 0
  const horizon = horizonWeeks == null ? null : clampHorizon(horizonWeeks)
  const sorted = sortSessions([...list(sessions)].filter(isRecord) as unknown as SimulatedSession[])
  const currentCtl = num(state.current?.ctl) ?? 0
  const weeks = summarizeWeeks(sorted, horizon, today, currentCtl)
  const history = historyPoints(state)
  if (history.length === 0) return { form: [], weeks }
  if (sorted.length === 0) return { form: [...history], weeks }

  const byDay = new Map<string, number>()
  for (const s of sorted) byDay.set(s.day, (byDay.get(s.day) ?? 0) + (num(s.load) ?? 0))
  const working = recentDaily(state)
  let ctl = currentCtl
  let atl = num(state.current?.atl) ?? 0
  const level = state.confidence?.level ?? 'medium'
  const lastDay = dayNumber(sorted[sorted.length - 1].day) ?? today
  const future: FormPoint[] = []
  for (let n = 1; today + n <= lastDay; n++) {
    const day = addDays(state.todayIso, n)
    const g = byDay.get(day) ?? 0
    working.push({ day, load: g })
    const tsb = ctl - atl
    ctl += (g - ctl) / PROJECTION.ctlDays
    atl += (g - atl) / PROJECTION.atlDays
    const h = bandHalfWidth(n, level)
    future.push({ day, load: g, ctl, atl, tsb, acwr: computeAcwr(working, day), ctlLo: ctl * (1 - h), ctlHi: ctl * (1 + h), future: true })
  }
  const pointOf = new Map(future.map((p) => [p.day, p]))
  for (const w of weeks) {
    const point = pointOf.get(w.endDay ?? addDays(state.todayIso, 7 * w.index))
    w.acwrEnd = point ? point.acwr : null
    w.ctlEnd = point ? point.ctl : null
    w.hardSessions = countHard(w.loads, w.ctlEnd != null && w.ctlEnd > 0 ? w.ctlEnd : currentCtl)
  }
  return { form: history.concat(future), weeks }
}

/** Tonnage weekly factor of one group: below a quarter of the usual volume strength fades. */
function groupFactor(T: number, R: number): number {
  if (!(T > 0)) return 1 - STRENGTH.decayPerWeek
  if (!(R > 0)) return 1 + STRENGTH.refGain
  const r = T / R
  if (r < STRENGTH.minVolumeRatio) return 1 - STRENGTH.decayPerWeek * (1 - r / STRENGTH.minVolumeRatio)
  return 1 + Math.min(STRENGTH.maxWeeklyGain, STRENGTH.refGain * r)
}

/** Form, weeks, per-exercise 1RM and VO2max projected over the simulated sessions. */
export function projectTwin(state: TwinState, sessions: readonly SimulatedSession[], horizonWeeks?: unknown): TwinProjection {
  const { form, weeks } = projectForm(state, sessions, horizonWeeks)
  const today = dayNumber(state.todayIso) ?? 0
  const sorted = sortSessions([...list(sessions)].filter(isRecord) as unknown as SimulatedSession[])

  const volume = new Map<number, Record<string, number>>()
  const cardioLoad = new Map<number, number>()
  for (const s of sorted) {
    const k = sessionWeek(s, today)
    let totals = volume.get(k)
    if (!totals) volume.set(k, (totals = {}))
    for (const [g, v] of Object.entries(isRecord(s.groups) ? s.groups : {})) totals[g] = (totals[g] ?? 0) + (num(v) ?? 0)
    if (s.kind === 'cardio') cardioLoad.set(k, (cardioLoad.get(k) ?? 0) + (num(s.load) ?? 0))
  }
  const volumeByGroup = [...volume.entries()].sort((a, b) => a[0] - b[0]).map(([weekIndex, totals]) => ({ weekIndex, totals }))

  const oneRm: TwinProjection['strength']['oneRm'] = []
  const aerobic: TwinProjection['aerobic'] = []
  if (sorted.length > 0) {
    const lastDay = dayNumber(sorted[sorted.length - 1].day) ?? today
    const usual = state.cadence?.tonnageByGroupPerWeek ?? {}
    const records = Object.entries(state.oneRm ?? {})
    const values = records.map(([, r]) => r.oneRm)
    const rootCache = new Map<string, number>()
    const dailyRoot = (group: string, k: number) => {
      const key = `${k}\u0000${group}`
      let f = rootCache.get(key)
      if (f == null) {
        f = Math.pow(groupFactor(volume.get(k)?.[group] ?? 0, num(usual[group]) ?? 0), 1 / 7)
        rootCache.set(key, f)
      }
      return f
    }
    const v0 = num(state.aerobic?.vo2max)
    const level = state.confidence?.level ?? 'medium'
    let v = v0 ?? 0
    for (let n = 1; today + n <= lastDay; n++) {
      const day = addDays(state.todayIso, n)
      const k = Math.ceil(n / 7)
      const byExercise: Record<string, number> = {}
      for (let i = 0; i < records.length; i++) {
        values[i] *= dailyRoot(records[i][1].group, k)
        byExercise[records[i][0]] = values[i]
      }
      oneRm.push({ day, byExercise })
      if (v0 != null) {
        const L = cardioLoad.get(k) ?? 0
        const target = L > 0 ? v0 * (1 + AEROBIC.gainPerLoad * L) : v0 * (1 - AEROBIC.decayPerWeek * k)
        v += (target - v) / AEROBIC.tauDays
        const h = bandHalfWidth(n, level)
        aerobic.push({ day, vo2max: v, lo: v * (1 - h), hi: v * (1 + h) })
      }
    }
  }
  return { form, weeks, strength: { oneRm, volumeByGroup }, aerobic }
}

/** The empty projection (no history to project from). */
export function emptyProjection(): TwinProjection {
  return { form: [], weeks: [], strength: { oneRm: [], volumeByGroup: [] }, aerobic: [] }
}

// ---- tolerated load and risk -------------------------------------------------------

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

// ---- progression proposal -----------------------------------------------------------

/** The limits of a proposal, from the athlete's age, data reliability and break. */
export function progressionLimits(state: TwinState): ProgressionLimits {
  const age = num(state.profile?.age)
  const level = state.confidence?.level ?? 'medium'
  const gap = num(state.confidence?.gapDays) ?? 0
  const reasons: LimitReason[] = []
  let deloadEvery: number = PROPOSAL.deloadEvery
  if (age == null) reasons.push({ code: 'age_unknown', values: {} })
  else if (age >= PROPOSAL.olderThan) {
    deloadEvery = PROPOSAL.deloadEveryOlder
    reasons.push({ code: 'age', values: { age, weeks: deloadEvery } })
  }
  const c = level === 'high' || level === 'medium' || level === 'low' ? PROPOSAL.confidence[level] : 1
  if (c !== 1) reasons.push({ code: 'confidence', values: { level } })
  if (gap >= PROPOSAL.returnGapDays) reasons.push({ code: 'stale', values: { days: gap } })
  return {
    maxWeeklyRamp: PROPOSAL.maxWeeklyRamp * c,
    maxAcwr: PROPOSAL.maxAcwr,
    deloadEvery,
    deloadFactor: PROPOSAL.deloadFactor,
    startFraction: PROPOSAL.startFraction,
    reasons,
  }
}

/** The phase the model suggests from the break, the form, the acute load and the reliability. */
export function suggestedPhase(state: TwinState): Phase {
  const gap = num(state.confidence?.gapDays) ?? 0
  if (gap >= PROPOSAL.returnGapDays) return 'return'
  const tsb = num(state.current?.tsb) ?? 0
  const acwr = num(state.current?.acwr)
  if (tsb < PROPOSAL.deloadTsb || (acwr != null && acwr > PROPOSAL.maxAcwr)) return 'deload'
  if ((state.confidence?.level ?? 'medium') === 'low') return 'maintain'
  return 'build'
}

/** Weekly scale factors of a phase: its opening, then ramps with a deload week every few weeks. */
export function phaseWeekPlan(phase: Phase, ramp: number, deloadEvery: number, weeks: number): ProposalWeek[] {
  const a = phase === 'maintain' ? 0 : ramp
  const out: ProposalWeek[] = []
  let base = 1
  if (phase === 'deload') {
    out.push({ index: 1, scale: PROPOSAL.deloadFactor, deload: true })
    base = (PROPOSAL.deloadFactor + 1) / 2
    out.push({ index: 2, scale: base, deload: false })
  } else if (phase === 'return') {
    base = PROPOSAL.startFraction
    out.push({ index: 1, scale: base, deload: false })
  }
  out.length = Math.min(out.length, weeks)
  let counter = 0
  let afterDeload = false
  while (out.length < weeks) {
    const index = out.length + 1
    counter += 1
    if (counter >= deloadEvery) {
      out.push({ index, scale: base * PROPOSAL.deloadFactor, deload: true })
      counter = 0
      afterDeload = true
    } else if (afterDeload) {
      out.push({ index, scale: base, deload: false })
      afterDeload = false
    } else {
      base *= 1 + a
      out.push({ index, scale: base, deload: false })
    }
  }
  return out
}

/** A week-by-week load progression, the ramp lowered (at most twice) while it still raises a controllable flag. */
export function proposeProgression(state: TwinState, phaseOverride: unknown, horizonWeeks?: unknown): ProgressionProposal {
  const weeks = clampHorizon(horizonWeeks)
  const limits = progressionLimits(state)
  const suggested = suggestedPhase(state)
  const phase = PHASES.includes(phaseOverride as Phase) ? (phaseOverride as Phase) : suggested
  let ramp = limits.maxWeeklyRamp
  let plan = phaseWeekPlan(phase, ramp, limits.deloadEvery, weeks)
  const attempts: ProposalAttempt[] = []
  let residual: Array<{ week: number; code: string }> = []
  const controllable = PROPOSAL.controllable as readonly string[]
  for (let m = 0; m <= PROPOSAL.maxAttempts; m++) {
    const sessions = simulateBaseline(
      state,
      plan.map((w) => w.scale),
      weeks,
    )
    const { form, weeks: projected } = projectForm(state, sessions, weeks)
    const risk = assessRisk({ form, weeks: projected, strength: { oneRm: [], volumeByGroup: [] }, aerobic: [] }, state)
    const collected: Array<{ week: number; code: string }> = []
    for (const r of risk) for (const f of r.flags) if (controllable.includes(f.code)) collected.push({ week: r.week, code: f.code })
    if (collected.length === 0) {
      residual = []
      break
    }
    residual = collected
    if (m === PROPOSAL.maxAttempts) break
    const next = ramp * PROPOSAL.rampShrink
    attempts.push({ flags: [...new Set(collected.map((c) => c.code))], rampFrom: ramp, rampTo: next, week: collected[0].week })
    ramp = next
    plan = phaseWeekPlan(phase, ramp, limits.deloadEvery, weeks)
  }
  return { phase, suggested, weeks: plan, weeklyScale: plan.map((w) => w.scale), limits, attempts, residual }
}
