// The charts of the load and form page: the HRV trend (RMSSD with the
// baseline's band and mean, or ln RMSSD), the resting heart rate, fitness,
// fatigue and form, and VO2max. Each option is a pure function of its figures
// and texts.
import type { HrvBaseline } from '../analytics/hrv'

type Option = Record<string, unknown>

/** The figures each chart is drawn from, by the chart's kind. */
export interface LoadFormChartFigures {
  /** Daily RMSSD (and its log), the baseline it is judged against, and whether the log is shown. */
  hrv: { series: ReadonlyArray<{ day: string; rmssd: number; lnRmssd: number | null }>; baseline: Pick<HrvBaseline, 'state' | 'mean' | 'sigma'>; ln: boolean }
  restingHr: ReadonlyArray<{ day: string; meanHr: number }>
  pmc: ReadonlyArray<{ day: string; ctl: number; atl: number; tsb: number }>
  vo2: ReadonlyArray<{ day: string; vo2max: number }>
}

export type LoadFormChartKind = keyof LoadFormChartFigures

export interface PmcTexts {
  fitness: string
  fatigue: string
  form: string
}

const GRID = { left: 45, right: 20, top: 20, bottom: 30 }
const grid = () => ({ ...GRID })

/** RMSSD rounded (ln RMSSD to two decimals); with a ready baseline and RMSSD shown, its mean ± sigma as a band and the mean dashed. */
export function hrvTrendOption(f: LoadFormChartFigures['hrv']): Option {
  const s = f.series
  const b = f.baseline
  const ready = b.state === 'ready' && !f.ln
  const data = s.map((x) => (f.ln ? (x.lnRmssd == null ? null : Math.round(x.lnRmssd * 100) / 100) : Math.round(x.rmssd)))
  const series: Record<string, unknown>[] = [{ type: 'line', smooth: true, data, lineStyle: { color: '#22d3ee' }, itemStyle: { color: '#22d3ee' }, areaStyle: { opacity: 0.08 } }]
  if (ready) {
    const lo = Math.round(Math.max(0, b.mean - b.sigma))
    const hi = Math.round(b.mean + b.sigma)
    series[0].markArea = { silent: true, itemStyle: { color: 'rgba(34,211,238,0.08)' }, data: [[{ yAxis: lo }, { yAxis: hi }]] }
    series[0].markLine = { silent: true, symbol: 'none', lineStyle: { type: 'dashed', color: '#64748b' }, data: [{ yAxis: Math.round(b.mean) }] }
  }
  return { grid: grid(), tooltip: { trigger: 'axis' }, xAxis: { type: 'category', data: s.map((x) => x.day) }, yAxis: { type: 'value', scale: true }, series }
}

/** The mean heart rate of the HRV measurements, rounded. */
export function restingHrOption(s: LoadFormChartFigures['restingHr']): Option {
  return { grid: grid(), tooltip: { trigger: 'axis' }, xAxis: { type: 'category', data: s.map((x) => x.day) }, yAxis: { type: 'value', scale: true },
    series: [{ type: 'line', smooth: true, data: s.map((x) => Math.round(x.meanHr)), lineStyle: { color: '#ff6b35' }, itemStyle: { color: '#ff6b35' } }] }
}

/** Fitness (with its area), fatigue and form by day, rounded, with a legend. */
export function pmcOption(p: LoadFormChartFigures['pmc'], texts: PmcTexts): Option {
  const line = (name: string, data: number[], color: string, area: boolean) => ({ name, type: 'line', smooth: true, showSymbol: false, data, lineStyle: { color }, itemStyle: { color }, ...(area ? { areaStyle: { opacity: 0.15 } } : {}) })
  return {
    grid: { left: 45, right: 20, top: 36, bottom: 30 }, tooltip: { trigger: 'axis' }, legend: { top: 0 },
    xAxis: { type: 'category', data: p.map((x) => x.day) }, yAxis: { type: 'value' },
    series: [
      line(texts.fitness, p.map((x) => Math.round(x.ctl)), '#22d3ee', true),
      line(texts.fatigue, p.map((x) => Math.round(x.atl)), '#ff6b35', false),
      line(texts.form, p.map((x) => Math.round(x.tsb)), '#a78bfa', false),
    ],
  }
}

/** The VO2max estimates by day, as they are. */
export function loadVo2Option(v: LoadFormChartFigures['vo2']): Option {
  return { grid: grid(), tooltip: { trigger: 'axis' }, xAxis: { type: 'category', data: v.map((x) => x.day) }, yAxis: { type: 'value', scale: true },
    series: [{ type: 'line', smooth: true, data: v.map((x) => x.vo2max), lineStyle: { color: '#34d399' }, itemStyle: { color: '#34d399' }, areaStyle: { opacity: 0.15 } }] }
}
