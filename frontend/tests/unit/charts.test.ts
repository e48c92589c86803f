// @vitest-environment node
// The chart option builders are pure functions of their figures: checked here
// without a DOM (no chart is drawn).
import { describe, expect, it } from 'vitest'
import { formChartOption, sportDistanceOption, vo2maxOption, weeklyLoadOption, weightChartOption } from '../../src/charts/athleteOverview'
import { measurementChart } from '../../src/charts/measurements'
import { cardioDistanceOption, cardioPaceOption } from '../../src/charts/cardio'
import { galleryChartOption } from '../../src/charts/gallery'
import { hrvTrendOption, loadVo2Option, pmcOption, restingHrOption } from '../../src/charts/loadForm'
import { axisNumber, reportTrendOption } from '../../src/charts/report'
import { lastValue, liveSeriesData, liveSeriesPlot, sessionSeriesData, sessionSeriesPlot, sparklineData, sparklinePlot } from '../../src/charts/series'
import { sessionBarsOption, sessionHeartRateOption } from '../../src/charts/strength'
import { twinAerobicOption, twinBacktestOption, twinFormOption, twinStrengthOption } from '../../src/charts/twin'
import { est1rmTrendOption, formScoreOption, loadVelocityOption, repVelocityOption } from '../../src/charts/video'
import type { MonthlyReport } from '../../src/crm/records'
import { formatPace } from '../../src/format/format'

type Series = { name?: string; type: string; data: unknown[] }
const series = (o: Record<string, unknown>) => o.series as Series[]
const axis = (o: Record<string, unknown>, k: 'xAxis' | 'yAxis') => o[k] as { data?: unknown[]; min?: number; max?: number; axisLabel?: { formatter: (v: number) => string } }

describe('athlete overview charts', () => {
  it('draws fitness, fatigue and form rounded, named by the given texts, by day', () => {
    const o = formChartOption(
      [{ day: '2026-01-01', ctl: 10.4, atl: 20.6, tsb: -10.2 }, { day: '2026-01-02', ctl: 11.5, atl: 18.49, tsb: -6.99 }],
      { fitness: 'F', fatigue: 'A', form: 'T' },
    )
    expect(axis(o, 'xAxis').data).toEqual(['2026-01-01', '2026-01-02'])
    expect(series(o).map((s) => [s.name, s.data])).toEqual([['F', [10, 12]], ['A', [21, 18]], ['T', [-10, -7]]])
  })

  it.each([
    ['weekly load', () => weeklyLoadOption([{ label: 'W1', load: 10.6 }, { label: 'W2', load: 0 }]), ['W1', 'W2'], [11, 0]],
    ['VO2max', () => vo2maxOption([{ day: 'd1', vo2max: 48.26 }]), ['d1'], [48.3]],
    ['weight', () => weightChartOption([{ day: 'd1', weightKg: 70.04 }, { day: 'd2', weightKg: 71.26 }]), ['d1', 'd2'], [70, 71.3]],
    ['nothing to draw', () => weightChartOption([]), [], []],
  ] as const)('%s: the categories and the rounded values', (_name, make, days, values) => {
    const o = make()
    expect(axis(o, 'xAxis').data).toEqual(days)
    expect(series(o)[0].data).toEqual(values)
  })

  it('holds the weight axis 2 kg beyond the values, never below 40 kg, 40..100 when empty', () => {
    expect(axis(weightChartOption([{ day: 'd', weightKg: 70.5 }]), 'yAxis')).toMatchObject({ min: 68, max: 73 })
    expect(axis(weightChartOption([{ day: 'd', weightKg: 38 }]), 'yAxis')).toMatchObject({ min: 40, max: 40 })
    expect(axis(weightChartOption([]), 'yAxis')).toMatchObject({ min: 40, max: 100 })
  })

  it('bars the distance of each sport in metres, its axis in whole kilometres', () => {
    const o = sportDistanceOption([['bike', 1234.6], ['run', 42195]], (v) => `<${v}>`)
    expect(axis(o, 'yAxis').data).toEqual(['bike', 'run'])
    expect(series(o)[0].data).toEqual([1235, 42195])
    expect(axis(o, 'xAxis').axisLabel!.formatter(42195)).toBe('<42> km')
  })
})

