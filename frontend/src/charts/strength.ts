// Drawing data of the strength charts: the muscle-group ring's arcs, the
// chart option of tonnage by muscle group over sessions, the sessions' bars
// of the overview and a session's heart rate.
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

/** The figures of the strength pages' other charts, by the chart's kind. */
export interface StrengthChartFigures {
  sessions: ReadonlyArray<{ label: string; value: number }>
  heartRate: ReadonlyArray<readonly [number, number]>
}
export type StrengthChartKind = keyof StrengthChartFigures

/** One bar per session (tonnage or reps), labelled by the session; axes in the muted colour of the theme. */
export function sessionBarsOption(bars: ReadonlyArray<{ label: string; value: number }>, muted: string): Record<string, unknown> {
  return {
    grid: { left: 44, right: 16, top: 18, bottom: 28 },
    tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: bars.map((b) => b.label), axisLabel: { color: muted } },
    yAxis: {
      type: 'value', axisLabel: { color: muted },
      splitLine: { lineStyle: { color: 'rgba(148,163,184,0.15)' } },
    },
    series: [{ type: 'bar', barMaxWidth: 26, itemStyle: { color: '#a78bfa', borderRadius: [4, 4, 0, 0] }, data: bars.map((b) => b.value) }],
  }
}

/**
 * A session's heart rate over its time: (seconds, bpm) pairs on a time axis
 * from 0 to the last sample, written by `duration`.
 */
export function sessionHeartRateOption(
  pairs: ReadonlyArray<readonly [number, number]>,
  muted: string,
  duration: (seconds: number) => string,
): Record<string, unknown> {
  const last = pairs.length ? pairs[pairs.length - 1][0] : 0
  return {
    grid: { left: 40, right: 14, top: 14, bottom: 24 },
    tooltip: {
      trigger: 'axis',
      valueFormatter: (v: unknown) => (typeof v === 'number' ? `${Math.round(v)} bpm` : '–'),
    },
    xAxis: {
      type: 'value', min: 0, max: last,
      axisLabel: { color: muted, formatter: (v: number) => duration(v) },
      splitLine: { show: false },
    },
    yAxis: {
      type: 'value', scale: true,
      axisLabel: { color: muted }, splitLine: { lineStyle: { color: 'rgba(148,163,184,0.15)' } },
    },
    series: [{
      type: 'line', data: pairs, smooth: true, showSymbol: false, color: '#ff6b35',
      lineStyle: { width: 2 }, areaStyle: { color: 'rgba(255,107,53,.15)' },
    }],
  }
}
