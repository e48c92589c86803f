// The form (PMC), strength (1RM) and aerobic (VO2max) curves projected over
// simulated sessions, with each week's summary.
import { addDays, dayNumber, isRecord, list, num, records } from '../documents'
import { computeAcwr, type DailyLoad, type PmcPoint } from '../pmc'
import { AEROBIC, bandHalfWidth, clampHorizon, type FormPoint, type ProjectedWeek, PROJECTION, type SimulatedSession, STRENGTH, type TwinProjection, type TwinState } from './model'
import { finite, sortSessions } from './helpers'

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