describe('measurement charts', () => {
  it('draws one smooth line per spec, with a legend only when asked', () => {
    const o = measurementChart(['d1', 'd2'], [{ name: 'a', color: '#fff', data: [1, null], area: true }, { color: '#000', data: [2, 3] }], true)
    expect(o.legend).toEqual({ top: 0 })
    expect(series(o).map((s) => [s.name, s.data, 'areaStyle' in s])).toEqual([['a', [1, null], true], [undefined, [2, 3], false]])
    expect('legend' in measurementChart([], [])).toBe(false)
  })
})

// ---- the pages' charts ----------------------------------------------------------------
type Any = Record<string, any>
const ys = (o: Any) => (o.series as Any[]).map((s) => s.data)
const names = (o: Any) => (o.series as Any[]).map((s) => s.name)

describe('twin charts', () => {
  const texts = { baseline: 'B', scenario: 'S', band: 'Band', today: 'Today', predicted: 'P', actual: 'A' }
  it('stacks the uncertainty band as its low edge and its width, silent in the legend and the tooltip', () => {
    const o: Any = twinFormOption({ days: ['d1', 'd2', 'd3'], lo: [10, null, 12.3], hi: [12, 13, 15.05], baseline: [9, 9, 9], scenario: [11, 12, 13], todayIso: 'd2' }, texts)
    expect(o.series.map((s: Any) => [s.id, s.stack ?? null, s.data])).toEqual([
      ['band-lo', 'band', [10, null, 12.3]], ['band-width', 'band', [2, null, 2.8]], ['baseline', null, [9, 9, 9]], ['scenario', null, [11, 12, 13]],
    ])
    expect(o.legend.data).toEqual(['B', 'S'])
    expect(o.series[3].markLine.data).toEqual([{ xAxis: 'd2' }])
    expect(o.series[3].markLine.label.formatter).toBe('Today')
    expect(o.grid.top).toBe(44)
    const row = (seriesId: string, value: number | null) => ({ seriesId, seriesName: seriesId, value, marker: '*', axisValueLabel: 'd1' })
    expect(o.tooltip.formatter([row('band-lo', 10), row('baseline', 9), row('scenario', null)])).toBe('d1<br/>* baseline: 9')
    expect(o.tooltip.formatter([row('band-width', 2)])).toBe('')
  })

  it.each([
    ['strength: two lines per exercise, the first in the scenario colour', twinStrengthOption({ days: ['d'], exercises: [{ name: 'Squat', baseline: [100], scenario: [105] }, { name: 'Bench', baseline: [80], scenario: [82] }] }, texts),
      ['Squat · B', 'Squat', 'Bench · B', 'Bench'], [[100], [105], [80], [82]], ['#64748b', '#2dd4bf', '#64748b', '#f472b6'], 40],
    ['aerobic: if nothing changes and the scenario', twinAerobicOption({ days: ['d'], baseline: [50.1], scenario: [51] }, texts), ['B', 'S'], [[50.1], [51]], ['#64748b', '#2dd4bf'], 24],
    ['back-test: predicted and actual CTL to one decimal', twinBacktestOption([{ day: 'd', predictedCtl: 40.06, actualCtl: 38.94 }], texts), ['P', 'A'], [[40.1], [38.9]], ['#94a3b8', '#2dd4bf'], 24],
  ] as const)('%s', (_name, o: Any, seriesNames, data, colours, top) => {
    expect(names(o)).toEqual(seriesNames)
    expect(ys(o)).toEqual(data)
    expect(o.series.map((s: Any) => s.color)).toEqual(colours)
    expect(o.xAxis.data).toEqual(['d'])
    expect(o.grid.top).toBe(top)
  })
})

