// What the roster, the athlete overview, the cardio pages, load and form and
// the measurements pages show, computed from the store's documents: roster
// cards, searched pages, weekly bars, the ratio chip, the heatmap and calendar
// grids, the cardio filters and figures, and the measurement cards' values.
import { activityCalendar, type ActivityCalendar } from './calendar'
import { summarizeCardio, type CardioSummary } from './cardioSummary'
import { addDays, byStartedAt, dayKey, dayNumber, isRecord, num, payloadOf, weekMonday } from './documents'
import { ATL_DAYS, buildPmc, CTL_DAYS, dailyLoadSeries, dailyLoads, pmcCtlByDay, type DailyLoad, type PmcPoint } from './pmc'
import { tsbVerdict } from './readiness'
import { loadBand, type EntryLike, type LoadSettingsInput } from './trainingLoad'
import type { TrainingEntry } from '../training/types'

export const MINUS = '\u2212'
export const DASH = '–'

// ---- roster -----------------------------------------------------------------------

export interface RosterCard {
  sessionCount: number
  strengthCount: number
  cardioCount: number
  cardio: CardioSummary
  ctl: number | null
  tsb: number | null
}

const isDated = (e: EntryLike) => typeof e.startedAt === 'string' && e.startedAt !== ''

/**
 * Where an athlete's performance-management chart stood at its last point:
 * enough to carry the card to a later day without its entries. `day` is the
 * chart's last day, `lastLoadDay` its last day with a load, `ctl` and `atl`
 * the values after that day.
 */
export interface RosterChart {
  day: string
  lastLoadDay: string
  ctl: number
  atl: number
}

/** The roster card and where its chart stood (null without any load). */
export function rosterCardAndChart(entries: readonly EntryLike[], settings: LoadSettingsInput, today: string): { card: RosterCard; chart: RosterChart | null } {
  const dated = entries.filter(isDated)
  const daily = dailyLoads(entries, settings)
  const pmc = buildPmc(daily, today)
  const last = pmc.length > 0 ? pmc[pmc.length - 1] : null
  // The chart's last day with a load, as `buildPmc` finds it.
  let lastLoad: number | null = null
  for (const d of daily) {
    const n = dayNumber(d.day)
    if (n != null && (lastLoad === null || n > lastLoad)) lastLoad = n
  }
  const card: RosterCard = {
    sessionCount: dated.length,
    strengthCount: dated.filter((e) => e.kind === 'strength').length,
    cardioCount: dated.filter((e) => e.kind === 'cardio').length,
    cardio: summarizeCardio(dated),
    ctl: last ? last.ctl : null,
    tsb: last ? last.tsb : null,
  }
  const chart = last && lastLoad !== null ? { day: last.day, lastLoadDay: addDays('1970-01-01', lastLoad), ctl: last.ctl, atl: last.atl } : null
  return { card, chart }
}

export function rosterCard(entries: readonly EntryLike[], settings: LoadSettingsInput, today: string): RosterCard {
  return rosterCardAndChart(entries, settings, today).card
}

/**
 * The card made with `chart` carried to `today`, the entries unchanged: the
 * chart runs on from its last day with no load, step by step as `buildPmc`
 * runs it, so the figures are those of `rosterCard` on that day. Null when
 * the chart would end earlier than it did (today before the day it was made
 * on, with no load since): the card is then worked out afresh.
 */
export function carriedRosterCard(card: RosterCard, chart: RosterChart | null, today: string): { card: RosterCard; chart: RosterChart | null } | null {
  if (chart === null) return card.ctl === null && card.tsb === null ? { card, chart } : null
  const from = dayNumber(chart.day)
  const lastLoad = dayNumber(chart.lastLoadDay)
  if (from == null || lastLoad == null || lastLoad > from || !Number.isFinite(chart.ctl) || !Number.isFinite(chart.atl)) return null
  const t = dayNumber(today)
  const end = t != null && t > lastLoad ? t : lastLoad
  if (end < from) return null
  if (end === from) return { card, chart }
  let ctl = chart.ctl
  let atl = chart.atl
  let tsb = card.tsb ?? 0
  for (let n = from + 1; n <= end; n++) {
    tsb = ctl - atl
    ctl = ctl + (0 - ctl) / CTL_DAYS
    atl = atl + (0 - atl) / ATL_DAYS
  }
  return { card: { ...card, ctl, tsb }, chart: { day: addDays('1970-01-01', end), lastLoadDay: chart.lastLoadDay, ctl, atl } }
}

