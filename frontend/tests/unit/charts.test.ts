// @vitest-environment node
// The chart option builders are pure functions of their figures: checked here
// without a DOM (no chart is drawn).
import { describe, expect, it } from 'vitest'
import { formChartOption, sportDistanceOption, vo2maxOption, weeklyLoadOption, weightChartOption } from '../../src/charts/athleteOverview'
import { measurementChart } from '../../src/charts/measurements'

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
