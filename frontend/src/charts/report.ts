// The report's monthly trend charts (active members, new and lost, sold,
// lessons attended and no-shows, workouts, visits): one option per chart, a
// pure function of the months' rows, their labels, the texts, the theme's
// muted colour and the regional number writers passed in.
import type { MonthlyReport } from '../crm/records'
import { kindColors, neutralColor, sectionStyles, statusColors } from '../format/palette'

type Option = Record<string, unknown>

/** A number of a chart axis in the regional format: thousands grouped, the regional decimal separator. */
export function axisNumber(v: number, f: { decimalSeparator: string; thousandsSeparator: string }): string {
  if (!Number.isFinite(v)) return ''
  const neg = v < 0
  const [whole, frac] = Math.abs(Math.round(v * 100) / 100).toString().split('.')
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, f.thousandsSeparator)
  return `${neg ? '-' : ''}${grouped}${frac ? f.decimalSeparator + frac : ''}`
}

export const REPORT_CHART_KINDS = Object.freeze(['active', 'flow', 'sold', 'lessons', 'workouts', 'visits'] as const)
export type ReportChartKind = (typeof REPORT_CHART_KINDS)[number]

/** The months drawn: their rows, oldest first, and each month's label on the axis. */
export interface ReportChartFigures {
  rows: readonly MonthlyReport[]
  months: readonly string[]
}

export type ReportSeriesName = 'active' | 'newMembers' | 'lost' | 'soldCents' | 'attended' | 'lessonsNoShow' | 'workouts' | 'visits'

export interface ReportChartStyle {
  /** The series' names, by their column. */
  names: Record<ReportSeriesName, string>
  /** Axes, grid lines and legend. */
  muted: string
  /** An amount in cents as written in a tooltip, and on the axis. */
  money: (cents: number) => string
  axisMoney: (cents: number) => string
  axisCount: (v: number) => string
}

// Axes, grid lines and legend in the muted colour of the theme.
function base(f: ReportChartFigures, style: ReportChartStyle, extra: Record<string, unknown> = {}): Option {
  const muted = style.muted
  // Counts step by whole units; every axis label is in the regional number format.
  const yAxis = { type: 'value', minInterval: 1, axisLabel: { color: muted, formatter: style.axisCount }, splitLine: { lineStyle: { color: 'rgba(148,163,184,.15)' } } }
  const extraY = (extra.yAxis ?? {}) as Record<string, unknown>
  return {
    grid: { left: 64, right: 16, top: 40, bottom: 28 },
    tooltip: { trigger: 'axis' },
    ...extra,
    legend: { top: 0, textStyle: { color: muted } },
    xAxis: { type: 'category', data: f.months, axisLabel: { color: muted }, axisLine: { lineStyle: { color: 'rgba(148,163,184,.3)' } } },
    yAxis: { ...yAxis, ...extraY, axisLabel: { ...yAxis.axisLabel, ...((extraY.axisLabel ?? {}) as object) } },
  }
}

/** The option of one trend chart. */
export function reportTrendOption(kind: ReportChartKind, f: ReportChartFigures, style: ReportChartStyle): Option {
  const r = f.rows
  const name = style.names
  switch (kind) {
    case 'active':
      return base(f, style, { series: [{ type: 'line', smooth: true, name: name.active, data: r.map((x) => x.active), color: statusColors.active, areaStyle: { opacity: 0.15 } }] })
    case 'flow':
      return base(f, style, { series: [
        { type: 'bar', name: name.newMembers, data: r.map((x) => x.newMembers), color: sectionStyles.agenda.color },
        { type: 'bar', name: name.lost, data: r.map((x) => x.lost), color: statusColors.expired },
      ] })
    case 'sold':
      return base(f, style, {
        tooltip: { trigger: 'axis', valueFormatter: (v: number) => style.money(v) },
        yAxis: { type: 'value', axisLabel: { formatter: style.axisMoney } },
        series: [{ type: 'bar', name: name.soldCents, data: r.map((x) => x.soldCents), color: sectionStyles.home.color }],
      })
    case 'lessons':
      return base(f, style, { series: [
        { type: 'bar', stack: 'lessons', name: name.attended, data: r.map((x) => x.lessonsBooked - x.lessonsNoShow), color: kindColors.lesson },
        { type: 'bar', stack: 'lessons', name: name.lessonsNoShow, data: r.map((x) => x.lessonsNoShow), color: neutralColor },
      ] })
    case 'workouts':
      return base(f, style, { series: [{ type: 'line', smooth: true, name: name.workouts, data: r.map((x) => x.workouts), color: sectionStyles.report.color }] })
    default:
      return base(f, style, { series: [{ type: 'bar', name: name.visits, data: r.map((x) => x.visits), color: sectionStyles.visits.color }] })
  }
}
