// Readers of the athletes' documents: every field is tested where it is read
// and anything unusable counts as missing. Also the small numeric and UTC
// calendar helpers that the analytics share (day keys, ISO weeks, rounding
// with halves upward, the upper-middle median).
import { addDays, parseIsoDate } from '../format/dates'
import type { TrainingEntry } from '../training/types'

export { addDays } from '../format/dates'

type Rec = Record<string, unknown>

export const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)

/** A finite number, else null (text, NaN, infinities and absent values are missing). */
export function num(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}

/** A finite number or a numeric text ("72.5", " 80 "); empty text counts as missing. */
export function numOrText(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (typeof v !== 'string' || v.trim() === '') return null
  const n = Number(v.trim())
  return Number.isFinite(n) ? n : null
}

/** A whole number from a number or the leading digits of a text ("8-10" reads as 8). */
export function leadingInt(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? Math.trunc(v) : null
  if (typeof v !== 'string') return null
  const m = /^\s*(\d+)/.exec(v)
  return m ? Number(m[1]) : null
}

/** A decimal from a number or the leading digits of a text ("42.5kg" reads as 42.5). */
export function leadingDecimal(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (typeof v !== 'string') return null
  const m = /^\s*(\d+(?:\.\d+)?)/.exec(v)
  return m ? Number(m[1]) : null
}

/** Planned sets of an exercise (a number or numeric text): missing, 0 or not a number counts as 1. */
export function planSets(v: unknown): number {
  const n = numOrText(v)
  return n == null || Math.trunc(n) <= 0 ? 1 : Math.trunc(n)
}

/** Planned load of an exercise in kg; only loads above 0 count. */
export function planLoad(v: unknown): number | null {
  const n = leadingDecimal(v)
  return n != null && n > 0 ? n : null
}

/** A list, or an empty one. */
export function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v : []
}

/** The records of a list, other elements left out. */
export function records(v: unknown): Rec[] {
  return list(v).filter(isRecord)
}

// Rounding: halves go upward (towards positive infinity).
export const round = (x: number) => Math.round(x)
export const round1 = (x: number) => Math.round(x * 10) / 10
export const round2 = (x: number) => Math.round(x * 100) / 100

/** The element at floor(count / 2) of the sorted values (the upper middle); null when empty. */
export function median(values: readonly number[]): number | null {
  if (values.length === 0) return null
  const s = [...values].sort((a, b) => a - b)
  return s[Math.floor(s.length / 2)]
}

export function mean(values: readonly number[]): number | null {
  if (values.length === 0) return null
  let t = 0
  for (const v of values) t += v
  return t / values.length
}

// ---- days ------------------------------------------------------------------

/** The day of a stamp: its first ten characters; null without a text stamp. */
export function dayOf(stamp: unknown): string | null {
  return typeof stamp === 'string' && stamp.length >= 10 ? stamp.slice(0, 10) : null
}

/** The day key of an entry (first ten characters of `startedAt`), or null. */
export function dayKey(entry: { startedAt?: unknown } | null | undefined): string | null {
  return entry ? dayOf(entry.startedAt) : null
}

/** Today as the current UTC date 'YYYY-MM-DD'. */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10)
}

const DAY_MS = 86_400_000

/** Days since 1970-01-01 of a 'YYYY-MM-DD' day; null for anything else. */
export function dayNumber(day: string): number | null {
  const p = parseIsoDate(day)
  return p ? Date.UTC(p.y, p.m - 1, p.d) / DAY_MS : null
}

/** Whole days from `a` to `b` on the UTC calendar (negative when b is earlier). */
export function daysBetween(a: string, b: string): number | null {
  const x = dayNumber(a)
  const y = dayNumber(b)
  return x == null || y == null ? null : y - x
}

/** The Monday of the ISO week of a day. */
export function weekMonday(day: string): string {
  const p = parseIsoDate(day)
  if (!p) throw new RangeError(`invalid date: ${day}`)
  const dow = (new Date(Date.UTC(p.y, p.m - 1, p.d)).getUTCDay() + 6) % 7
  return addDays(day, -dow)
}

/** The ISO 8601 week of a day, 'YYYY-Www' (the week-numbering year). */
export function isoWeek(day: string): string {
  const thursday = addDays(weekMonday(day), 3)
  const year = Number(thursday.slice(0, 4))
  const jan1 = dayNumber(`${thursday.slice(0, 4)}-01-01`)!
  const week = Math.floor((dayNumber(thursday)! - jan1) / 7) + 1
  return `${year}-W${String(week).padStart(2, '0')}`
}

/** Entries in time order (by `startedAt` as text, missing first); the input is left as it is. */
export function byStartedAt<T extends { startedAt?: unknown }>(entries: readonly T[]): T[] {
  const t = (e: T) => (typeof e.startedAt === 'string' ? e.startedAt : '')
  return [...entries].sort((a, b) => (t(a) < t(b) ? -1 : t(a) > t(b) ? 1 : 0))
}

// ---- sessions --------------------------------------------------------------

