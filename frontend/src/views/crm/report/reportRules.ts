// The rules of the report page that need no Vue: the months a period asks
// for, the comparison day, the key figures with their deltas, the table's
// cells, the CSV text and the at-risk filters.
import type { AtRiskMember, MonthlyReport } from '../../../crm/records'
import { kindColors, sectionStyles, statusColors } from '../../../format/palette'

const pad2 = (n: number) => String(n).padStart(2, '0')

export const periods = Object.freeze([6, 12, 24] as const)

/** The sixteen columns of the table and of the CSV, in order. */
export const reportColumns = Object.freeze([
  'month', 'active', 'newMembers', 'renewals', 'expired', 'lost', 'renewed', 'renewalRate', 'soldCents',
  'refundCents', 'lessonsBooked', 'lessonsNoShow', 'lessonFillPct', 'workouts', 'visits', 'avgMinutes',
] as const)
export type ReportColumn = (typeof reportColumns)[number]

function monthOfIndex(idx: number): string {
  const y = Math.floor(idx / 12)
  return `${y}-${pad2(idx - y * 12 + 1)}`
}

/** The months of a period of n months ending with today's month. */
export function monthRange(today: string, n: number): { from: string; to: string } {
  const y = Number(today.slice(0, 4))
  const m = Number(today.slice(5, 7))
  return { from: monthOfIndex(y * 12 + m - 1 - (n - 1)), to: today.slice(0, 7) }
}

/** The month before a "YYYY-MM" month. */
export function previousMonth(month: string): string {
  return monthOfIndex(Number(month.slice(0, 4)) * 12 + Number(month.slice(5, 7)) - 2)
}

/** The previous month and in it today's day of the month, lowered to that month's last day. */
export function comparisonDay(today: string): { month: string; day: string } {
  const month = previousMonth(today.slice(0, 7))
  const y = Number(month.slice(0, 4))
  const m = Number(month.slice(5, 7))
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate()
  return { month, day: `${month}-${pad2(Math.min(Number(today.slice(8, 10)), last))}` }
}

/** The comparison row: the previous month of the second answer, kept only when the rows end with `to`. */
export function comparisonRow(rows: readonly MonthlyReport[], second: readonly MonthlyReport[], to: string): MonthlyReport | null {
  if (rows.length === 0 || rows[rows.length - 1].month !== to) return null
  const prev = previousMonth(to)
  return second.find((r) => r.month === prev) ?? null
}

/** A number with one decimal and the regional separator. */
export function oneDecimal(v: number, decimalSeparator: string): string {
  return v.toFixed(1).replace('.', decimalSeparator)
}

export function percentText(v: number | null | undefined, decimalSeparator: string): string {
  return typeof v === 'number' && Number.isFinite(v) ? `${oneDecimal(v, decimalSeparator)} %` : '–'
}

type TileFormat = 'count' | 'percent' | 'money'

export interface KpiDef {
  key: 'active' | 'newMembers' | 'lost' | 'renewalRate' | 'sold' | 'lessons'
  field: keyof MonthlyReport
  format: TileFormat
  color: string
  /** The direction that is better. */
  better: 'up' | 'down'
}

export const kpiDefs: readonly KpiDef[] = Object.freeze([
  { key: 'active', field: 'active', format: 'count', color: statusColors.active, better: 'up' },
  { key: 'newMembers', field: 'newMembers', format: 'count', color: sectionStyles.agenda.color, better: 'up' },
  { key: 'lost', field: 'lost', format: 'count', color: statusColors.expired, better: 'down' },
  { key: 'renewalRate', field: 'renewalRate', format: 'percent', color: sectionStyles.plans.color, better: 'up' },
  { key: 'sold', field: 'soldCents', format: 'money', color: sectionStyles.home.color, better: 'up' },
  { key: 'lessons', field: 'lessonsBooked', format: 'count', color: kindColors.lesson, better: 'up' },
] as KpiDef[])

export interface KpiTile {
  key: KpiDef['key']
  color: string
  value: string
  /** "+3", "-1,5 %", …; none without a previous value. */
  delta: string | null
  good: boolean
  /** The key of the text after the delta. */
  vsKey: 'crm.report.vsPrevToDate' | 'crm.report.vsPrev'
  provisional: boolean
}

export interface Formats {
  decimalSeparator: string
  money: (cents: number) => string
}

function tileText(format: TileFormat, v: unknown, f: Formats): string {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : null
  if (format === 'percent') return percentText(n, f.decimalSeparator)
  if (format === 'money') return f.money(n ?? 0)
  return String(Math.round(n ?? 0))
}

/** The six key figures of the last row, each compared with the comparison row or else the row before. */
export function kpiTiles(rows: readonly MonthlyReport[], comparison: MonthlyReport | null, f: Formats): KpiTile[] {
  const current = rows.length > 0 ? rows[rows.length - 1] : null
  if (!current) return []
  const previous = comparison ?? (rows.length >= 2 ? rows[rows.length - 2] : null)
  const vsKey = comparison ? 'crm.report.vsPrevToDate' : 'crm.report.vsPrev'
  return kpiDefs.map((d) => {
    const cur = current[d.field]
    const prev = previous ? previous[d.field] : undefined
    let delta: string | null = null
    let good = true
    if (typeof cur === 'number' && typeof prev === 'number') {
      const diff = cur - prev
      good = d.better === 'up' ? diff >= 0 : diff <= 0
      delta = (diff > 0 ? '+' : diff < 0 ? '-' : '') + tileText(d.format, Math.abs(diff), f)
    }
    return {
      key: d.key, color: d.color, value: tileText(d.format, cur, f), delta, good, vsKey,
      provisional: d.key === 'lost' && current.provisional === true,
    }
  })
}

