// Drawing data of the strength charts: the muscle-group ring's arcs and the
// chart option of tonnage by muscle group over sessions.
import { muscleGroupColor } from '../analytics/muscleMap'

export const DONUT_SIZE = 140
export const DONUT_STROKE = 22
export const DONUT_RADIUS = 59
export const DONUT_COLOURS = Object.freeze([
  '#ff6b35', '#4cc9f0', '#a78bfa', '#22d3ee', '#f472b6', '#34d399', '#fbbf24', '#94a3b8', '#64748b',
])

export interface DonutArc {
  group: string
  pct: number
  colour: string
  /** Arc length and its start along the circumference, clockwise from the top. */
  length: number
  offset: number
}

/** One arc per slice in list order; colours follow the position, negative shares count 0. */
export function donutArcs(slices: ReadonlyArray<{ group: string; pct: number }>): DonutArc[] {
  const circumference = 2 * Math.PI * DONUT_RADIUS
  let at = 0
  return slices.map((s, i) => {
    const pct = Number.isFinite(s.pct) && s.pct > 0 ? s.pct : 0
    const length = (pct / 100) * circumference
    const arc = { group: s.group, pct: s.pct, colour: DONUT_COLOURS[i % DONUT_COLOURS.length], length, offset: at }
    at += length
    return arc
  })
}

export const capitalised = (id: string) => (id ? id[0].toUpperCase() + id.slice(1) : id)

export interface TonnageChartPoint {
  day: string
  totals: Record<string, number>
}

/** The chart of tonnage by muscle group: one smoothed line per group, a dashed line at the highlighted day. */
export function muscleTonnageOption(
  points: readonly TonnageChartPoint[],
  groups: readonly string[],
  highlightDay = '',
): Record<string, unknown> {
  const days = points.map((p) => p.day)
  const series = groups.map((g, i) => ({
    name: capitalised(g),
    type: 'line',
    smooth: true,
    symbolSize: 5,
    lineStyle: { width: 2, color: muscleGroupColor(g) },
    itemStyle: { color: muscleGroupColor(g) },
    emphasis: { focus: 'series' },
    data: points.map((p) => Math.round(p.totals[g] ?? 0)),
    ...(i === 0 && highlightDay
      ? {
          markLine: {
            silent: true,
            symbol: 'none',
            label: { show: false },
            lineStyle: { type: 'dashed', color: '#e2e8f0', width: 1, opacity: 0.6 },
            data: [{ xAxis: highlightDay }],
          },
        }
      : {}),
  }))
  return {
    grid: { left: 48, right: 16, top: 34, bottom: 28 },
    legend: { type: 'scroll', top: 0, textStyle: { color: '#cbd5e1' }, inactiveColor: '#475569' },
    tooltip: {
      trigger: 'axis',
      valueFormatter: (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? `${Math.round(v)} kg` : '–'),
    },
    xAxis: { type: 'category', boundaryGap: false, data: days },
    yAxis: { type: 'value', axisLabel: { formatter: (v: number) => String(Math.round(v)) } },
    series,
  }
}
