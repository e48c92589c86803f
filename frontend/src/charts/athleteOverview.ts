// The options of the athlete overview's five charts (form, weekly load,
// distance by sport, VO2max and body weight), each a pure function of its
// figures and texts.
import { formatKm } from '../format/format'

type Option = Record<string, unknown>

/** The figures each chart of the overview is drawn from, by the chart's kind. */
export interface OverviewChartFigures {
  form: ReadonlyArray<{ day: string; ctl: number; atl: number; tsb: number }>
  weekly: ReadonlyArray<{ label: string; load: number }>
  sports: ReadonlyArray<readonly [string, number]>
  vo2: ReadonlyArray<{ day: string; vo2max: number }>
  weight: ReadonlyArray<{ day: string; weightKg: number }>
}

export type OverviewChartKind = keyof OverviewChartFigures

const GRID = Object.freeze({ left: 38, right: 14, top: 18, bottom: 24 })

export interface FormChartTexts {
  fitness: string
  fatigue: string
  form: string
}

/** Fitness, fatigue and form (CTL, ATL, TSB) by day, rounded. */
export function formChartOption(pmc: OverviewChartFigures['form'], texts: FormChartTexts): Option {
  const line = (name: string, data: number[], color: string, width: number, area?: string) => ({
    name, type: 'line', smooth: true, showSymbol: false, data, lineStyle: { color, width }, itemStyle: { color }, ...(area ? { areaStyle: { color: area } } : {}),
  })
  return {
    grid: GRID, animation: false, tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: pmc.map((x) => x.day) }, yAxis: { type: 'value' },
    series: [
      line(texts.fitness, pmc.map((x) => Math.round(x.ctl)), '#2dd4bf', 2, 'rgba(45,212,191,.18)'),
      line(texts.fatigue, pmc.map((x) => Math.round(x.atl)), '#fbbf24', 1.5),
      line(texts.form, pmc.map((x) => Math.round(x.tsb)), '#a78bfa', 1.5),
    ],
  }
}

/** The load of each week, as bars. */
export function weeklyLoadOption(weeks: OverviewChartFigures['weekly']): Option {
  return {
    grid: GRID, animation: false, tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: weeks.map((x) => x.label) }, yAxis: { type: 'value' },
    series: [{ type: 'bar', data: weeks.map((x) => Math.round(x.load)), barMaxWidth: 26, itemStyle: { color: '#2dd4bf', borderRadius: [4, 4, 0, 0] } }],
  }
}

/** Distance by sport (metres), as horizontal bars; `wholeNumber` writes the axis' kilometres. */
export function sportDistanceOption(sports: OverviewChartFigures['sports'], wholeNumber: (v: number) => string): Option {
  return {
    grid: { left: 70, right: 16, top: 10, bottom: 20 }, animation: false,
    tooltip: { trigger: 'item', formatter: (p: { name: string; value: number }) => `${p.name}: ${formatKm(p.value)}` },
    // Kilometres on the axis, as everywhere on the page (the bars stay in metres for the tooltip).
    xAxis: { type: 'value', axisLabel: { hideOverlap: true, formatter: (m: number) => `${wholeNumber(Math.round(m / 1000))} km` } },
    yAxis: { type: 'category', data: sports.map(([s]) => s) },
    series: [{ type: 'bar', data: sports.map(([, d]) => Math.round(d)), barMaxWidth: 18, itemStyle: { color: '#22d3ee', borderRadius: [0, 4, 4, 0] } }],
  }
}

/** The VO2max estimates by day, to one decimal. */
export function vo2maxOption(points: OverviewChartFigures['vo2']): Option {
  return {
    grid: GRID, animation: false, tooltip: { trigger: 'axis' },
    xAxis: { type: 'category', data: points.map((x) => x.day) }, yAxis: { type: 'value', scale: true },
    series: [{ type: 'line', smooth: true, data: points.map((x) => Math.round(x.vo2max * 10) / 10), lineStyle: { color: '#a78bfa' }, itemStyle: { color: '#a78bfa' }, areaStyle: { color: 'rgba(167,139,250,.15)' } }],
  }
}

/** Body weight by day, to one decimal, on an axis 2 kg beyond the values (never below 40). */
export function weightChartOption(points: OverviewChartFigures['weight']): Option {
  const vals = points.map((x) => Math.round(x.weightKg * 10) / 10)
  const min = vals.length ? Math.max(40, Math.floor(Math.min(...vals) - 2)) : 40
  const max = vals.length ? Math.ceil(Math.max(...vals) + 2) : 100
  return {
    grid: GRID, animation: false, tooltip: { trigger: 'axis', valueFormatter: (v: number) => `${v} kg` },
    xAxis: { type: 'category', data: points.map((x) => x.day) }, yAxis: { type: 'value', min, max },
    series: [{ type: 'line', smooth: true, symbolSize: 6, data: vals, lineStyle: { color: '#22d3ee' }, itemStyle: { color: '#22d3ee' }, areaStyle: { color: 'rgba(34,211,238,.15)' } }],
  }
}
