// Keeps long chart series cheap to draw: no entry animation (nor for a chart whose series add up to that many
// points), no per-point symbols or curve smoothing on long lines, no hover emphasis on them, unstacked lines thinned to
// what the canvas can show (largest-triangle sampling), big bar series drawn in one path. The option's data stay as
// given, so tooltips and read-back figures are unchanged.

/** From this many points a series counts as long. */
export const LONG_SERIES = 200

function pointCount(series: Record<string, unknown>): number {
  return Array.isArray(series.data) ? series.data.length : 0
}

/** A copy of `option` with its long series set up to draw cheaply; short charts come back as they were. */
export function cheapChartOption<T>(option: T): T {
  const o = option as Record<string, unknown>
  if (!o || typeof o !== 'object' || !Array.isArray(o.series)) return option
  const series = o.series as Record<string, unknown>[]
  const long = series.some((s) => s && pointCount(s) >= LONG_SERIES)
  // Many short series weigh as much as a long one: no entry animation for them either.
  if (!long) return series.reduce((n, s) => n + (s ? pointCount(s) : 0), 0) >= LONG_SERIES ? ({ ...o, animation: false } as T) : option
  return {
    ...o,
    animation: false,
    series: series.map((s) => {
      if (!s || pointCount(s) < LONG_SERIES) return s
      if (s.type === 'line') {
        const line = { ...s, showSymbol: false, smooth: false, emphasis: { disabled: true } }
        return s.stack ? line : { ...line, sampling: 'lttb' }
      }
      if (s.type === 'bar') return { large: true, largeThreshold: LONG_SERIES, ...s }
      return s
    }),
  } as T
}
