// The triage list of the Riviv Idirud page: one row per athlete with its
// status colour, and the counters, filter and sort of the list. Pure.
import type { Readiness } from '../analytics/readiness'
import { addDays, dayKey, dayNumber, isRecord, num } from '../analytics/documents'
import {
  computeAcwr, exerciseLoadAverages, pmcForm, pmcFormAndState, pmcFormCarried, strengthSessionLoad, type DailyLoad, type PmcForm, type PmcState,
} from '../analytics/pmc'
import { trainingLoadSettings } from '../analytics/profile'
import { readinessOfForm } from '../analytics/readiness'
import { sessionLoad } from '../analytics/trainingLoad'
import type { TrainingEntry } from '../db'
import { athleteName, type TriageData, type TriageSources } from './reportData'

export type TriageStatus = 'red' | 'amber' | 'green'

export interface TriageRow {
  vaultId: string
  name: string
  lastActivityDay: string | null
  daysSinceLast: number | null
  isStale: boolean
  weeklyLoad: number[]
  readiness: { level: string; label: string; hrvZ?: number | null; tsb?: number | null; [k: string]: unknown }
  tsb: number | null
  acwr: number | null
  status: TriageStatus
}

export function triageStatus(row: Pick<TriageRow, 'isStale' | 'readiness' | 'acwr' | 'daysSinceLast'>): TriageStatus {
  const level = row.readiness?.level
  const acwr = num(row.acwr)
  const days = num(row.daysSinceLast)
  if (row.isStale || level === 'red' || (acwr != null && acwr > 1.5)) return 'red'
  if (level === 'amber' || (acwr != null && (acwr < 0.8 || acwr > 1.3)) || (days != null && days > 3)) return 'amber'
  return 'green'
}

export function triageRow(data: TriageData, todayIso: string = data.todayIso): TriageRow {
  let last: string | null = null
  for (const e of data.entries) {
    if (e.kind !== 'cardio' && e.kind !== 'strength') continue
    const d = dayKey(e)
    if (d && (last == null || d > last)) last = d
  }
  const t = dayNumber(todayIso)
  const l = last ? dayNumber(last) : null
  const daysSinceLast = t != null && l != null ? Math.floor(t - l) : null
  const byDay = new Map(data.daily.map((d) => [d.day, d.load]))
  const weeklyLoad: number[] = []
  for (let i = 6; i >= 0; i--) weeklyLoad.push(num(byDay.get(addDays(todayIso, -i))) ?? 0)
  const readiness = data.readiness ? { ...data.readiness } : { level: 'unknown', label: '–' }
  const p = data.pmc.length > 0 ? data.pmc[data.pmc.length - 1] : null
  const base = {
    vaultId: data.vaultId,
    name: data.name,
    lastActivityDay: last,
    daysSinceLast,
    isStale: daysSinceLast != null && daysSinceLast > 7,
    weeklyLoad,
    readiness,
    tsb: num(p?.tsb),
    acwr: num(data.acwrNow),
  }
  return { ...base, status: triageStatus(base) }
}

const byDayOrder = (byDay: Map<string, number>): DailyLoad[] =>
  [...byDay.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([day, load]) => ({ day, load }))

/** What the rows read of an athlete's sessions in one pass: the last day, whether the athlete lifts, each cardio session's load and the cardio loads by day. */
interface SessionLoads {
  entries: TrainingEntry[]
  settings: ReturnType<typeof trainingLoadSettings>
  last: string | null
  hasStrength: boolean
  /** The cardio load of each entry in order (undefined for the others). */
  cardioLoads: Array<number | null | undefined>
  cardioByDay: Map<string, number>
}

function sessionLoads(src: Pick<TriageSources, 'entries' | 'settings'>): SessionLoads {
  const entries = (src.entries ?? []).filter((e) => isRecord(e)) as TrainingEntry[]
  const settings = trainingLoadSettings(src.settings)
  let last: string | null = null
  let hasStrength = false
  const cardioLoads: Array<number | null | undefined> = new Array(entries.length)
  const cardioByDay = new Map<string, number>()
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i]
    if (e.kind === 'strength') hasStrength = true
    if (e.kind !== 'cardio' && e.kind !== 'strength') continue
    const d = dayKey(e)
    if (!d) continue
    if (last == null || d > last) last = d
    if (e.kind !== 'cardio') continue
    const { value } = sessionLoad(e, settings)
    cardioLoads[i] = value
    if (value != null) cardioByDay.set(d, (cardioByDay.get(d) ?? 0) + value)
  }
  return { entries, settings, last, hasStrength, cardioLoads, cardioByDay }
}

