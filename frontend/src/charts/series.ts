// The uPlot set-ups of the sample series: a recorded session's series (with
// its label), a live series (no cursor, no points, grid lines after the
// theme) and the sparkline (no axes). Each is a pure function of its figures
// and colours; the axis colour is read when uPlot draws, so a theme change
// only needs a redraw.
import type uPlot from 'uplot'

type Values = ReadonlyArray<number | null | undefined>

const axis = (muted: () => string, grid: string) => ({ stroke: () => muted(), grid: { stroke: grid }, ticks: { stroke: 'rgba(148,163,184,.2)' } })

/** A recorded series over its times: a missing time counts 0, anything but a number is a gap. */
export function sessionSeriesData(t: ReadonlyArray<number | null>, values: Values): uPlot.AlignedData {
  return [t.map((x) => x ?? 0), t.map((_, i) => (typeof values[i] === 'number' ? (values[i] as number) : null))]
}

export function sessionSeriesPlot(o: { width: number; height: number; label: string; color: string; muted: () => string }): uPlot.Options {
  const a = axis(o.muted, 'rgba(148,163,184,.12)')
  return {
    width: o.width,
    height: o.height,
    legend: { show: false },
    scales: { x: { time: false } },
    series: [{}, { label: o.label, stroke: o.color, width: 2, fill: o.color + '22', spanGaps: false }],
    axes: [a, a],
  }
}

/** The last `n` points of a live series, n the shorter of its two lists. */
export function liveSeriesData(x: ReadonlyArray<number>, values: ReadonlyArray<number | null>): uPlot.AlignedData {
  const n = Math.min(x.length, values.length)
  return [x.slice(-n) as number[], values.slice(-n) as Array<number | null>]
}

export function liveSeriesPlot(o: { width: number; height: number; color: string; light: boolean; muted: () => string }): uPlot.Options {
  const a = axis(o.muted, o.light ? 'rgba(15,23,42,.08)' : 'rgba(148,163,184,.12)')
  return {
    width: o.width,
    height: o.height,
    legend: { show: false },
    cursor: { show: false },
    scales: { x: { time: false } },
    series: [{}, { stroke: o.color, width: 2, fill: o.color + '22', points: { show: false }, spanGaps: false }],
    axes: [a, a],
  }
}

/** The sparkline's values by their position; anything but a finite number is a gap. */
export function sparklineData(values: Values): uPlot.AlignedData {
  const ys = values.map((v) => (typeof v === 'number' && Number.isFinite(v) ? v : null))
  return [ys.map((_, i) => i), ys]
}

export function sparklinePlot(o: { width: number; height: number; color: string }): uPlot.Options {
  return {
    width: o.width,
    height: o.height,
    legend: { show: false },
    cursor: { show: false },
    scales: { x: { time: false } },
    axes: [{ show: false }, { show: false }],
    series: [{}, { stroke: o.color, width: 2, points: { show: false }, spanGaps: false }],
  }
}

/** The last of the values that is a number, for a chart's heading. */
export function lastValue(values: ReadonlyArray<number | null | undefined>): number | null {
  const v = values.length ? values[values.length - 1] : null
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}