describe('report trend charts', () => {
  const row = (month: string, x: Partial<MonthlyReport>) => ({ month, active: 0, newMembers: 0, lost: 0, soldCents: 0, lessonsBooked: 0, lessonsNoShow: 0, workouts: 0, visits: 0, ...x }) as MonthlyReport
  const figures = { rows: [row('2026-01', { active: 10, newMembers: 3, lost: 1, soldCents: 12000, lessonsBooked: 8, lessonsNoShow: 2, workouts: 4, visits: 7 })], months: ['Jan'] }
  const style = {
    names: { active: 'act', newMembers: 'new', lost: 'lost', soldCents: 'sold', attended: 'att', lessonsNoShow: 'ns', workouts: 'wo', visits: 'vis' },
    muted: '#999', money: (c: number) => `€${c / 100}`, axisMoney: (c: number) => `m${c}`, axisCount: (v: number) => `c${v}`,
  }
  it.each([
    ['active', [['line', 'act', [10]]]],
    ['flow', [['bar', 'new', [3]], ['bar', 'lost', [1]]]],
    ['sold', [['bar', 'sold', [12000]]]],
    ['lessons', [['bar', 'att', [6]], ['bar', 'ns', [2]]]],
    ['workouts', [['line', 'wo', [4]]]],
    ['visits', [['bar', 'vis', [7]]]],
  ] as const)('%s: its series by month, axes and legend in the muted colour', (kind, series) => {
    const o: Any = reportTrendOption(kind, figures, style)
    expect(o.series.map((s: Any) => [s.type, s.name, s.data])).toEqual(series)
    expect(o.xAxis).toMatchObject({ data: ['Jan'], axisLabel: { color: '#999' } })
    expect(o.legend.textStyle.color).toBe('#999')
    expect(o.yAxis.axisLabel.color).toBe('#999')
  })
  it('writes counts on the axis by whole units, amounts as money on the sold chart only', () => {
    const count: Any = reportTrendOption('active', figures, style)
    expect([count.yAxis.minInterval, count.yAxis.axisLabel.formatter(5), count.tooltip.valueFormatter]).toEqual([1, 'c5', undefined])
    const sold: Any = reportTrendOption('sold', figures, style)
    expect([sold.yAxis.axisLabel.formatter(5000), sold.tooltip.valueFormatter(12000)]).toEqual(['m5000', '€120'])
    expect(reportTrendOption('lessons', figures, style).series).toMatchObject([{ stack: 'lessons' }, { stack: 'lessons' }])
  })
  it.each([
    [1234567.891, '.', ',', '1,234,567.89'], [-1500, ',', '.', '-1.500'], [0.5, ',', '.', '0,5'], [Number.NaN, '.', ',', ''],
  ])('axisNumber(%s) with %j decimals, %j thousands: %j', (v, decimalSeparator, thousandsSeparator, text) => {
    expect(axisNumber(v, { decimalSeparator, thousandsSeparator })).toBe(text)
  })
})

describe('cardio overview charts', () => {
  it('bars each session in km to one decimal in its sport colour, a missing distance as 0', () => {
    const o: Any = cardioDistanceOption([{ day: 'd1', distanceM: 10049, color: '#f00' }, { day: 'd2', distanceM: null, color: '#0f0' }])
    expect(o.xAxis.data).toEqual(['d1', 'd2'])
    expect(o.series[0].data.map((p: Any) => [p.value, p.itemStyle.color])).toEqual([[10, '#f00'], [0, '#0f0']])
    expect(o.tooltip.valueFormatter(10)).toBe('10.00 km')
  })
  it('draws the pace on an inverted axis, written as min/km, gaps bridged', () => {
    const o: Any = cardioPaceOption({ days: ['d1', 'd2'], pace: [300, null] })
    expect([o.yAxis.inverse, o.series[0].connectNulls, o.series[0].data]).toEqual([true, true, [300, null]])
    expect([o.yAxis.axisLabel.formatter(300), o.tooltip.valueFormatter(300), o.tooltip.valueFormatter(null)]).toEqual([formatPace(300), formatPace(300), '–'])
  })
})

