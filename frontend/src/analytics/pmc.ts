// Strength session load (measured heart rate, a heart rate simulated over the
// planned timeline, or duration), the daily loads of an athlete's sessions,
// the performance-management chart (fitness CTL, fatigue ATL, form TSB) and
// the acute:chronic workload ratio. Pure functions over the stored documents.
import { addDays, dayKey, dayNumber, isRecord, list, num, numOrText, round } from './documents'
import { nextDay } from '../format/dates'
import { summaryFacts } from './sampleFacts'
import { banisterTrimp, hrBounds, payloadHrTrimpOf, sessionLoadWithin, SHORTEST_SESSION_SEC, TSS_PER_TRIMP } from './trainingLoad'
import type { EntryLike, HrBounds, LoadSettingsInput } from './trainingLoad'

type Rec = Record<string, unknown>

export const CTL_DAYS = 42
export const ATL_DAYS = 7
export const ACUTE_DAYS = 7
export const CHRONIC_DAYS = 28

export interface DailyLoad {
  day: string
  load: number
}

export interface PmcPoint {
  day: string
  load: number
  ctl: number
  atl: number
  tsb: number
}

// ---- exercise classes and step intensity ---------------------------------------

export type ExerciseClass = 'cardio_blend' | 'compound_heavy' | 'compound_light' | 'mid' | 'isolation' | 'core_iso'

/** Fraction of the heart-rate reserve that a working set of each class reaches. */
export const exerciseClassIntensity: Readonly<Record<ExerciseClass, number>> = Object.freeze({
  cardio_blend: 0.75,
  compound_heavy: 0.7,
  compound_light: 0.55,
  mid: 0.5,
  isolation: 0.45,
  core_iso: 0.35,
})

// Tested in this order; "_" is one optional space or hyphen, "kb+" is kb and one white-space character.
const CLASS_KEYWORDS: ReadonlyArray<[ExerciseClass, string[]]> = [
  ['cardio_blend', ['burpee', 'jump', 'jack', 'mountain_climber', 'skater', 'swing', 'kettlebell', 'kb+', 'sprint', 'hiit', 'battle_rope', 'sled', 'rower', 'airbike', 'assault']],
  ['compound_heavy', ['squat', 'deadlift', 'bench', 'pull_up', 'chin_up', 'dip', 'row', 'clean', 'snatch', 'jerk', 'thruster', 'wall_ball']],
  ['compound_light', ['press', 'lunge', 'step_up', 'push_up', 'hip_thrust', 'bridge', 'good_morning']],
  ['core_iso', ['plank', 'hold', 'wall_sit', 'hollow', 'bird_dog', 'dead_bug', 'bridge_hold']],
  ['isolation', ['curl', 'fly', 'raise', 'extension', 'kickback', 'pull_over', 'crunch', 'sit_up', 'leg_raise', 'calf', 'shrug', 'lateral', 'reverse_fly']],
]

const keywordPattern = (k: string) => (k === 'kb+' ? 'kb\\s' : k.replace(/_/g, '[ -]?'))

const CLASS_PATTERNS: ReadonlyArray<[ExerciseClass, RegExp]> = CLASS_KEYWORDS.map(([c, words]) => [
  c,
  new RegExp(words.map(keywordPattern).join('|'), 'i'),
])

/** Class of an exercise from keywords anywhere in its name; "mid" when none matches. */
export function exerciseClass(name: unknown): ExerciseClass {
  if (typeof name !== 'string') return 'mid'
  for (const [c, re] of CLASS_PATTERNS) if (re.test(name)) return c
  return 'mid'
}

function repsFactor(reps: number | null): number {
  if (reps == null || reps <= 0) return 1
  if (reps <= 5) return 0.95
  if (reps <= 10) return 1
  if (reps <= 15) return 1.05
  return 1.15
}

function setFactor(set: number | null): number {
  if (set == null || set <= 1) return 1
  if (set === 2) return 1.05
  if (set === 3) return 1.1
  return 1.12
}

/** Fraction of the heart-rate reserve of one timeline step; 0 for a step that is not work. */
export function stepIntensity(step: unknown): number {
  if (!isRecord(step) || step.type !== 'work') return 0
  const reps = numOrText(step.totalReps == null ? step.reps : step.totalReps)
  const x = exerciseClassIntensity[exerciseClass(step.exerciseName)] * repsFactor(reps) * setFactor(numOrText(step.set))
  return Math.min(1, Math.max(0, x))
}

export interface EffectiveStep {
  step: Rec
  seconds: number
}

