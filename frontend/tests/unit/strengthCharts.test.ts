import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import MuscleDonut from '../../src/charts/MuscleDonut.vue'
import MuscleTonnageChart from '../../src/charts/MuscleTonnageChart.vue'
import { DONUT_RADIUS, donutArcs, muscleTonnageOption, type TonnageChartPoint } from '../../src/charts/strength'
import { i18n } from '../../src/i18n'

const C = 2 * Math.PI * DONUT_RADIUS

describe('muscle-group ring', () => {
  it('draws a single group as one closed ring in the first colour, whatever the group', () => {
    const w = mount(MuscleDonut, { props: { slices: [{ group: 'core', pct: 100 }] } })
    const circles = w.findAll('circle.slice')
    expect(circles).toHaveLength(1)
    expect(circles[0].attributes('stroke')).toBe('#ff6b35')
    const [on, off] = circles[0].attributes('stroke-dasharray')!.split(' ').map(Number)
    expect(on).toBeCloseTo(C, 6)
    expect(off).toBeCloseTo(0, 6)
    expect(w.text()).toContain('Core')
    expect(w.text()).toContain('100%')
  })
  it('lays slices end to end in list order with colours by position, negative shares as 0', () => {
    const arcs = donutArcs([{ group: 'gambe', pct: 50 }, { group: 'petto', pct: -5 }, { group: 'schiena', pct: 25 }])
    expect(arcs.map((a) => a.colour)).toEqual(['#ff6b35', '#4cc9f0', '#a78bfa'])
    expect(arcs.map((a) => a.offset / C)).toEqual([0, 0.5, 0.5])
    expect(arcs[1].length).toBe(0)
    expect(donutArcs(Array.from({ length: 10 }, (_, i) => ({ group: `g${i}`, pct: 10 })))[9].colour).toBe('#ff6b35')
  })
})

describe('tonnage by muscle group', () => {
  const points: TonnageChartPoint[] = [
    { day: '2024-03-01', totals: { gambe: 1200.4 } },
    { day: '2024-03-01', totals: { gambe: 800, petto: 500.6 } },
  ]
  it('keeps two sessions of one day as two categories with the same label', () => {
    const o = muscleTonnageOption(points, ['gambe', 'petto']) as any
    expect(o.xAxis.data).toEqual(['2024-03-01', '2024-03-01'])
    expect(o.series.map((s: any) => [s.name, s.data])).toEqual([['Gambe', [1200, 800]], ['Petto', [0, 501]]])
    expect(o.series[0].markLine).toBeUndefined()
    expect(o.tooltip.valueFormatter(12.6)).toBe('13 kg')
    expect(o.tooltip.valueFormatter(undefined)).toBe('–')
  })
  it('marks the highlighted day on the first series only', () => {
    const o = muscleTonnageOption(points, ['gambe', 'petto'], '2024-03-01') as any
    expect(o.series[0].markLine).toMatchObject({ silent: true, data: [{ xAxis: '2024-03-01' }], label: { show: false } })
    expect(o.series[1].markLine).toBeUndefined()
  })
  it('shows the empty text without points or groups', () => {
    i18n.global.locale.value = 'en'
    for (const props of [{ points: [], groups: ['gambe'] }, { points, groups: [] }]) {
      const w = mount(MuscleTonnageChart, { props, global: { plugins: [i18n] } })
      expect(w.text()).toBe('No loads recorded yet — enter weights to see tonnage by muscle group.')
    }
  })
})
