// Training load of one cardio session (Banister TRIMP from heart rate, or the
// pace and duration proxies), the heart-rate bounds behind it, the load band
// of a calendar day, and the intensity measures of a session's track and
// samples: great-circle distance, elevation profile, gradient cost,
// grade-adjusted and normalised graded pace, efficiency, decoupling and the
// Edwards TRIMP. Pure functions: bad or missing data give null or empty.
import { gpsPointsOf, isRecord, list, mean, num, round, type CardioSettings, type GpsPoint } from './documents'
import { summaryFacts, type SampleFacts } from './sampleFacts'

type Rec = Record<string, unknown>

/** The fields of a session that the analytics read; anything else is carried along. */
export interface EntryLike {
  kind?: unknown
  startedAt?: unknown
  payload?: unknown
}

/** An athlete's load settings (every field may be null): the fields of the "cardio" settings item. */
export type LoadSettings = CardioSettings

export type LoadSettingsInput = Partial<LoadSettings> | null | undefined

export const SHORTEST_SESSION_SEC = 60
export const TSS_PER_TRIMP = 0.83
export const DEFAULT_THRESHOLD_PACE_SEC = 360

const payloadRec = (p: unknown): Rec => (isRecord(p) ? p : {})
const positive = (v: unknown): number | null => {
  const n = num(v)
  return n != null && n > 0 ? n : null
}
const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x))

// ---- heart-rate bounds -----------------------------------------------------

/** Estimated maximum heart rate: max(120, 208 − 0.7 × age), age 30 when unknown. */
export function estimateHrMax(age: unknown): number {
  const a = num(age) ?? 30
  return Math.max(120, 208 - 0.7 * a)
}

/** Resting heart rate by fitness level. */
export function defaultHrRest(level: unknown): number {
  if (level === 'beginner' || level === 'sedentary') return 70
  if (level === 'advanced') return 50
  return 60
}

/** Maximum and resting heart rate of the settings, overrides first. */
export interface HrBounds {
  max: number
  rest: number
}

export function hrBounds(settings: LoadSettingsInput): HrBounds {
  const s = settings ?? {}
  return {
    max: positive(s.hrMaxOverride) ?? estimateHrMax(s.age),
    rest: positive(s.hrRestOverride) ?? defaultHrRest(s.level),
  }
}

// ---- TRIMP and session load -----------------------------------------------

/** Banister TRIMP: minutes × fraction × k × e^(c × fraction), female constants for "F". */
export function banisterTrimp(minutes: number, fraction: number, sex: unknown): number {
  const female = sex === 'F'
  const k = female ? 0.86 : 0.64
  const c = female ? 1.67 : 1.92
  return minutes * fraction * k * Math.exp(c * fraction)
}

/** TRIMP load from heart-rate samples (30 to 220 bpm, at least 5 values) over the session's minutes. */
export function hrTrimp(samples: unknown, minutes: number, settings: LoadSettingsInput): { tss: number; avgHr: number } | null {
  let sum = 0
  let count = 0
  const ss = list(samples)
  for (let i = 0; i < ss.length; i++) {
    const s = ss[i]
    // Any element without a heart rate (null, text, a record without `hr`) reads as undefined here.
    const hr = s == null ? undefined : (s as Rec).hr
    // NaN and the infinities fail the range test.
    if (typeof hr === 'number' && hr >= 30 && hr <= 220) {
      sum += hr
      count++
    }
  }
  return hrTrimpOf(sum, count, minutes, settings)
}

/** TRIMP load from the sum and count of the heart rates that `hrTrimp` keeps. */
export function hrTrimpOf(sum: number, count: number, minutes: number, settings: LoadSettingsInput): { tss: number; avgHr: number } | null {
  return count < 5 ? null : hrTrimpWithin(sum, count, minutes, settings, hrBounds(settings))
}

/** `hrTrimpOf` with the heart-rate bounds of the settings already worked out (at least 5 values). */
function hrTrimpWithin(sum: number, count: number, minutes: number, settings: LoadSettingsInput, bounds: HrBounds): { tss: number; avgHr: number } {
  const avgHr = sum / count
  const { max, rest } = bounds
  const fraction = max - rest <= 0 ? 0 : clamp((avgHr - rest) / (max - rest), 0, 1)
  const trimp = banisterTrimp(minutes, fraction, settings?.sex)
  return { tss: round(trimp * TSS_PER_TRIMP), avgHr: round(avgHr) }
}

/** TRIMP load of a payload's samples, or of the facts that stand for them in a summary. */
export function payloadHrTrimp(p: Rec, minutes: number, settings: LoadSettingsInput): { tss: number; avgHr: number } | null {
  return payloadHrTrimpOf(p, summaryFacts(p), minutes, settings, null)
}

/**
 * `payloadHrTrimp` with the payload's facts already looked up, and the
 * heart-rate bounds of the settings when already worked out (else null).
 */