/** The steps of the planned timeline with the seconds actually spent on them; steps of 0 s are dropped. */
export function effectiveSteps(payload: unknown): EffectiveStep[] {
  const p = isRecord(payload) ? payload : {}
  const timeline = list(p.plannedTimeline)
  const spent = Array.isArray(p.secondsPerStep) ? p.secondsPerStep : null
  const count = spent ? Math.min(timeline.length, spent.length) : timeline.length
  const out: EffectiveStep[] = []
  for (let i = 0; i < count; i++) {
    const step = isRecord(timeline[i]) ? (timeline[i] as Rec) : {}
    const v = num(spent ? spent[i] : step.duration)
    const seconds = v != null && v > 0 ? v : 0
    if (seconds > 0) out.push({ step, seconds })
  }
  return out
}

export interface HrPoint {
  t: number
  hr: number
}

/** Heart rate simulated second by second over the timeline: rising towards each work step's target, recovering in the others. */
export function simulateStrengthHr(payload: unknown, settings: LoadSettingsInput): HrPoint[] {
  const steps = effectiveSteps(payload)
  if (steps.length === 0) return []
  const { max, rest } = hrBounds(settings)
  const reserve = Math.max(1, max - rest)
  const floor = rest + 0.2 * reserve
  const rise = 1 - Math.exp(-1 / 30)
  const decay = Math.exp(-1 / 75)
  const out: HrPoint[] = []
  let hr = rest
  let clock = 0
  for (const { step, seconds } of steps) {
    const ticks = Math.max(1, round(seconds))
    const work = step.type === 'work'
    const target = rest + stepIntensity(step) * reserve
    for (let k = 0; k < ticks; k++) {
      if (work) hr = hr + (target - hr) * rise
      else hr = Math.max(floor, floor + (hr - floor) * decay)
      clock += 1
      out.push({ t: clock, hr: round(hr) })
    }
  }
  return out
}

export interface SimulatedLoad {
  tss: number
  source: 'no-timeline' | 'strength-hr'
  avgHr?: number
  values?: HrPoint[]
  minutes?: number
}

/** TRIMP load of the simulated heart rate. */
export function simulatedStrengthLoad(payload: unknown, settings: LoadSettingsInput): SimulatedLoad {
  const values = simulateStrengthHr(payload, settings)
  if (values.length === 0) return { tss: 0, source: 'no-timeline' }
  const { max, rest } = hrBounds(settings)
  const reserve = Math.max(1, max - rest)
  let sum = 0
  for (const v of values) sum += v.hr
  const avg = sum / values.length
  const fraction = Math.min(1, Math.max(0, (avg - rest) / reserve))
  const minutes = values.length / 60
  const trimp = banisterTrimp(minutes, fraction, settings?.sex)
  return { tss: round(trimp * TSS_PER_TRIMP), source: 'strength-hr', avgHr: round(avg), values, minutes }
}

const above0 = (v: unknown) => {
  const n = num(v)
  return n != null && n > 0 ? n : null
}
const sumOf = (v: unknown[]) => v.reduce<number>((a, x) => a + (num(x) ?? 0), 0)

/** Duration of a strength session in seconds, from the first field that has one. */
export function strengthDurationSec(payload: unknown): number {
  const p = isRecord(payload) ? payload : {}
  const elapsed = above0(p.workoutElapsedSec)
  if (elapsed != null) return elapsed
  const active = above0(p.activeDurationMs)
  if (active != null) return active / 1000
  const duration = above0(p.durationMs)
  if (duration != null) return duration / 1000
  if (Array.isArray(p.secondsPerStep)) return sumOf(p.secondsPerStep)
  if (Array.isArray(p.actualSeconds)) return sumOf(p.actualSeconds)
  return num(p.elapsedSec) ?? 0
}

// ---- load factor -------------------------------------------------------------

export type ExerciseLoadAverages = Map<string, { avgLoad: number; n: number }>

/** A work step of the timeline with a load above 0, or null. */
function loadedWorkStep(s: unknown): Rec | null {
  if (!isRecord(s) || s.type !== 'work') return null
  const load = s.load
  return typeof load === 'number' && load > 0 && load - load === 0 ? s : null
}