/** The daily loads of the chart of cardio and strength (the cardio loads already worked out). */
function combinedDaily({ entries, settings, cardioLoads }: SessionLoads): DailyLoad[] {
  const averages = exerciseLoadAverages(entries.filter((e) => e.kind === 'strength').map((e) => e.payload))
  const byDay = new Map<string, number>()
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i]
    if (e.kind !== 'cardio' && e.kind !== 'strength') continue
    const d = dayKey(e)
    if (!d) continue
    const value = e.kind === 'cardio' ? cardioLoads[i] : strengthSessionLoad(e.payload, settings, averages).tss
    if (value != null && value > 0) byDay.set(d, (byDay.get(d) ?? 0) + value)
  }
  return byDayOrder(byDay)
}

/** The row from its figures: the staleness from the last activity day, the status from the rest. */
function rowOf(
  src: Pick<TriageSources, 'vaultId' | 'athlete'>, last: string | null, daysSinceLast: number | null, weeklyLoad: number[],
  readiness: Readiness, tsb: TriageRow['tsb'], acwr: TriageRow['acwr'],
): TriageRow {
  const base = {
    vaultId: src.vaultId,
    name: athleteName(src.athlete),
    lastActivityDay: last,
    daysSinceLast,
    isStale: daysSinceLast != null && daysSinceLast > 7,
    weeklyLoad,
    readiness: { ...readiness },
    tsb,
    acwr,
  }
  return { ...base, status: triageStatus(base) }
}

/**
 * The triage row of an athlete from its documents already read (pure): the
 * same row as `triageRow(buildTriageData(src, todayIso))`, with only what the
 * row shows worked out. Each session's load is worked out once; the charts'
 * points are not kept; the strength loads only when the readiness asks for
 * the combined chart.
 */
export function buildTriageRow(src: TriageSources, todayIso: string): TriageRow {
  const loads = sessionLoads(src)
  const { last, hasStrength, cardioByDay } = loads
  const daily = byDayOrder(cardioByDay)
  const cardioForm = pmcForm(daily, todayIso)
  const combinedTsb = () => pmcForm(combinedDaily(loads), todayIso).atToday
  const readiness = readinessOfForm({ hrv: src.hrv, cardioTsb: () => cardioForm.atToday, combinedTsb, hasStrength, todayIso })
  const t = dayNumber(todayIso)
  const l = last ? dayNumber(last) : null
  const daysSinceLast = t != null && l != null ? Math.floor(t - l) : null
  const weeklyLoad: number[] = []
  for (let i = 6; i >= 0; i--) weeklyLoad.push(num(cardioByDay.get(addDays(todayIso, -i))) ?? 0)
  return rowOf(src, last, daysSinceLast, weeklyLoad, readiness, cardioForm.last, num(computeAcwr(daily, todayIso)))
}

/**
 * What an athlete's triage row takes from its sessions and settings, worked
 * out on the day `made`: enough to give the row of that day and of any day
 * from the last day of its charts on, with the athlete's HRV and name as
 * they stand then (`triageRowOfFigures`). Plain data (it is kept in the store).
 */
export interface TriageFigures {
  made: string
  lastActivityDay: string | null
  hasStrength: boolean
  /** Where the cardio chart stood after its last day (null without a cardio load day). */
  cardio: PmcState | null
  /** Where the chart of cardio and strength loads stood (null without strength or without a load day). */
  combined: PmcState | null
  /** The cardio chart's daily loads from 27 days before its last day on, in day order. */
  tail: Array<[string, number]>
  /** The figures of the day `made`. */
  atMade: { cardio: PmcForm; combinedTsb: number | null; acwr: number | null; weeklyLoad: number[] }
}

/**
 * The figures of `buildTriageRow` that depend on the sessions and settings,
 * for `todayIso` and the days after it; null for a today that is not a day
 * (or a chart whose figures are not numbers): the row is then built whole.
 */
export function triageFigures(src: Pick<TriageSources, 'entries' | 'settings'>, todayIso: string): TriageFigures | null {
  const loads = sessionLoads(src)
  const { last, hasStrength, cardioByDay } = loads
  if (dayNumber(todayIso) == null) return null
  const daily = byDayOrder(cardioByDay)
  const cardio = pmcFormAndState(daily, todayIso)
  if (daily.some((d) => dayNumber(d.day) != null) && cardio.state === null) return null
  let combined: { form: PmcForm; state: PmcState | null } | null = null
  if (hasStrength) {
    const both = combinedDaily(loads)
    combined = pmcFormAndState(both, todayIso)
    if (both.some((d) => dayNumber(d.day) != null) && combined.state === null) return null
  }
  const end = cardio.state ? dayNumber(cardio.state.day) : null
  const tail: Array<[string, number]> = []
  if (end != null) {
    for (const d of daily) {
      const n = dayNumber(d.day)
      if (n != null && n >= end - 27) tail.push([d.day, d.load])
    }
  }
  const weeklyLoad: number[] = []
  for (let i = 6; i >= 0; i--) weeklyLoad.push(num(cardioByDay.get(addDays(todayIso, -i))) ?? 0)
  return {
    made: todayIso,
    lastActivityDay: last,
    hasStrength,
    cardio: cardio.state,
    combined: combined ? combined.state : null,
    tail,
    atMade: { cardio: cardio.form, combinedTsb: combined ? combined.form.atToday : null, acwr: num(computeAcwr(daily, todayIso)), weeklyLoad },
  }
}