describe('strength page charts', () => {
  it('bars the sessions by label with the muted axes', () => {
    const o: Any = sessionBarsOption([{ label: 'Mon', value: 1200 }, { label: 'Thu', value: 30 }], '#888')
    expect([o.xAxis.data, ys(o)[0], o.xAxis.axisLabel.color, o.yAxis.axisLabel.color]).toEqual([['Mon', 'Thu'], [1200, 30], '#888', '#888'])
  })
  it.each([
    [[[0, 96], [60, 131], [90, 142]] as Array<[number, number]>, 90],
    [[] as Array<[number, number]>, 0],
  ])('draws the heart rate over the session from 0 to its last sample', (pairs, last) => {
    const o: Any = sessionHeartRateOption(pairs, '#888', (s) => `${s}s`)
    expect([o.xAxis.min, o.xAxis.max, ys(o)[0]]).toEqual([0, last, pairs])
    expect([o.xAxis.axisLabel.formatter(60), o.tooltip.valueFormatter(131.6), o.tooltip.valueFormatter(null)]).toEqual(['60s', '132 bpm', '–'])
  })
})

describe('load and form charts', () => {
  const series = [{ day: 'd1', rmssd: 40.4, lnRmssd: Math.log(40.4) }, { day: 'd2', rmssd: 0, lnRmssd: null }]
  it.each([
    ['RMSSD with a ready baseline: the band of mean ± sigma and the mean', false, 'ready', [40, 0], { area: [[{ yAxis: 36 }, { yAxis: 54 }]], mean: [{ yAxis: 45 }] }],
    ['ln RMSSD to two decimals, no band', true, 'ready', [3.7, null], null],
    ['a baseline still building: no band', false, 'building', [40, 0], null],
  ] as const)('%s', (_name, ln, state, data, band) => {
    const o: Any = hrvTrendOption({ series, baseline: { state: state as any, mean: 45.2, sigma: 9 }, ln })
    expect([o.xAxis.data, ys(o)[0]]).toEqual([['d1', 'd2'], data])
    expect(band ? { area: o.series[0].markArea.data, mean: o.series[0].markLine.data } : 'markArea' in o.series[0]).toEqual(band ?? false)
  })
  it.each([
    ['resting heart rate, rounded', restingHrOption([{ day: 'd', meanHr: 51.6 }]), [[52]]],
    ['VO2max as it is', loadVo2Option([{ day: 'd', vo2max: 48.26 }]), [[48.26]]],
    ['fitness, fatigue and form, rounded', pmcOption([{ day: 'd', ctl: 40.5, atl: 50.4, tsb: -9.9 }], { fitness: 'F', fatigue: 'A', form: 'T' }), [[41], [50], [-10]]],
  ] as const)('%s', (_name, o: Any, data) => {
    expect([o.xAxis.data, ys(o)]).toEqual([['d'], data])
  })
  it('names the PMC lines by the texts, with a legend and the fitness area', () => {
    const o: Any = pmcOption([], { fitness: 'F', fatigue: 'A', form: 'T' })
    expect([names(o), o.legend, o.series.map((s: Any) => 'areaStyle' in s)]).toEqual([['F', 'A', 'T'], { top: 0 }, [true, false, false]])
  })
})