/** Per exercise name (as written), the mean over sessions of the load of its first loaded work step. */
export function exerciseLoadAverages(payloads: readonly unknown[]): ExerciseLoadAverages {
  const acc = new Map<string, { sum: number; n: number; seenIn: number }>()
  const ps = list(payloads)
  for (let k = 0; k < ps.length; k++) {
    const payload = ps[k]
    const timeline = isRecord(payload) ? list(payload.plannedTimeline) : []
    for (let i = 0; i < timeline.length; i++) {
      const step = loadedWorkStep(timeline[i])
      const name = step?.exerciseName
      if (typeof name !== 'string') continue
      let a = acc.get(name)
      if (!a) acc.set(name, (a = { sum: 0, n: 0, seenIn: -1 }))
      // One value per exercise per session: its first loaded work step.
      if (a.seenIn === k) continue
      a.seenIn = k
      a.sum += step!.load as number
      a.n += 1
    }
  }
  const out: ExerciseLoadAverages = new Map()
  for (const [name, a] of acc) out.set(name, { avgLoad: a.sum / a.n, n: a.n })
  return out
}

const numberOr1 = (v: unknown) => {
  const n = numOrText(v) ?? 0
  return n === 0 ? 1 : n
}

/** Factor of 0.7 to 1.3 by which sets heavier or lighter than the athlete's usual load scale the session. */
export function loadFactor(payload: unknown, averages?: ExerciseLoadAverages | null): number {
  let weighted = 0
  let weights = 0
  const timeline = isRecord(payload) ? list(payload.plannedTimeline) : []
  for (let i = 0; i < timeline.length; i++) {
    const step = loadedWorkStep(timeline[i])
    if (!step) continue
    const avg = typeof step.exerciseName === 'string' ? averages?.get(step.exerciseName) : undefined
    const ratio = avg && avg.n >= 2 && avg.avgLoad > 0 ? (step.load as number) / avg.avgLoad : 1
    const reps = numberOr1(step.totalReps)
    const attenuation = reps <= 3 ? 1 : reps >= 12 ? 0.3 : 1 + ((reps - 3) * (0.3 - 1)) / 9
    const weight = numberOr1(step.duration)
    weighted += weight * (1 + 0.5 * (ratio - 1) * attenuation)
    weights += weight
  }
  if (weights === 0) return 1
  return Math.min(1.3, Math.max(0.7, weighted / weights))
}

export type StrengthLoadSource = 'strength-hr-real' | 'strength-hr-est' | 'strength-hr' | 'too-short' | 'strength-proxy'

export interface StrengthLoad {
  tss: number
  source: StrengthLoadSource
  avgHr?: number
}

/** Load of one strength session: measured heart rate, else the simulation, else duration. */
export function strengthSessionLoad(payload: unknown, settings: LoadSettingsInput, averages?: ExerciseLoadAverages | null): StrengthLoad {
  return strengthSessionLoadWithin(payload, settings, averages, null)
}

/** `strengthSessionLoad` with the heart-rate bounds of the settings when already worked out (else null). */
function strengthSessionLoadWithin(
  payload: unknown, settings: LoadSettingsInput, averages: ExerciseLoadAverages | null | undefined, bounds: HrBounds | null,
): StrengthLoad {
  const p = isRecord(payload) ? payload : {}
  const duration = strengthDurationSec(p)
  if (duration >= SHORTEST_SESSION_SEC) {
    const hr = payloadHrTrimpOf(p, summaryFacts(p), duration / 60, settings, bounds)
    if (hr && hr.tss > 0) {
      return {
        tss: round(hr.tss * loadFactor(p, averages)),
        source: p.hrSource === 'estimated' ? 'strength-hr-est' : 'strength-hr-real',
        avgHr: hr.avgHr,
      }
    }
  }
  const sim = simulatedStrengthLoad(p, settings)
  if (sim.tss > 0 && (sim.values?.length ?? 0) >= 60) {
    return { tss: round(sim.tss * loadFactor(p, averages)), source: 'strength-hr', avgHr: sim.avgHr }
  }
  if (duration < SHORTEST_SESSION_SEC) return { tss: 0, source: 'too-short' }
  return { tss: round(((duration / 60) * 0.5 * 0.5 * 100) / 60), source: 'strength-proxy' }
}

// ---- daily loads -----------------------------------------------------------

function sortedDaily(byDay: Map<string, number>): DailyLoad[] {
  return [...byDay.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([day, load]) => ({ day, load }))
}

/** Per day, the summed loads of the cardio sessions (a load of 0 still creates the day). */
export function cardioDailyLoads(entries: readonly EntryLike[], settings: LoadSettingsInput): DailyLoad[] {
  const byDay = new Map<string, number>()
  const bounds = hrBounds(settings)
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || e.kind !== 'cardio') continue
    const day = dayKey(e)
    if (!day) continue
    const { value } = sessionLoadWithin(e, settings, bounds)
    if (value != null) byDay.set(day, (byDay.get(day) ?? 0) + value)
  }
  return sortedDaily(byDay)
}