export const isCardio = (e: TrainingEntry) => e.kind !== 'strength'
export const isStrength = (e: TrainingEntry) => e.kind === 'strength'
export const payloadOf = (e: { payload?: unknown }): Rec => (isRecord(e.payload) ? e.payload : {})

export type SportClass = 'cycling' | 'walking' | 'running'

/** Cycling, walking or running (anything else) from a sport text; null when missing. */
export function sportClass(sport: unknown): SportClass | null {
  if (typeof sport !== 'string') return null
  const s = sport.toLowerCase()
  if (s.includes('bike') || s.includes('cycl')) return 'cycling'
  if (s.includes('walk')) return 'walking'
  return 'running'
}

/**
 * The sport texts of a run: "run" as the capture app writes it, "running" as
 * the activity-file import does.
 */
export const RUN_SPORTS: ReadonlySet<unknown> = new Set(['run', 'running'])

/** Whether a session's payload is a run: only runs feed VO2max, the threshold, the LTHR and the running records. */
export const isRun = (p: Rec) => RUN_SPORTS.has(p.sport)

/** Outdoor with a position track ("live"); anything else is indoor. */
export const isOutdoor = (p: Rec) => p.mode === 'live'

/** Energy in kcal: `calories`, else `totalCalories`; 0 or less is no value. */
export function caloriesOf(p: Rec): number | null {
  const c = typeof p.calories === 'number' ? num(p.calories) : num(p.totalCalories)
  return c != null && c > 0 ? c : null
}

export interface Sample {
  t: number | null
  dM: number | null
  hr: number | null
  vKmh: number | null
  paceSec: number | null
  cadence: number | null
  alt: number | null
}

/** The samples of a payload, each field a number or null. */
export function samplesOf(p: Rec): Sample[] {
  return records(p.samples).map((s) => ({
    t: num(s.t), dM: num(s.dM), hr: num(s.hr), vKmh: num(s.vKmh), paceSec: num(s.paceSec), cadence: num(s.cadence), alt: num(s.alt),
  }))
}

export interface GpsPoint {
  lat: number
  lng: number
  alt: number | null
  ts: number | null
}

/** The positions of a payload that have both coordinates. */
export function gpsPointsOf(p: Rec): GpsPoint[] {
  const out: GpsPoint[] = []
  for (const g of records(p.gpsPoints)) {
    const lat = num(g.lat)
    const lng = num(g.lng)
    if (lat != null && lng != null) out.push({ lat, lng, alt: num(g.alt), ts: num(g.ts) })
  }
  return out
}

export interface RecoveryHr {
  hrr60: number
  hrr120: number | null
  curve: number[]
}

/** Heart-rate recovery; only a record with a numeric `hrr60` counts. */
export function recoveryHrOf(p: Rec): RecoveryHr | null {
  const r = p.recoveryHr
  if (!isRecord(r)) return null
  const hrr60 = num(r.hrr60)
  if (hrr60 == null) return null
  return { hrr60, hrr120: num(r.hrr120), curve: list(r.curve).filter((v): v is number => num(v) != null) }
}

/** The strength session's step events, timeline and exercises (records only). */
export const exercisesOf = (p: Rec) => records(p.exercises)
export const stepEventsOf = (p: Rec) => records(p.events)
export const timelineOf = (p: Rec) => records(p.plannedTimeline)

/** The RPE of a strength session's feedback, when it is a number. */
export function rpeOf(p: Rec): number | null {
  return isRecord(p.feedback) ? num(p.feedback.rpe) : null
}

// ---- sections --------------------------------------------------------------

export interface BodyProfile {
  weight: number | null
  height: number | null
  age: number | null
  sex: string | null
}

const PROFILE_KEYS = ['misc:app_settings', 'strength', 'cardio'] as const

function settingsItems(settings: unknown): Rec[] {
  return records(settings)
}

function itemValue(items: Rec[], key: string): Rec | null {
  const it = items.find((i) => i.key === key)
  return it && isRecord(it.value) ? it.value : null
}

/** The body profile of the `settings` section; null when no item holds one. */
export function bodyProfile(settings: unknown): BodyProfile | null {
  const items = settingsItems(settings)
  let v: Rec | null = null
  for (const k of PROFILE_KEYS) {
    v = itemValue(items, k)
    if (v) break
  }
  if (!v) {
    const it = items.find((i) => isRecord(i.value) && ('weight' in i.value || 'height' in i.value || 'age' in i.value))
    v = it ? (it.value as Rec) : null
  }
  if (!v) return null
  return {
    weight: numOrText(v.weight),
    height: numOrText(v.height),
    age: numOrText(v.age),
    sex: typeof v.sex === 'string' ? v.sex.trim().toUpperCase() : null,
  }
}

/** The public nickname: the first opted-in item with a non-blank nickname, trimmed. */
export function publicNickname(settings: unknown): string | null {
  for (const it of settingsItems(settings)) {
    const c = isRecord(it.value) ? it.value.community : undefined
    if (isRecord(c) && c.optedIn === true && typeof c.nickname === 'string' && c.nickname.trim() !== '') return c.nickname.trim()
  }
  return null
}