describe('video analysis charts', () => {
  it('bars the reps R1.. by their velocity to the thousandth', () => {
    const o: Any = repVelocityOption([0.51234, null, 0.4])
    expect([o.xAxis.data, ys(o)[0]]).toEqual([['R1', 'R2', 'R3'], [0.512, null, 0.4]])
  })
  it.each([
    ['with a fit: the points and the dashed line across their loads', { slope: -0.01, intercept: 1.5 }, [[[60, 0.9], [100, 0.5], [80, 0.7]], [[60, 0.9], [100, 0.5]]]],
    ['without a fit: the points only', null, [[[60, 0.9], [100, 0.5], [80, 0.7]]]],
  ] as const)('load-velocity profile %s', (_name, fit, data) => {
    const o: Any = loadVelocityOption({ points: [[60, 0.9], [100, 0.5], [80, 0.7]], fit })
    expect(ys(o).map((d: number[][]) => d.map((p) => p.map((v) => Math.round(v * 1000) / 1000)))).toEqual(data)
    expect([o.xAxis.name, o.yAxis.name]).toEqual(['kg', 'm/s'])
  })
  it.each([
    ['the estimated 1RM in whole kg', est1rmTrendOption([{ day: 'd1', kg: 120.6 }]), [121], undefined],
    ['the form score on 0..100, gaps left', formScoreOption([{ day: 'd1', formScore: null }]), [null], { min: 0, max: 100 }],
  ] as const)('%s by day', (_name, o: Any, data, yRange) => {
    expect([o.xAxis.data, ys(o)[0]]).toEqual([['d1'], data])
    if (yRange) expect(o.yAxis).toMatchObject(yRange)
  })
})

describe('gallery chart', () => {
  it('draws the load as a line over the volume bars', () => {
    const o: Any = galleryChartOption({ labels: ['0', '1'], load: [1, null], volume: [2, 3] })
    expect(o.series.map((s: Any) => [s.name, s.type, s.data])).toEqual([['Load', 'line', [1, null]], ['Volume', 'bar', [2, 3]]])
    expect(o.xAxis.data).toEqual(['0', '1'])
  })
})

describe('sample series (uPlot)', () => {
  it.each([
    ['a recorded series: missing times count 0, anything but a number is a gap', sessionSeriesData([0, null, 2], [5, undefined, 7]), [[0, 0, 2], [5, null, 7]]],
    ['a live series: the last n points of the shorter list', liveSeriesData([1, 2, 3, 4], [10, null, 30]), [[2, 3, 4], [10, null, 30]]],
    ['a sparkline: values by position, non-finite ones gaps', sparklineData([1, Number.NaN, null, 4]), [[0, 1, 2, 3], [1, null, null, 4]]],
  ])('%s', (_name, data, expected) => {
    expect(data).toEqual(expected)
  })
  it.each([
    [[1, 2, 3.5], 3.5], [[1, null], null], [[1, Number.NaN], null], [[], null],
  ] as const)('the heading of a live series shows the last value when it is a number: %j', (values, last) => {
    expect(lastValue(values)).toBe(last)
  })
  it('sets each chart up with its colour, and the axes read the muted colour when drawn', () => {
    let muted = '#111'
    const session = sessionSeriesPlot({ width: 300, height: 180, label: 'HR', color: '#ff0000', muted: () => muted })
    expect(session.series[1]).toMatchObject({ label: 'HR', stroke: '#ff0000', fill: '#ff000022', spanGaps: false })
    const stroke = session.axes![0].stroke as () => string
    muted = '#222'
    expect(stroke()).toBe('#222')
    const live = (light: boolean) => liveSeriesPlot({ width: 300, height: 150, color: '#00ff00', light, muted: () => muted })
    expect([live(true).axes![1].grid!.stroke, live(false).axes![1].grid!.stroke, live(true).cursor!.show]).toEqual(['rgba(15,23,42,.08)', 'rgba(148,163,184,.12)', false])
    const spark = sparklinePlot({ width: 160, height: 40, color: '#0000ff' })
    expect([spark.axes!.map((a) => a.show), spark.series[1].stroke, spark.series[1].fill]).toEqual([[false, false], '#0000ff', undefined])
  })
})