/** Per day, the summed loads of cardio and strength sessions; days without load are left out. */
export function dailyLoads(entries: readonly EntryLike[], settings: LoadSettingsInput): DailyLoad[] {
  return dailyLoadSeries(entries, settings).combined
}

/** The two daily series of an athlete's sessions: `cardio` as `cardioDailyLoads` makes it, `combined` with the strength sessions too. */
export interface DailyLoadSeries {
  cardio: DailyLoad[]
  combined: DailyLoad[]
}

/**
 * `cardioDailyLoads` of the cardio sessions and, per day, the summed loads
 * above 0 of cardio and strength sessions, each session's load worked out
 * once: each day's loads are added in the order of the sessions.
 */
export function dailyLoadSeries(entries: readonly EntryLike[], settings: LoadSettingsInput): DailyLoadSeries {
  const all = (list(entries) as EntryLike[]).filter(isRecord)
  const strength: unknown[] = []
  for (const e of all) if (e.kind === 'strength') strength.push(e.payload)
  const averages = exerciseLoadAverages(strength)
  const bounds = hrBounds(settings)
  const cardioByDay = new Map<string, number>()
  const byDay = new Map<string, number>()
  for (const e of all) {
    const cardio = e.kind === 'cardio'
    if (!cardio && e.kind !== 'strength') continue
    const day = dayKey(e)
    if (!day) continue
    const value = cardio ? sessionLoadWithin(e, settings, bounds).value : strengthSessionLoadWithin(e.payload, settings, averages, bounds).tss
    if (value == null) continue
    if (cardio) cardioByDay.set(day, (cardioByDay.get(day) ?? 0) + value)
    if (value > 0) byDay.set(day, (byDay.get(day) ?? 0) + value)
  }
  return { cardio: sortedDaily(cardioByDay), combined: sortedDaily(byDay) }
}

// ---- performance-management chart --------------------------------------------

/**
 * Fitness, fatigue and form, one point per calendar day from the first load
 * day to the last (or to today when later), both started at the mean daily
 * load of the span. A day's TSB is CTL − ATL as they stood before that day.
 */
export function buildPmc(daily: readonly DailyLoad[], today?: string | null): PmcPoint[] {
  const span = chartSpan(daily, today)
  if (!span) return []
  const { loads, first, end, seed } = span
  let ctl = seed
  let atl = seed
  const out: PmcPoint[] = []
  let day = addDays('1970-01-01', first)
  for (let n = first; n <= end; n++) {
    const load = loads.get(n) ?? 0
    const tsb = ctl - atl
    ctl = ctl + (load - ctl) / CTL_DAYS
    atl = atl + (load - atl) / ATL_DAYS
    out.push({ day, load, ctl, atl, tsb })
    day = nextDay(day)
  }
  return out
}

/** The fitness (CTL) of each day of `buildPmc(daily, today)`, without making its points. */
export function pmcCtlByDay(daily: readonly DailyLoad[], today?: string | null): Map<string, number> {
  const out = new Map<string, number>()
  const span = chartSpan(daily, today)
  if (!span) return out
  const { loads, first, end, seed } = span
  let ctl = seed
  let day = addDays('1970-01-01', first)
  for (let n = first; n <= end; n++) {
    const load = loads.get(n) ?? 0
    ctl = ctl + (load - ctl) / CTL_DAYS
    out.set(day, ctl)
    day = nextDay(day)
  }
  return out
}

/** `loadSpan` with the chart's last day: the last load day, or today when later. */
function chartSpan(daily: readonly DailyLoad[], today?: string | null): { loads: Map<number, number>; first: number; end: number; seed: number } | null {
  const span = loadSpan(daily)
  if (!span) return null
  const t = typeof today === 'string' ? dayNumber(today) : null
  return { loads: span.loads, first: span.first, end: t != null && t > span.last ? t : span.last, seed: span.seed }
}

/** The loads of the chart by day number, its first and last day and the mean daily load of the span; null without a load day. */
function loadSpan(daily: readonly DailyLoad[]): { loads: Map<number, number>; first: number; last: number; seed: number } | null {
  const loads = new Map<number, number>()
  let first = Infinity
  let last = -Infinity
  let sum = 0
  for (const d of list(daily)) {
    if (!isRecord(d) || typeof d.day !== 'string') continue
    const n = dayNumber(d.day)
    if (n == null) continue
    const load = num(d.load)
    if (load != null) sum += load
    loads.set(n, (loads.get(n) ?? 0) + (load ?? 0))
    if (n < first) first = n
    if (n > last) last = n
  }
  if (loads.size === 0) return null
  return { loads, first, last, seed: sum / (last - first + 1) }
}