/** Rounded to a whole number, the minus written as U+2212, "–" without a value. */
export function signedWhole(v: number | null | undefined): string {
  if (v == null || !Number.isFinite(v)) return DASH
  const r = Math.round(v)
  return r < 0 ? `${MINUS}${-r}` : String(r)
}

/** The colour class of a form figure, from the unrounded value. */
export function formTone(tsb: number | null | undefined): 'green' | 'amber' | 'red' | 'plain' {
  const v = tsbVerdict(tsb)
  return v.level === 'unknown' ? 'plain' : v.level
}

/** Card distance: whole km from 10 km on, one decimal below. */
export function cardKm(metres: number): string {
  const km = (Number.isFinite(metres) ? metres : 0) / 1000
  return km >= 10 ? `${Math.round(km)} km` : `${km.toFixed(1)} km`
}

export function initials(name: unknown): string {
  return String(name ?? '').split(/\s+/).filter(Boolean).slice(0, 2).map((w) => w[0]).join('').toUpperCase()
}

export const ROSTER_PAGE = 12

export function rosterMatches<T extends { displayName?: unknown; name?: unknown }>(athletes: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...athletes]
  return athletes.filter((a) => String(a.displayName || a.name || '').toLowerCase().includes(q))
}

export const pageCount = (n: number, size: number) => Math.max(1, Math.ceil(n / size))

// ---- athlete overview ---------------------------------------------------------------

export interface WeekBar { week: string; label: string; load: number }

/** Loads summed by the Monday of their UTC week; the latest `keep` weeks that have a load. */
export function weeklyLoads(daily: readonly DailyLoad[], keep = 12): WeekBar[] {
  // By the day number of the week's Monday: the day's text is read once, the Monday's written once a week.
  const byMonday = new Map<number, number>()
  for (const d of daily) {
    if (!(d.load > 0)) continue
    const n = dayNumber(d.day)
    if (n == null) throw new RangeError(`invalid date: ${d.day}`)
    // 1970-01-01 was a Thursday: the days since the Monday are (n + 3) modulo 7.
    const monday = n - ((((n + 3) % 7) + 7) % 7)
    byMonday.set(monday, (byMonday.get(monday) ?? 0) + d.load)
  }
  const sums = new Map<string, number>()
  for (const [monday, load] of byMonday) sums.set(addDays('1970-01-01', monday), load)
  return [...sums.entries()]
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .slice(-keep)
    .map(([week, load]) => ({ week, label: week.slice(5), load }))
}

export function acwrTone(acwr: number): 'bad' | 'warning' | 'good' {
  if (acwr > 1.5 || acwr < 0.8) return 'bad'
  if (acwr > 1.3) return 'warning'
  return 'good'
}

/** The load page's ratio colour: green from 0.8 to 1.3 inclusive. */
export const acwrGreen = (acwr: number | null) => acwr != null && acwr >= 0.8 && acwr <= 1.3

export interface HeatCell { day: string; count: number; load: number; band: 0 | 1 | 2 | 3 | 4; opacity: number }

export const bandOpacity = (b: number) => 0.22 + (0.62 * (b - 1)) / 3

/** Eight weeks of seven days (Monday first) ending with the week of the calendar's last day. */
export function heatmapWeeks(calendar: ActivityCalendar, ctlByDay: ReadonlyMap<string, number>): HeatCell[][] {
  if (calendar.days.length === 0) return []
  const anchor = calendar.days[calendar.days.length - 1].day
  const start = addDays(weekMonday(anchor), -49)
  const byDay = new Map(calendar.days.map((d) => [d.day, d]))
  const weeks: HeatCell[][] = []
  for (let w = 0; w < 8; w++) {
    const col: HeatCell[] = []
    for (let k = 0; k < 7; k++) {
      const day = addDays(start, w * 7 + k)
      const d = byDay.get(day)
      const band = d && d.count > 0 ? loadBand(d.load, ctlByDay.get(day) ?? 0) : 0
      col.push({ day, count: d?.count ?? 0, load: d?.load ?? 0, band, opacity: band === 0 ? 0 : bandOpacity(band) })
    }
    weeks.push(col)
  }
  return weeks
}

