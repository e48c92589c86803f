// The charts of the video analysis page: the velocity of each rep of an
// analysis, the load-velocity profile of an exercise with its fitted line, the
// estimated 1RM over days, and the form score over days. Each option is a pure
// function of its figures.
type Option = Record<string, unknown>

/** The figures each chart is drawn from, by the chart's kind. */
export interface VideoChartFigures {
  /** Mean concentric velocity of each rep in order (m/s), null where a rep has none. */
  reps: ReadonlyArray<number | null>
  /** (kg, m/s) of each analysis of the exercise and the line fitted through them, if any. */
  loadVelocity: { points: ReadonlyArray<readonly [number, number]>; fit: { slope: number; intercept: number } | null }
  /** Estimated 1RM (kg) by day, oldest first. */
  est1rm: ReadonlyArray<{ day: string; kg: number }>
  /** Form score (0–100) by day, oldest first. */
  formScore: ReadonlyArray<{ day: string; formScore: number | null }>
}

export type VideoChartKind = keyof VideoChartFigures

const grid = () => ({ left: 44, right: 16, top: 18, bottom: 28 })

/** One bar per rep (R1, R2, ...), to the thousandth of a m/s. */
export function repVelocityOption(mcv: VideoChartFigures['reps']): Option {
  return {
    grid: grid(),
    tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: mcv.map((_, i) => `R${i + 1}`) },
    yAxis: { type: 'value', scale: true },
    series: [{
      type: 'bar', itemStyle: { color: '#22d3ee' },
      data: mcv.map((v) => (v === null ? null : Math.round(v * 1000) / 1000)),
    }],
  }
}

/** The analyses as points; the fitted line dashed across their loads. */
export function loadVelocityOption(f: VideoChartFigures['loadVelocity']): Option {
  const { points: pts, fit } = f
  const xs = pts.map((p) => p[0])
  const series: Record<string, unknown>[] = [{ type: 'scatter', data: pts, itemStyle: { color: '#ff6b35' } }]
  if (fit) {
    const lo = Math.min(...xs)
    const hi = Math.max(...xs)
    series.push({
      type: 'line', showSymbol: false, lineStyle: { type: 'dashed', color: '#64748b' },
      data: [[lo, fit.slope * lo + fit.intercept], [hi, fit.slope * hi + fit.intercept]],
    })
  }
  return {
    grid: grid(),
    tooltip: { trigger: 'item' },
    xAxis: { type: 'value', name: 'kg', scale: true },
    yAxis: { type: 'value', name: 'm/s', scale: true },
    series,
  }
}

/** The estimated 1RM in whole kg. */
export function est1rmTrendOption(points: VideoChartFigures['est1rm']): Option {
  return {
    grid: grid(),
    tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: points.map((r) => r.day) },
    yAxis: { type: 'value', scale: true },
    series: [{
      type: 'line', smooth: true, showSymbol: true, itemStyle: { color: '#a78bfa' }, lineStyle: { color: '#a78bfa' },
      areaStyle: { color: 'rgba(167,139,250,.15)' }, data: points.map((r) => Math.round(r.kg)),
    }],
  }
}

/** The form score on a 0–100 axis, gaps left open. */
export function formScoreOption(points: VideoChartFigures['formScore']): Option {
  return {
    grid: grid(),
    tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: points.map((r) => r.day) },
    yAxis: { type: 'value', min: 0, max: 100 },
    series: [{
      type: 'line', smooth: true, showSymbol: true, connectNulls: false, itemStyle: { color: '#22d3ee' },
      lineStyle: { color: '#22d3ee' }, areaStyle: { color: 'rgba(34,211,238,.15)' }, data: points.map((r) => r.formScore),
    }],
  }
}
