// The chart component reads the library on first need and draws a chart out of sight only when it is seen.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'

const drawn: unknown[] = []
const fakeChart = { setOption: vi.fn((o: unknown) => drawn.push(o)), getWidth: () => 0, getHeight: () => 0, resize: vi.fn(), dispose: vi.fn() }
const init = vi.fn(() => fakeChart)
vi.mock('../../src/charts/chartLibrary', () => ({
  chartLibraryIfLoaded: () => null,
  loadChartLibrary: () => Promise.resolve({ init }),
}))

import EChart from '../../src/charts/EChart.vue'

let seen: ((entries: Array<{ isIntersecting: boolean }>) => void) | null = null
class FakeSight {
  constructor(cb: (entries: Array<{ isIntersecting: boolean }>) => void) { seen = cb }
  observe() {}
  disconnect() { seen = null }
}

class FakeResize { observe() {} disconnect() {} }
beforeEach(() => { vi.stubGlobal('ResizeObserver', FakeResize) })

const flush = async () => { for (let i = 0; i < 4; i++) { await Promise.resolve(); await nextTick() } }
const option = (n: number) => ({ series: [{ type: 'line', data: [n, n + 1] }] })

afterEach(() => {
  drawn.length = 0
  init.mockClear()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  seen = null
})

describe('EChart', () => {
  it('sets the chart up once the library is read, draws each new option object and nothing for a null one', async () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const w = mount(EChart, { props: { option: null }, attachTo: document.body })
    await flush()
    expect(init).toHaveBeenCalledTimes(1)
    expect(drawn).toHaveLength(0)
    await w.setProps({ option: option(1) })
    await flush()
    await w.setProps({ option: option(2) })
    await flush()
    expect(drawn.map((o: any) => o.series[0].data)).toEqual([[1, 2], [2, 3]])
    w.unmount()
    expect(fakeChart.dispose).toHaveBeenCalled()
  })

  it('draws a chart out of sight when it comes into sight, and one in sight at once', async () => {
    vi.stubGlobal('IntersectionObserver', FakeSight)
    vi.stubGlobal('requestIdleCallback', () => 1)
    vi.stubGlobal('cancelIdleCallback', () => {})
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect')
    rect.mockReturnValue({ top: 5000, bottom: 5240 } as DOMRect)
    const w = mount(EChart, { props: { option: option(1) }, attachTo: document.body })
    await flush()
    expect(init).toHaveBeenCalledTimes(1)
    expect(drawn).toHaveLength(0)
    seen!([{ isIntersecting: false }])
    expect(drawn).toHaveLength(0)
    seen!([{ isIntersecting: true }])
    expect(drawn).toHaveLength(1)
    expect(seen).toBeNull()
    rect.mockReturnValue({ top: 100, bottom: 340 } as DOMRect)
    await w.setProps({ option: option(3) })
    await flush()
    expect(drawn.map((o: any) => o.series[0].data)).toEqual([[1, 2], [3, 4]])
    w.unmount()
  })

  it('draws a chart left out of sight once the page is idle', async () => {
    vi.stubGlobal('IntersectionObserver', FakeSight)
    let idle: (() => void) | null = null
    vi.stubGlobal('requestIdleCallback', (fn: () => void) => { idle = fn; return 7 })
    const cancelled: number[] = []
    vi.stubGlobal('cancelIdleCallback', (id: number) => cancelled.push(id))
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 5000, bottom: 5240 } as DOMRect)
    const w = mount(EChart, { props: { option: option(1) }, attachTo: document.body })
    await flush()
    expect(drawn).toHaveLength(0)
    idle!()
    expect(drawn).toHaveLength(1)
    expect(seen).toBeNull()
    w.unmount()
  })

  it('marks its box drawn once its option is drawn, waiting while out of sight, and neither for a null option', async () => {
    vi.stubGlobal('IntersectionObserver', FakeSight)
    vi.stubGlobal('requestIdleCallback', () => 1)
    vi.stubGlobal('cancelIdleCallback', () => {})
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 5000, bottom: 5240 } as DOMRect)
    const w = mount(EChart, { props: { option: null }, attachTo: document.body })
    await flush()
    const box = w.get('[data-testid="echart"]').element
    expect(box.hasAttribute('data-drawn') || box.hasAttribute('data-waiting')).toBe(false)
    await w.setProps({ option: option(1) })
    await flush()
    expect([box.hasAttribute('data-drawn'), box.hasAttribute('data-waiting')]).toEqual([false, true])
    seen!([{ isIntersecting: true }])
    expect([box.hasAttribute('data-drawn'), box.hasAttribute('data-waiting')]).toEqual([true, false])
    rect.mockReturnValue({ top: 100, bottom: 340 } as DOMRect)
    await w.setProps({ option: null })
    await flush()
    expect(box.hasAttribute('data-drawn')).toBe(false)
    w.unmount()
  })

  it('draws the charts of one update after reading where all their boxes are', async () => {
    vi.stubGlobal('IntersectionObserver', FakeSight)
    vi.stubGlobal('requestIdleCallback', () => 1)
    vi.stubGlobal('cancelIdleCallback', () => {})
    const steps: string[] = []
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(() => { steps.push('read'); return { top: 100, bottom: 340 } as DOMRect })
    fakeChart.setOption.mockImplementation((o: unknown) => { steps.push('draw'); return drawn.push(o) })
    const Page = defineComponent({
      props: { n: { type: Number, default: 0 } },
      setup: (p) => () => h('div', [1, 2, 3].map((k) => h(EChart, { option: p.n ? option(p.n * 10 + k) : null }))),
    })
    const w = mount(Page, { attachTo: document.body })
    await flush()
    await w.setProps({ n: 1 })
    await flush()
    expect(steps).toEqual(['read', 'read', 'read', 'draw', 'draw', 'draw'])
    expect(drawn.map((o: any) => o.series[0].data[0])).toEqual([11, 12, 13])
    fakeChart.setOption.mockImplementation((o: unknown) => drawn.push(o))
    w.unmount()
  })

  it('sets the charts of one page up at their boxes\' sizes, read together before any is set up; a resize follows the box', async () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const steps: string[] = []
    let width = 480
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => { steps.push('size'); return width })
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => 240)
    init.mockImplementation(((_box: unknown, _theme: unknown, opts: unknown) => { steps.push(`init ${JSON.stringify(opts)}`); return fakeChart }) as never)
    let observed: (() => void) | null = null
    vi.stubGlobal('ResizeObserver', class { constructor(cb: () => void) { observed = cb } observe() {} disconnect() {} })
    const Page = defineComponent({ setup: () => () => h('div', [1, 2].map((k) => h(EChart, { option: option(k) }))) })
    const w = mount(Page, { attachTo: document.body })
    await flush()
    expect(steps.slice(0, 4)).toEqual(['size', 'size', 'init {"width":480,"height":240}', 'init {"width":480,"height":240}'])
    // A box that has changed size: the chart takes the box's size as it is now, not the one it was set up at.
    width = 300
    observed!()
    expect(fakeChart.resize).toHaveBeenLastCalledWith({ width: 'auto', height: 'auto' })
    // A box without a size yet leaves the chart to read it.
    width = 0
    const hidden = mount(EChart, { props: { option: option(3) }, attachTo: document.body })
    await flush()
    expect(init).toHaveBeenLastCalledWith(expect.anything(), undefined, undefined)
    init.mockImplementation(() => fakeChart)
    hidden.unmount()
    w.unmount()
  })

  it('draws the charts left out of sight once the page is idle, one a frame', async () => {
    // A frame after the earlier tests' drawing.
    await new Promise((r) => requestAnimationFrame(() => r(null)))
    vi.stubGlobal('IntersectionObserver', FakeSight)
    const idle: Array<() => void> = []
    vi.stubGlobal('requestIdleCallback', (fn: () => void) => { idle.push(fn); return idle.length })
    vi.stubGlobal('cancelIdleCallback', () => {})
    const frames: Array<() => void> = []
    vi.stubGlobal('requestAnimationFrame', (fn: () => void) => { frames.push(fn); return frames.length })
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 5000, bottom: 5240 } as DOMRect)
    const Page = defineComponent({ setup: () => () => h('div', [1, 2, 3].map((k) => h(EChart, { option: option(k) }))) })
    const w = mount(Page, { attachTo: document.body })
    await flush()
    expect(drawn).toHaveLength(0)
    // The page goes idle: the first chart is drawn, the others wait for a later idle moment.
    for (const fn of idle.splice(0)) fn()
    expect(drawn.map((o: any) => o.series[0].data[0])).toEqual([1])
    for (const fn of frames.splice(0)) fn()
    for (const fn of idle.splice(0)) fn()
    expect(drawn.map((o: any) => o.series[0].data[0])).toEqual([1, 2])
    for (const fn of frames.splice(0)) fn()
    for (const fn of idle.splice(0)) fn()
    expect(drawn.map((o: any) => o.series[0].data[0])).toEqual([1, 2, 3])
    expect(idle).toHaveLength(0)
    w.unmount()
  })
})