export function payloadHrTrimpOf(
  p: Rec, facts: SampleFacts | undefined, minutes: number, settings: LoadSettingsInput, bounds: HrBounds | null,
): { tss: number; avgHr: number } | null {
  if (!facts) return hrTrimp(p.samples, minutes, settings)
  if (facts.hrCount < 5) return null
  return hrTrimpWithin(facts.hrSum, facts.hrCount, minutes, settings, bounds ?? hrBounds(settings))
}

export type CardioLoadSource = 'too-short' | 'hr-trimp' | 'pace' | 'duration'

export interface CardioLoad {
  value: number | null
  source: CardioLoadSource
}

/** Load of one cardio session: heart-rate TRIMP, else the pace proxy, else the duration proxy. */
export function sessionLoad(entry: EntryLike | null | undefined, settings: LoadSettingsInput): CardioLoad {
  return sessionLoadWithin(entry, settings, null)
}

/** `sessionLoad` with the heart-rate bounds of the settings when already worked out (else null). */
export function sessionLoadWithin(entry: EntryLike | null | undefined, settings: LoadSettingsInput, bounds: HrBounds | null): CardioLoad {
  const p = payloadRec(entry?.payload)
  const facts = summaryFacts(p)
  let duration = num(p.elapsedSec)
  if (duration == null) {
    if (facts) duration = facts.lastT
    else {
      const samples = list(p.samples)
      const last = samples.length > 0 ? samples[samples.length - 1] : undefined
      duration = isRecord(last) ? num(last.t) : null
    }
  }
  if (duration == null || duration < SHORTEST_SESSION_SEC) return { value: null, source: 'too-short' }
  const minutes = duration / 60
  const hr = payloadHrTrimpOf(p, facts, minutes, settings, bounds)
  if (hr) return { value: hr.tss, source: 'hr-trimp' }
  const pace = positive(p.avgPaceSec)
  if (pace != null) {
    const threshold = positive(settings?.thresholdPaceSec) ?? DEFAULT_THRESHOLD_PACE_SEC
    const intensity = clamp(threshold / pace, 0.4, 1.3)
    return { value: round((minutes * intensity * intensity * 100) / 60), source: 'pace' }
  }
  return { value: round((minutes * 0.7 * 0.7 * 100) / 60), source: 'duration' }
}

// ---- load band -------------------------------------------------------------

/** Multiples of the reference that separate the bands of a calendar day. */
export const loadBandRatios = Object.freeze([1, 2, 3.5] as const)

/** Band 0 (no load) to 4 of a day's load against a reference (the day's CTL). */
export function loadBand(load: unknown, reference?: unknown): 0 | 1 | 2 | 3 | 4 {
  const l = num(load)
  if (l == null || l <= 0) return 0
  const ref = num(reference)
  const bounds = ref != null && ref > 0 ? loadBandRatios.map((r) => r * Math.max(ref, 15)) : [25, 50, 90]
  if (l <= bounds[0]) return 1
  if (l <= bounds[1]) return 2
  if (l <= bounds[2]) return 3
  return 4
}

// ---- distance and elevation -------------------------------------------------

export const EARTH_RADIUS_M = 6_371_000

/** Great-circle distance in metres (haversine on a sphere of 6,371 km). */
export function haversineM(lat1: number, lng1: number, lat2: number, lng2: number): number {
  const rad = Math.PI / 180
  const dPhi = (lat2 - lat1) * rad
  const dLambda = (lng2 - lng1) * rad
  const a = Math.sin(dPhi / 2) ** 2 + Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(dLambda / 2) ** 2
  return 2 * EARTH_RADIUS_M * Math.asin(Math.min(1, Math.sqrt(a)))
}

export interface ProfilePoint {
  distM: number
  altM: number
}

function pointsOf(points: unknown): GpsPoint[] {
  return gpsPointsOf({ gpsPoints: points })
}

/**
 * Smoothed elevation along the track: one point per position with both
 * coordinates, at its cumulative distance, with the mean of the altitudes
 * present among the `half` positions on each side. A position whose window
 * holds no altitude takes the nearest altitude of the track; a track
 * without any altitude is flat at 0 m. The profile is frozen.
 */