/**
 * The triage row for `todayIso` from figures worked out earlier and the
 * athlete's HRV and name as they stand: the row of `buildTriageRow` on the
 * same sessions and settings. Null when the figures do not reach that day
 * (a day before they were made, or before the last day of their charts).
 */
export function triageRowOfFigures(f: TriageFigures, src: Pick<TriageSources, 'vaultId' | 'athlete' | 'hrv'>, todayIso: string): TriageRow | null {
  const t = dayNumber(todayIso)
  if (t == null) return null
  let cardioForm: PmcForm
  let combinedTsb: number | null
  let acwr: number | null
  let weeklyLoad: number[]
  if (todayIso === f.made) {
    ;({ cardio: cardioForm, combinedTsb, acwr, weeklyLoad } = f.atMade)
    weeklyLoad = [...weeklyLoad]
  } else {
    const made = dayNumber(f.made)
    if (made == null || t < made) return null
    const cardio = f.cardio ? pmcFormCarried(f.cardio, todayIso) : null
    const combined = f.combined ? pmcFormCarried(f.combined, todayIso) : null
    if ((f.cardio && !cardio) || (f.combined && !combined)) return null
    cardioForm = cardio ? cardio.form : { last: null, atToday: null }
    combinedTsb = combined ? combined.form.atToday : null
    // The loads of the last 28 days are all in the tail (today is not before the chart's last day).
    const byDay = new Map(f.tail)
    acwr = num(computeAcwr(f.tail.map(([day, load]) => ({ day, load })), todayIso))
    weeklyLoad = []
    for (let i = 6; i >= 0; i--) weeklyLoad.push(num(byDay.get(addDays(todayIso, -i))) ?? 0)
  }
  const readiness = readinessOfForm({ hrv: src.hrv, cardioTsb: () => cardioForm.atToday, combinedTsb: () => combinedTsb, hasStrength: f.hasStrength, todayIso })
  const last = f.lastActivityDay
  const l = last ? dayNumber(last) : null
  const daysSinceLast = l != null ? Math.floor(t - l) : null
  return rowOf(src, last, daysSinceLast, weeklyLoad, readiness, cardioForm.last, acwr)
}

export interface TriageCounters { total: number; attention: number; stale: number; onTrack: number }

export function triageCounters(rows: readonly TriageRow[]): TriageCounters {
  return {
    total: rows.length,
    attention: rows.filter((r) => r.status !== 'green').length,
    stale: rows.filter((r) => r.isStale).length,
    onTrack: rows.filter((r) => r.status === 'green').length,
  }
}

export type SortKey = 'lastActivity' | 'readiness' | 'load' | 'name'
export type StatusFilter = 'all' | TriageStatus

const RANK: Record<string, number> = { red: 0, amber: 1, building: 2, green: 3 }

export function sortValue(row: TriageRow, key: SortKey): number | string {
  switch (key) {
    case 'lastActivity': return row.daysSinceLast ?? 99999
    case 'readiness': {
      const z = num(row.readiness?.hrvZ)
      const tsb = num(row.readiness?.tsb)
      const extra = z != null ? z : tsb != null ? tsb / 100 : 0
      return (RANK[String(row.readiness?.level)] ?? 4) + Math.max(-0.49, Math.min(0.49, extra))
    }
    case 'load': return row.weeklyLoad.reduce((a, b) => a + b, 0)
    case 'name': return String(row.name ?? '').toLowerCase()
  }
}

/** The rows of the filter, sorted (stable); descending is the ascending list reversed. */
export function visibleRows(rows: readonly TriageRow[], filter: StatusFilter, key: SortKey, dir: 'asc' | 'desc'): TriageRow[] {
  const kept = rows.filter((r) => filter === 'all' || r.status === filter)
  const asc = kept
    .map((row, i) => ({ row, i, v: sortValue(row, key) }))
    .sort((a, b) => (a.v < b.v ? -1 : a.v > b.v ? 1 : a.i - b.i))
    .map((x) => x.row)
  return dir === 'desc' ? asc.reverse() : asc
}
