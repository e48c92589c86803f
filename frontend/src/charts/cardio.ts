// The cardio overview's charts: the distance of each session as bars in its
// sport's colour, and the pace of each session on an inverted axis (faster
// higher). Each option is a pure function of its figures.
import { DASH } from '../analytics/athletePages'
import { formatPace } from '../format/format'

type Option = Record<string, unknown>

/** The figures each chart is drawn from, by the chart's kind: one point per session, oldest first. */
export interface CardioChartFigures {
  distance: ReadonlyArray<{ day: string; distanceM: number | null; color: string }>
  /** Seconds per km, null where a session has none. */
  pace: { days: readonly string[]; pace: ReadonlyArray<number | null> }
}

export type CardioChartKind = keyof CardioChartFigures

const grid = (left: number) => ({ left, right: 14, top: 18, bottom: 24 })

/** Kilometres to one decimal (a session without a distance is 0). */
export function cardioDistanceOption(points: CardioChartFigures['distance']): Option {
  return {
    grid: grid(40),
    tooltip: { trigger: 'axis', valueFormatter: (v: number) => `${v.toFixed(2)} km` },
    xAxis: { type: 'category', data: points.map((p) => p.day) }, yAxis: { type: 'value' },
    series: [{
      type: 'bar', barMaxWidth: 22,
      data: points.map((p) => ({ value: Math.round((p.distanceM ?? 0) / 100) / 10, itemStyle: { color: p.color, borderRadius: [4, 4, 0, 0] } })),
    }],
  }
}

/** The pace line, gaps bridged, written as min/km on the axis and in the tooltip. */
export function cardioPaceOption(f: CardioChartFigures['pace']): Option {
  return {
    grid: grid(62),
    tooltip: { trigger: 'axis', valueFormatter: (v: number | null) => (typeof v === 'number' ? formatPace(v) : DASH) },
    xAxis: { type: 'category', data: f.days },
    yAxis: { type: 'value', inverse: true, scale: true, axisLabel: { formatter: (v: number) => formatPace(v) } },
    series: [{ type: 'line', smooth: true, connectNulls: true, data: f.pace, lineStyle: { color: '#22d3ee' }, itemStyle: { color: '#22d3ee' }, areaStyle: { color: 'rgba(34,211,238,.15)' } }],
  }
}