export function elevationProfile(points: unknown, half = 5): readonly ProfilePoint[] {
  const pts = pointsOf(points)
  if (pts.length < 2) return Object.freeze([] as ProfilePoint[])
  const n = pts.length
  const h = Math.max(0, Math.floor(num(half) ?? 5))
  // Prefix sums of the present altitudes and of their count.
  const sum = new Float64Array(n + 1)
  const cnt = new Int32Array(n + 1)
  for (let i = 0; i < n; i++) {
    const a = pts[i].alt
    sum[i + 1] = sum[i] + (a ?? 0)
    cnt[i + 1] = cnt[i] + (a != null ? 1 : 0)
  }
  // Nearest present altitude on each side, for windows without one.
  const prev = new Array<number | null>(n)
  const next = new Array<number | null>(n)
  let last: number | null = null
  for (let i = 0; i < n; i++) prev[i] = last = pts[i].alt ?? last
  last = null
  for (let i = n - 1; i >= 0; i--) next[i] = last = pts[i].alt ?? last
  const out: ProfilePoint[] = []
  let dist = 0
  for (let i = 0; i < n; i++) {
    if (i > 0) dist += haversineM(pts[i - 1].lat, pts[i - 1].lng, pts[i].lat, pts[i].lng)
    const lo = Math.max(0, i - h)
    const hi = Math.min(n - 1, i + h)
    const c = cnt[hi + 1] - cnt[lo]
    let alt: number
    if (c > 0) alt = (sum[hi + 1] - sum[lo]) / c
    else alt = nearestAltitude(i, pts, prev, next)
    out.push(Object.freeze({ distM: dist, altM: alt }))
  }
  return Object.freeze(out)
}

function nearestAltitude(i: number, pts: GpsPoint[], prev: (number | null)[], next: (number | null)[]): number {
  const before = prev[i]
  const after = next[i]
  if (before == null) return after ?? 0
  if (after == null) return before
  // Both sides have one: the closer by index, the earlier on a tie.
  let b = i
  while (pts[b].alt == null) b--
  let a = i
  while (pts[a].alt == null) a++
  return i - b <= a - i ? before : after
}

interface ProfileIndex {
  d: Float64Array
  a: Float64Array
}

// Distances and altitudes of the frozen profiles in contiguous arrays, so that a
// lookup on a long profile touches few cache lines.
const profileIndexes = new WeakMap<readonly ProfilePoint[], ProfileIndex>()

function profileIndex(profile: readonly ProfilePoint[]): ProfileIndex | null {
  if (!Object.isFrozen(profile)) return null
  let ix = profileIndexes.get(profile)
  if (!ix) {
    const n = profile.length
    ix = { d: new Float64Array(n), a: new Float64Array(n) }
    for (let i = 0; i < n; i++) {
      ix.d[i] = profile[i].distM
      ix.a[i] = profile[i].altM
    }
    profileIndexes.set(profile, ix)
  }
  return ix
}

/**
 * Altitude at a distance along the profile (binary search, linear between
 * points); null for an empty profile. Profiles from `elevationProfile` are
 * frozen and searched in an index built on their first lookup.
 */
export function altitudeAt(profile: readonly ProfilePoint[], d: number): number | null {
  const n = profile.length
  if (n === 0) return null
  const ix = profileIndex(profile)
  if (ix) return lookup(ix.d, ix.a, n, d)
  if (!(d > profile[0].distM)) return profile[0].altM
  if (d >= profile[n - 1].distM) return profile[n - 1].altM
  // The first point whose distance reaches d (index 1 or later).
  let lo = 1
  let hi = n - 1
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (profile[mid].distM >= d) hi = mid
    else lo = mid + 1
  }
  const a = profile[lo - 1]
  const b = profile[lo]
  const len = b.distM - a.distM || 1
  return a.altM + ((b.altM - a.altM) * (d - a.distM)) / len
}

function lookup(ds: Float64Array, as: Float64Array, n: number, d: number): number {
  if (!(d > ds[0])) return as[0]
  if (d >= ds[n - 1]) return as[n - 1]
  let lo = 1
  let hi = n - 1
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (ds[mid] >= d) hi = mid
    else lo = mid + 1
  }
  const len = ds[lo] - ds[lo - 1] || 1
  return as[lo - 1] + ((as[lo] - as[lo - 1]) * (d - ds[lo - 1])) / len
}

// ---- gradient cost and graded paces -----------------------------------------

/** The gradients (rise / run) over which the energy-cost polynomial was fitted. */
export const GRADE_RANGE = Object.freeze({ min: -0.45, max: 0.45 })

/**
 * Energy cost of running on a gradient relative to the flat (Minetti's
 * polynomial). Gradients beyond the fitted range are clamped to it: outside
 * it the polynomial turns negative downhill and explodes on GPS noise.
 */
export function gradeCostFactor(g: number): number {
  const x = Number.isFinite(g) ? clamp(g, GRADE_RANGE.min, GRADE_RANGE.max) : 0
  return (155.4 * x ** 5 - 30.4 * x ** 4 - 43.3 * x ** 3 + 46.3 * x ** 2 + 19.5 * x + 3.6) / 3.6
}

