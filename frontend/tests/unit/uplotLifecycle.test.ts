// The shared lifecycle of the uPlot charts: a chart follows its box's width, and only a real change of it redraws.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import { useUplot } from '../../src/charts/uplot'

let observed: (() => void) | null = null
class FakeResize {
  constructor(cb: () => void) { observed = cb }
  observe() {}
  disconnect() { observed = null }
}

afterEach(() => {
  vi.unstubAllGlobals()
  observed = null
})

function chartIn(width: { value: number }) {
  const made: Array<{ width: number; setSize: ReturnType<typeof vi.fn>; destroy: ReturnType<typeof vi.fn> }> = []
  const Box = defineComponent({
    setup() {
      const box = ref<HTMLDivElement | null>(null)
      useUplot(box, 180, 600, (_el, w) => {
        const chart = { width: w, setSize: vi.fn(({ width: next }: { width: number }) => { chart.width = next }), destroy: vi.fn() }
        made.push(chart)
        return chart as never
      })
      return () => h('div', { ref: box })
    },
  })
  const w = mount(Box, { attachTo: document.body })
  Object.defineProperty(w.element, 'clientWidth', { configurable: true, get: () => width.value })
  return { w, made }
}

describe('useUplot', () => {
  it('leaves a chart made at its box width as drawn when the first observation reports that width; a new width resizes it', () => {
    vi.stubGlobal('ResizeObserver', FakeResize)
    const width = { value: 0 }
    // Made before the box had a width: the fallback width, then the box's own.
    const { w, made } = chartIn(width)
    expect(made.map((c) => c.width)).toEqual([600])
    width.value = 420
    observed?.()
    expect(made[0].setSize).toHaveBeenCalledTimes(1)
    expect(made[0].setSize).toHaveBeenLastCalledWith({ width: 420, height: 180 })
    // The same width again (the observation of the size just set): nothing is redrawn.
    observed?.()
    observed?.()
    expect(made[0].setSize).toHaveBeenCalledTimes(1)
    width.value = 380
    observed?.()
    expect(made[0].setSize).toHaveBeenLastCalledWith({ width: 380, height: 180 })
    expect(made[0].setSize).toHaveBeenCalledTimes(2)
    // A box without a width (hidden) keeps the chart as it is.
    width.value = 0
    observed?.()
    expect(made[0].setSize).toHaveBeenCalledTimes(2)
    w.unmount()
    expect(made[0].destroy).toHaveBeenCalledTimes(1)
  })
})
