// The twin's charts: the scenario against "if nothing changes" (form with the
// uncertainty band of its CTL, the strongest exercises' 1RM, VO2max) and the
// back-test's CTL forecast against what the athlete then did. Each option is
// a pure function of its figures (series already aligned on their days) and
// texts.

type Option = Record<string, unknown>
type Values = ReadonlyArray<number | null>

const BASELINE = '#64748b'
const SCENARIO = '#2dd4bf'
const SECOND = '#f472b6'

/** Tooltip lines of the visible series (the band's two edges stay silent). */
export function twinTooltipLines(params: unknown): string {
  const list = Array.isArray(params) ? params : [params]
  const rows = list.filter((p: any) => !String(p.seriesId ?? '').startsWith('band') && p.value != null)
  if (rows.length === 0) return ''
  return [String((list[0] as any).axisValueLabel ?? ''), ...rows.map((p: any) => `${p.marker} ${p.seriesName}: ${p.value}`)].join('<br/>')
}

// The legend keeps to one scrolling row, so that long exercise names never run into the plot.
function base(days: readonly string[], series: unknown[], top = 24): Option {
  return {
    grid: { left: 44, right: 16, top, bottom: 28 },
    tooltip: { trigger: 'axis', formatter: twinTooltipLines },
    legend: { type: 'scroll', top: 0, data: (series as Array<{ name?: string; id?: string }>).filter((s) => !String(s.id ?? '').startsWith('band')).map((s) => s.name) },
    xAxis: { type: 'category', data: days, axisLine: { lineStyle: { color: '#334155' } } },
    yAxis: { type: 'value', scale: true, axisLine: { lineStyle: { color: '#334155' } }, splitLine: { lineStyle: { color: 'rgba(255,255,255,.05)' } } },
    series,
  }
}
const line = (id: string, name: string, data: Values, color: string, dashed: boolean, extra: Record<string, unknown> = {}) => ({
  id, type: 'line', name, data, color, smooth: true, showSymbol: false, connectNulls: false,
  lineStyle: { width: 2, type: dashed ? 'dashed' : 'solid' }, ...extra,
})

/** The figures each twin chart is drawn from, by the chart's kind. */
export interface TwinChartFigures {
  /** CTL by day: the band's low and high edges, both paths, and today's day. */
  form: { days: readonly string[]; lo: Values; hi: Values; baseline: Values; scenario: Values; todayIso: string }
  /** 1RM by day of each shown exercise (by its written name), strongest first. */
  strength: { days: readonly string[]; exercises: ReadonlyArray<{ name: string; baseline: Values; scenario: Values }> }
  aerobic: { days: readonly string[]; baseline: Values; scenario: Values }
  backtest: ReadonlyArray<{ day: string; predictedCtl: number; actualCtl: number }>
}

export type TwinChartKind = keyof TwinChartFigures

export interface TwinChartTexts {
  baseline: string
  scenario: string
  band: string
  today: string
  predicted: string
  actual: string
}

/** CTL of both paths, the scenario's uncertainty as a stacked band (its low edge and its width) and a dotted line at today. */
export function twinFormOption(f: TwinChartFigures['form'], texts: TwinChartTexts): Option {
  const width = f.lo.map((v, k) => (v == null || f.hi[k] == null ? null : Math.round((f.hi[k]! - v) * 10) / 10))
  const band = { type: 'line', stack: 'band', silent: true, showSymbol: false, smooth: true, lineStyle: { opacity: 0 }, tooltip: { show: false } }
  return base(f.days, [
    { ...band, id: 'band-lo', name: 'band-lo', data: f.lo },
    { ...band, id: 'band-width', name: texts.band, data: width, areaStyle: { color: 'rgba(45,212,191,.12)' } },
    line('baseline', texts.baseline, f.baseline, BASELINE, true),
    line('scenario', texts.scenario, f.scenario, SCENARIO, false, {
      markLine: {
        silent: true, symbol: 'none', lineStyle: { type: 'dotted', color: '#94a3b8' },
        label: { formatter: texts.today, position: 'end' }, data: [{ xAxis: f.todayIso }],
      },
    }),
  // The "today" label stands above the plot: the plot starts lower so that it sits under the legend's row.
  ], 44)
}

/** Per exercise a dashed "if nothing changes" line and the scenario's line (the first exercise in the scenario's colour). */
export function twinStrengthOption(f: TwinChartFigures['strength'], texts: TwinChartTexts): Option {
  const series = f.exercises.flatMap((x, k) => [
    line(`baseline-${k}`, `${x.name} · ${texts.baseline}`, x.baseline, BASELINE, true),
    line(`scenario-${k}`, x.name, x.scenario, k === 0 ? SCENARIO : SECOND, false),
  ])
  return base(f.days, series, 40)
}

export function twinAerobicOption(f: TwinChartFigures['aerobic'], texts: TwinChartTexts): Option {
  return base(f.days, [
    line('baseline', texts.baseline, f.baseline, BASELINE, true),
    line('scenario', texts.scenario, f.scenario, SCENARIO, false),
  ])
}

const r1 = (v: number) => Math.round(v * 10) / 10

/** The back-test's predicted (dashed) and actual CTL by day, to one decimal. */
export function twinBacktestOption(points: TwinChartFigures['backtest'], texts: TwinChartTexts): Option {
  return {
    grid: { left: 44, right: 16, top: 24, bottom: 28 },
    tooltip: { trigger: 'axis' },
    legend: { top: 0 },
    xAxis: { type: 'category', data: points.map((p) => p.day), axisLine: { lineStyle: { color: '#334155' } } },
    yAxis: { type: 'value', name: 'CTL', scale: true, axisLine: { lineStyle: { color: '#334155' } }, splitLine: { lineStyle: { color: 'rgba(255,255,255,.05)' } } },
    series: [
      { type: 'line', name: texts.predicted, data: points.map((p) => r1(p.predictedCtl)), smooth: true, showSymbol: false, color: '#94a3b8', lineStyle: { width: 2, type: 'dashed' } },
      { type: 'line', name: texts.actual, data: points.map((p) => r1(p.actualCtl)), smooth: true, showSymbol: false, color: '#2dd4bf', lineStyle: { width: 2 } },
    ],
  }
}