/** The short label of a month: the locale's short month name and two-digit year, on the UTC calendar. */
export function monthLabel(month: string, locale: string): string {
  const y = Number(month.slice(0, 4))
  const m = Number(month.slice(5, 7))
  if (!Number.isFinite(y) || !Number.isFinite(m)) return month
  return new Intl.DateTimeFormat(locale, { month: 'short', year: '2-digit', timeZone: 'UTC' }).format(new Date(Date.UTC(y, m - 1, 1)))
}

const numericColumns: ReadonlySet<ReportColumn> = new Set(reportColumns.filter((c) => c !== 'month'))
export const isNumericColumn = (c: ReportColumn) => numericColumns.has(c)

/** One cell of the table. */
export function tableCell(row: MonthlyReport, col: ReportColumn, f: Formats & { locale: string }): string {
  const v = row[col]
  switch (col) {
    case 'month': return monthLabel(row.month, f.locale) + (row.provisional ? ' *' : '')
    case 'soldCents':
    case 'refundCents': return f.money(typeof v === 'number' ? v : 0)
    case 'renewalRate':
    case 'lessonFillPct': return percentText(v as number | null, f.decimalSeparator)
    case 'avgMinutes': return typeof v === 'number' ? oneDecimal(v, f.decimalSeparator) : '–'
    default: return v === null || v === undefined ? '' : String(v)
  }
}

/** The CSV's cell separator: ";" beside a decimal comma, else ",". */
export function csvSeparator(decimalSeparator: string): string {
  return decimalSeparator === ',' ? ';' : ','
}

function csvQuote(cell: string, sep: string): string {
  return cell.includes(sep) || cell.includes('"') || cell.includes('\n') || cell.includes('\r')
    ? `"${cell.replaceAll('"', '""')}"` : cell
}

function csvValue(col: ReportColumn, v: unknown, dec: string): string {
  if (v === null || v === undefined) return ''
  if ((col === 'soldCents' || col === 'refundCents') && typeof v === 'number') return (v / 100).toFixed(2).replace('.', dec)
  if (typeof v === 'number' && !Number.isInteger(v)) return String(v).replace('.', dec)
  return String(v)
}

/**
 * The CSV text of the rows (oldest first): a header of the columns' texts
 * (`label` answers null when a column has none: then the key), one line per
 * row, each line ended by a line feed.
 */
export function csvText(rows: readonly MonthlyReport[], label: (col: ReportColumn) => string | null, decimalSeparator: string): string {
  const sep = csvSeparator(decimalSeparator)
  const lines = [reportColumns.map((c) => csvQuote(label(c) ?? c, sep)).join(sep)]
  for (const r of rows) lines.push(reportColumns.map((c) => csvQuote(csvValue(c, r[c], decimalSeparator), sep)).join(sep))
  return lines.join('\n') + '\n'
}

/** The file of the CSV: a byte-order mark before the text. */
export function csvBlob(text: string): Blob {
  return new Blob(['\uFEFF' + text], { type: 'text/csv;charset=utf-8' })
}

export function csvFileName(today: string): string {
  return `report-palestra-${today.slice(0, 7)}.csv`
}

// ---- members at risk ------------------------------------------------------------

export const signalKinds = Object.freeze(['lessons_drop', 'workouts_drop', 'visits_drop', 'inactive', 'expiring'] as const)
export type SignalKind = (typeof signalKinds)[number]
export type RiskFilter = 'all' | SignalKind

export const signalColors: Readonly<Record<SignalKind, string>> = Object.freeze({
  lessons_drop: kindColors.lesson,
  workouts_drop: sectionStyles.report.color,
  visits_drop: sectionStyles.visits.color,
  inactive: statusColors.expired,
  expiring: statusColors.suspended,
})

export function riskRows(rows: readonly AtRiskMember[], filter: RiskFilter): AtRiskMember[] {
  return filter === 'all' ? rows.slice() : rows.filter((r) => r.signals.some((s) => s.kind === filter))
}

export function riskCounts(rows: readonly AtRiskMember[]): Record<RiskFilter, number> {
  const out = { all: rows.length } as Record<RiskFilter, number>
  for (const k of signalKinds) out[k] = rows.filter((r) => r.signals.some((s) => s.kind === k)).length
  return out
}

/** The text key of a signal's chip. */
export function signalTextKey(s: { kind: string; days?: number }): string {
  return s.kind === 'expiring' && s.days === 0 ? 'crm.report.signal.expiringToday' : `crm.report.signal.${s.kind}`
}

/** The avatar's names of a "Last First" member name: the first word, and the rest. */
export function splitMemberName(name: string): { last: string; first: string } {
  const t = name.trim()
  const i = t.indexOf(' ')
  return i < 0 ? { last: t, first: '' } : { last: t.slice(0, i), first: t.slice(i + 1).trim() }
}