/** The form of a chart: the TSB of its last point, and that of its last point not after today (null where there is none). */
export interface PmcForm {
  last: number | null
  atToday: number | null
}

/** The form of the points of a chart (a point whose TSB is not a number does not count for today's). */
export function formOfPoints(points: readonly PmcPoint[], today: string): PmcForm {
  let atToday: number | null = null
  for (const p of points) {
    const tsb = num(p.tsb)
    if (tsb == null || (today && !(p.day <= today))) continue
    atToday = tsb
  }
  return { last: points.length > 0 ? num(points[points.length - 1].tsb) : null, atToday }
}

/**
 * Where a chart stood after its last day: the day, fitness and fatigue after
 * it, and its form (the TSB of that day). Enough to run the chart on to a
 * later day with no load.
 */
export interface PmcState {
  day: string
  ctl: number
  atl: number
  tsb: number
}

/**
 * The form of `buildPmc(daily, today)` without making its points: the same
 * figures, one pass over the days and nothing kept.
 */
export function pmcForm(daily: readonly DailyLoad[], today: string): PmcForm {
  return pmcFormAndState(daily, today).form
}

/**
 * `pmcForm` and where the chart stood after its last day (null without a
 * load day, for a today that is not a day, or when a figure is not a number).
 */
export function pmcFormAndState(daily: readonly DailyLoad[], today: string): { form: PmcForm; state: PmcState | null } {
  const span = loadSpan(daily)
  if (!span) return { form: { last: null, atToday: null }, state: null }
  const t = dayNumber(today)
  if (t == null) return { form: formOfPoints(buildPmc(daily, today), today), state: null }
  const { loads, first, last, seed } = span
  const end = t > last ? t : last
  let ctl = seed
  let atl = seed
  let tsb = 0
  let atToday: number | null = null
  for (let n = first; n <= end; n++) {
    const load = loads.get(n) ?? 0
    tsb = ctl - atl
    ctl = ctl + (load - ctl) / CTL_DAYS
    atl = atl + (load - atl) / ATL_DAYS
    if (n === t) atToday = tsb
  }
  // A form that is not a number leaves today's to an earlier point: the points decide.
  if (atToday != null && num(atToday) == null) return { form: formOfPoints(buildPmc(daily, today), today), state: null }
  const form = { last: num(tsb), atToday }
  const finite = Number.isFinite(ctl) && Number.isFinite(atl) && Number.isFinite(tsb)
  return { form, state: finite ? { day: addDays('1970-01-01', end), ctl, atl, tsb } : null }
}

/**
 * The form of a chart that stood at `state`, run on to `today` with no load
 * step by step as `pmcFormAndState` runs it: the same figures as the whole
 * chart on that day when no load comes after the state's day. Null for a
 * today before that day.
 */
export function pmcFormCarried(state: PmcState, today: string): { form: PmcForm; state: PmcState } | null {
  const from = dayNumber(state.day)
  const t = dayNumber(today)
  if (from == null || t == null || t < from) return null
  let { ctl, atl, tsb } = state
  for (let n = from + 1; n <= t; n++) {
    tsb = ctl - atl
    ctl = ctl + (0 - ctl) / CTL_DAYS
    atl = atl + (0 - atl) / ATL_DAYS
  }
  return { form: { last: num(tsb), atToday: tsb }, state: { day: addDays('1970-01-01', t), ctl, atl, tsb } }
}

/** Acute (7-day) load over a quarter of the chronic (28-day) load at the reference day; null without chronic load. */
export function computeAcwr(daily: readonly DailyLoad[], referenceDay?: string | null): number | null {
  const days: { n: number; load: number }[] = []
  for (const d of list(daily)) {
    if (!isRecord(d) || typeof d.day !== 'string') continue
    const n = dayNumber(d.day)
    if (n != null) days.push({ n, load: num(d.load) ?? 0 })
  }
  if (days.length === 0) return null
  const given = typeof referenceDay === 'string' ? dayNumber(referenceDay) : null
  const ref = given ?? Math.max(...days.map((d) => d.n))
  let acute = 0
  let chronic = 0
  for (const { n, load } of days) {
    if (n > ref) continue
    if (n > ref - ACUTE_DAYS) acute += load
    if (n > ref - CHRONIC_DAYS) chronic += load
  }
  if (chronic / 4 <= 0) return null
  return acute / (chronic / 4)
}