export interface MonthCell { day: string; date: number; sessions: TrainingEntry[] }

/** The month's grid: leading blanks up to its first day (Monday first), then one cell a day. */
export function monthGrid(year: number, month: number, entries: readonly TrainingEntry[]): Array<MonthCell | null> {
  const first = new Date(Date.UTC(year, month, 1))
  const lead = (first.getUTCDay() + 6) % 7
  const days = new Date(Date.UTC(year, month + 1, 0)).getUTCDate()
  // Only the month's days collect their sessions.
  const byDay = new Map<string, TrainingEntry[]>()
  for (let d = 1; d <= days; d++) byDay.set(`${year}-${String(month + 1).padStart(2, '0')}-${String(d).padStart(2, '0')}`, [])
  for (const e of entries) {
    const d = dayKey(e)
    if (d) byDay.get(d)?.push(e)
  }
  const out: Array<MonthCell | null> = Array.from({ length: lead }, () => null)
  let d = 0
  for (const [day, sessions] of byDay) out.push({ day, date: ++d, sessions: byStartedAt(sessions) })
  return out
}

export interface OverviewData {
  summary: CardioSummary
  calendar: ActivityCalendar
  ctlByDay: Map<string, number>
  pmc: PmcPoint[]
  cardioDaily: DailyLoad[]
  combinedDaily: DailyLoad[]
}

export function overviewData(entries: readonly TrainingEntry[], settings: LoadSettingsInput, today: string): OverviewData {
  // Each session's load once, for both series: the cardio sessions' and all sessions'.
  const { cardio: cardioDaily, combined: combinedDaily } = dailyLoadSeries(entries, settings)
  const loads = new Map<string, number>()
  for (const d of combinedDaily) loads.set(d.day, d.load)
  return {
    summary: summarizeCardio(entries),
    calendar: activityCalendar(entries, loads),
    ctlByDay: pmcCtlByDay(combinedDaily, today),
    pmc: buildPmc(cardioDaily, today),
    cardioDaily,
    combinedDaily,
  }
}

// ---- cardio ---------------------------------------------------------------------------

export type ModeFilter = 'all' | 'live' | 'tread'
export type SportFilter = 'all' | 'run' | 'walk'

export function cardioFilter(entries: readonly TrainingEntry[], mode: ModeFilter, sport: SportFilter): TrainingEntry[] {
  return entries.filter((e) => {
    const p = payloadOf(e)
    if (mode === 'live' && p.mode !== 'live') return false
    if (mode === 'tread' && p.mode === 'live') return false
    const s = String(p.sport ?? '').toLowerCase()
    if (sport === 'run' && !s.includes('run')) return false
    if (sport === 'walk' && !s.includes('walk')) return false
    return true
  })
}

/** Hours and minutes: "1h 01m" from one hour on, "59m" below; "–" when negative or not a number. */
export function hoursMinutes(sec: unknown): string {
  if (typeof sec !== 'number' || !Number.isFinite(sec) || sec < 0) return DASH
  const m = Math.floor(Math.floor(sec) / 60)
  return m >= 60 ? `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, '0')}m` : `${m}m`
}

/** Seconds per km of each session, null for 50 m or less or no positive time. */
export function pacePoints(entries: readonly TrainingEntry[]): Array<number | null> {
  return entries.map((e) => {
    const p = payloadOf(e)
    const d = num(p.distanceM)
    const s = num(p.elapsedSec)
    return d != null && d > 50 && s != null && s > 0 ? Math.round((s / d) * 1000) : null
  })
}

