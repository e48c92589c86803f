// Long chart series are set up to draw cheaply while their data stay as given.
import { describe, expect, it } from 'vitest'
import { cheapChartOption, LONG_SERIES } from '../../src/charts/chartCost'

const data = (n: number) => Array.from({ length: n }, (_, i) => i % 7)

describe('cheapChartOption', () => {
  it.each([
    ['long line', { type: 'line', smooth: true, data: data(LONG_SERIES) }, { showSymbol: false, smooth: false, sampling: 'lttb', emphasis: { disabled: true } }],
    ['long stacked line', { type: 'line', stack: 'a', data: data(LONG_SERIES) }, { showSymbol: false, smooth: false }],
    ['long bar', { type: 'bar', data: data(LONG_SERIES + 5) }, { large: true }],
  ])('%s: no animation, cheap drawing, same data', (_, series, expected) => {
    const out = cheapChartOption<Record<string, unknown> & { series: unknown[] }>({ xAxis: {}, series: [series, { type: 'line', data: [1, 2, 3] }] })
    expect(out.animation).toBe(false)
    expect(out.series[0]).toMatchObject({ ...expected, data: series.data })
    if ('stack' in series) expect(out.series[0]).not.toHaveProperty('sampling')
    expect(out.series[1]).toEqual({ type: 'line', data: [1, 2, 3] })
  })

  it('draws many short series without entry animation, each series as given', () => {
    const series = Array.from({ length: 4 }, () => ({ type: 'line', smooth: true, data: data(LONG_SERIES / 4) }))
    const out = cheapChartOption<Record<string, unknown> & { series: unknown[] }>({ xAxis: {}, series })
    expect(out.animation).toBe(false)
    expect(out.series).toBe(series)
    const fewer = { series: series.slice(1) }
    expect(cheapChartOption(fewer)).toBe(fewer)
  })

  it('leaves a chart of short series untouched', () => {
    const option = { series: [{ type: 'line', data: data(LONG_SERIES - 1), symbolSize: 6 }] }
    expect(cheapChartOption(option)).toBe(option)
  })
})