export interface CardioSettings {
  hrMaxOverride: number | null
  hrRestOverride: number | null
  age: number | null
  level: string | null
  thresholdPaceSec: number | null
  sex: string | null
}

/** The load settings of the "cardio" item; `sex` falls back to the profile items. */
export function cardioSettings(settings: unknown): CardioSettings {
  const items = settingsItems(settings)
  const c = itemValue(items, 'cardio') ?? {}
  let sex: string | null = typeof c.sex === 'string' ? c.sex : null
  if (sex == null) {
    for (const k of PROFILE_KEYS) {
      const v = itemValue(items, k)
      if (v && typeof v.sex === 'string') {
        sex = v.sex
        break
      }
    }
  }
  return {
    hrMaxOverride: numOrText(c.hrMaxOverride),
    hrRestOverride: numOrText(c.hrRestOverride),
    age: numOrText(c.age),
    level: typeof c.level === 'string' ? c.level : null,
    thresholdPaceSec: numOrText(c.thresholdPaceSec),
    sex,
  }
}

export interface HrvDay {
  id: string
  rmssd: number | null
  meanHr: number | null
  confidence: number | null
  ibis: number[]
}

/** The daily HRV measurements, in the section's order (duplicates kept). */
export function hrvList(section: unknown): HrvDay[] {
  return records(section)
    .filter((h) => typeof h.id === 'string')
    .map((h) => ({
      id: h.id as string,
      rmssd: num(h.rmssd),
      meanHr: num(h.meanHr),
      confidence: num(h.confidence),
      ibis: list(h.ibis).filter((v): v is number => num(v) != null),
    }))
}

/** The first measurement of a day. */
export function hrvForDay(section: unknown, day: string): HrvDay | null {
  return hrvList(section).find((h) => h.id === day) ?? null
}

export interface WeightPoint {
  day: string
  weightKg: number
}

/** The body-weight log: entries with a day and a weight (number or numeric text). */
export function weightEntries(section: unknown): WeightPoint[] {
  const out: WeightPoint[] = []
  for (const e of records(isRecord(section) ? section.entries : undefined)) {
    const day = dayOf(e.dateIso)
    const w = numOrText(e.weightKg)
    if (day && w != null) out.push({ day, weightKg: w })
  }
  return out
}

export const CIRCUMFERENCE_SITES = Object.freeze([
  'neck', 'shoulders', 'chest', 'waist', 'abdomen', 'hips', 'bicepL', 'bicepR', 'forearmL', 'forearmR', 'thighL', 'thighR',
  'calfL', 'calfR',
] as const)

export type CircumferenceSite = (typeof CIRCUMFERENCE_SITES)[number]

export function circumferenceEntries(section: unknown): Array<{ day: string; sites: Partial<Record<CircumferenceSite, number>> }> {
  const out: Array<{ day: string; sites: Partial<Record<CircumferenceSite, number>> }> = []
  for (const e of records(isRecord(section) ? section.entries : undefined)) {
    const day = dayOf(e.dateIso)
    if (!day) continue
    const sites: Partial<Record<CircumferenceSite, number>> = {}
    const raw = isRecord(e.sites) ? e.sites : {}
    for (const s of CIRCUMFERENCE_SITES) {
      const v = num(raw[s])
      if (v != null) sites[s] = v
    }
    out.push({ day, sites })
  }
  return out
}

/** Recovery tests; entries without a numeric `hrr60` are skipped. */
export function recoveryTestEntries(section: unknown): Array<{ day: string; hrr60: number; hrr120: number | null }> {
  const out: Array<{ day: string; hrr60: number; hrr120: number | null }> = []
  for (const e of records(isRecord(section) ? section.entries : undefined)) {
    const day = dayOf(e.dateIso)
    const hrr60 = num(e.hrr60)
    if (day && hrr60 != null) out.push({ day, hrr60, hrr120: num(e.hrr120) })
  }
  return out
}

/** Velocity analyses with an id; `exercise` "unknown" when missing. */
export function vbtAnalyses(section: unknown): Rec[] {
  return records(section)
    .filter((a) => typeof a.id === 'string' && a.id !== '')
    .map((a) => ({ ...a, exercise: typeof a.exercise === 'string' && a.exercise !== '' ? a.exercise : 'unknown' }))
}

/** Form checks with an id; `exercise` "unknown" when missing; a `holdSummary` marks a hold. */
export function formCheckSessions(section: unknown): Array<Rec & { isHold: boolean }> {
  return records(section)
    .filter((a) => typeof a.id === 'string' && a.id !== '')
    .map((a) => ({
      ...a,
      exercise: typeof a.exercise === 'string' && a.exercise !== '' ? a.exercise : 'unknown',
      isHold: isRecord(a.holdSummary),
    }))
}

export type AnchorName = 'hrMax' | 'hrRest' | 'lthr' | 'thresholdPaceSec'

/** A manual anchor's value; null means that the estimate is used. */
export function manualAnchor(anchors: unknown, name: AnchorName): number | null {
  if (!isRecord(anchors)) return null
  const a = anchors[name]
  if (!isRecord(a) || a.source !== 'manual') return null
  return num(a.value)
}
