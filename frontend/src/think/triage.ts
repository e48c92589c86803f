// The triage list of the Riviv Idirud page: one row per athlete with its
// status colour, and the counters, filter and sort of the list. Pure.
import { addDays, dayKey, dayNumber, num } from '../analytics/documents'
import type { TriageData } from './reportData'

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