export function recoveryLabel(rec: unknown, prefix: string): string | null {
  if (!isRecord(rec)) return null
  const hrr60 = num(rec.hrr60)
  if (hrr60 == null || !Array.isArray(rec.curve) || rec.curve.length === 0) return null
  const hrr120 = num(rec.hrr120)
  return `${prefix} · HRR60 ${MINUS}${hrr60}${hrr120 != null ? ` · HRR120 ${MINUS}${hrr120}` : ''} bpm`
}

// ---- load and form ----------------------------------------------------------------------

export interface Longest { entry: TrainingEntry; value: number; day: string; sport: string }

export function longestBy(entries: readonly TrainingEntry[], field: 'elapsedSec' | 'distanceM'): Longest | null {
  let best: Longest | null = null
  for (const e of entries) {
    if (e.kind !== 'cardio') continue
    const p = payloadOf(e)
    const v = num(p[field])
    if (v == null || (best && v <= best.value)) continue
    best = { entry: e, value: v, day: String(e.startedAt ?? '').slice(0, 10), sport: typeof p.sport === 'string' && p.sport ? p.sport : e.kind }
  }
  return best
}

// ---- measurements ----------------------------------------------------------------------

/** A change rounded to 0.1 with "+" when positive, the unit after it; null without two values. */
export function deltaText(values: readonly number[], unit: string, round1 = true): string | null {
  if (values.length < 2) return null
  const raw = values[values.length - 1] - values[values.length - 2]
  const d = round1 ? Math.round(raw * 10) / 10 : raw
  return `${d > 0 ? '+' : ''}${d}${unit}`
}

export function deltaTone(values: readonly number[]): 'good' | 'bad' | 'neutral' {
  if (values.length < 2) return 'neutral'
  const d = values[values.length - 1] - values[values.length - 2]
  return d > 0 ? 'good' : d < 0 ? 'bad' : 'neutral'
}

/** The spark line's points in a 100 × 28 box; empty with fewer than two finite values. */
export function sparkPoints(values: readonly number[]): string {
  const v = values.filter((x) => Number.isFinite(x))
  if (v.length < 2) return ''
  const min = Math.min(...v)
  const range = Math.max(...v) - min || 1
  return v.map((x, i) => `${(i * 100) / (v.length - 1)},${26 - ((x - min) / range) * 24}`).join(' ')
}

export const SITES = Object.freeze([
  'neck', 'shoulders', 'chest', 'waist', 'abdomen', 'hips', 'bicepL', 'bicepR', 'forearmL', 'forearmR', 'thighL', 'thighR', 'calfL', 'calfR',
] as const)
export type Site = (typeof SITES)[number]

const circEntries = (log: unknown) => (isRecord(log) && Array.isArray(log.entries) ? log.entries.filter(isRecord) : [])

export function presentSites(log: unknown): Site[] {
  const es = circEntries(log)
  return SITES.filter((s) => es.some((e) => isRecord(e.sites) && typeof e.sites[s] === 'number' && Number.isFinite(e.sites[s])))
}

export function siteSeries(log: unknown, site: Site): Array<{ day: string; cm: number }> {
  const out: Array<{ day: string; cm: number }> = []
  for (const e of circEntries(log)) {
    const v = isRecord(e.sites) ? e.sites[site] : undefined
    if (typeof e.dateIso !== 'string' || typeof v !== 'number' || !Number.isFinite(v)) continue
    out.push({ day: e.dateIso.slice(0, 10), cm: v })
  }
  return out.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}

export function recoverySeries(log: unknown): Array<{ day: string; hrr60: number; hrr120: number | null }> {
  const out: Array<{ day: string; hrr60: number; hrr120: number | null }> = []
  for (const e of circEntries(log)) {
    if (typeof e.dateIso !== 'string' || typeof e.hrr60 !== 'number' || !Number.isFinite(e.hrr60)) continue
    out.push({ day: e.dateIso.slice(0, 10), hrr60: e.hrr60, hrr120: typeof e.hrr120 === 'number' && Number.isFinite(e.hrr120) ? e.hrr120 : null })
  }
  return out.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0))
}