/** Grade-adjusted pace of the track in s/km: the flat pace of the same effort; null without time stamps. */
export function gpsGradedPace(points: unknown): number | null {
  const pts = pointsOf(points).filter((p) => p.ts != null)
  if (pts.length < 2) return null
  const profile = elevationProfile(pts)
  let running = 0
  let equivalent = 0
  let time = 0
  for (let i = 1; i < pts.length; i++) {
    const d = haversineM(pts[i - 1].lat, pts[i - 1].lng, pts[i].lat, pts[i].lng)
    const dt = ((pts[i].ts as number) - (pts[i - 1].ts as number)) / 1000
    if (!(d > 0) || !(dt > 0)) {
      running += d
      continue
    }
    const a0 = altitudeAt(profile, running)
    const a1 = altitudeAt(profile, running + d)
    const grade = a0 == null || a1 == null ? 0 : (a1 - a0) / d
    equivalent += gradeCostFactor(grade) * d
    time += dt
    running += d
  }
  if (equivalent <= 0 || time <= 0) return null
  return (time / equivalent) * 1000
}

export const GRADED_SPEED_CAP_MS = 15

/** Graded speed (m/s, capped at 15) of each sample from the previous one; position 0 has none. */
export function gradedSpeeds(samples: unknown, profile: readonly ProfilePoint[]): (number | null)[] {
  const ss = list(samples)
  const out: (number | null)[] = []
  let prevT: number | null = null
  let prevD: number | null = null
  for (let i = 0; i < ss.length; i++) {
    const s = isRecord(ss[i]) ? (ss[i] as Rec) : {}
    const t = num(s.t)
    const dM = num(s.dM)
    if (i > 0) {
      const dd = dM != null && prevD != null ? dM - prevD : NaN
      const dt = t != null && prevT != null ? t - prevT : NaN
      if (!(dd >= 0) || !(dt > 0)) out.push(0)
      else {
        let grade = 0
        if (profile.length > 0 && dd > 0) {
          const a0 = altitudeAt(profile, prevD as number)
          const a1 = altitudeAt(profile, dM as number)
          if (a0 != null && a1 != null) grade = (a1 - a0) / dd
        }
        out.push(Math.min(GRADED_SPEED_CAP_MS, (dd / dt) * gradeCostFactor(grade)))
      }
    } else out.push(null)
    prevT = t
    prevD = dM
  }
  return out
}

/** Normalised graded pace in s/km: fourth-power mean of the 30-second rolling graded speed. */
export function normalizedGradedPace(samples: unknown, profile: readonly ProfilePoint[]): number | null {
  const ss = list(samples)
  if (ss.length < 2) return null
  const speeds = gradedSpeeds(ss, profile)
    .slice(1)
    .map((v) => (v != null && Number.isFinite(v) ? v : 0))
  const t0 = isRecord(ss[0]) ? num(ss[0].t) : null
  const t1 = isRecord(ss[1]) ? num(ss[1].t) : null
  const diff = t0 != null && t1 != null ? t1 - t0 : NaN
  const step = Number.isFinite(diff) && diff !== 0 ? diff : 5
  const window = Math.max(1, round(30 / step))
  let acc = 0
  let fourth = 0
  for (let i = 0; i < speeds.length; i++) {
    acc += speeds[i]
    if (i >= window) acc -= speeds[i - window]
    const m = acc / Math.min(i + 1, window)
    fourth += m ** 4
  }
  const c = (fourth / speeds.length) ** 0.25
  if (!(c > 0)) return null
  return 1000 / c
}

/** Efficiency factor: metres per second per beat per minute. */
export function efficiencyFactor(paceSecPerKm: unknown, avgHr: unknown): number | null {
  const p = positive(paceSecPerKm)
  const h = positive(avgHr)
  if (p == null || h == null) return null
  return 1000 / p / h
}

/** Aerobic decoupling in %: how far speed per heartbeat fell from the first half to the second. */
export function aerobicDecoupling(samples: unknown): number | null {
  const kept: { v: number; hr: number }[] = []
  for (const s of list(samples)) {
    if (!isRecord(s)) continue
    const v = num(s.vKmh)
    const hr = num(s.hr)
    if (v != null && hr != null && hr > 0) kept.push({ v, hr })
  }
  if (kept.length < 4) return null
  const cut = Math.floor(kept.length / 2)
  const ratio = (part: { v: number; hr: number }[]) =>
    (mean(part.map((x) => x.v)) as number) / (mean(part.map((x) => x.hr)) as number)
  const first = ratio(kept.slice(0, cut))
  const second = ratio(kept.slice(cut))
  if (first === 0) return null
  return ((first - second) / first) * 100
}

/** Edwards TRIMP: minutes in each zone times the zone number. */
export function edwardsTrimp(timeInZones: unknown): number {
  let total = 0
  for (const z of list(timeInZones)) {
    if (!isRecord(z)) continue
    const sec = num(z.sec)
    const zone = num(z.zone)
    if (sec != null && zone != null) total += (sec / 60) * zone
  }
  return total
}
