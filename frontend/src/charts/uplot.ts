// The one lifecycle of a uPlot chart in a box: made on mount (and again on
// `build`), kept as wide as its box while that changes, destroyed with its
// component. The live series and the session series draw through it.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import type uPlot from 'uplot'

export function useUplot(box: Ref<HTMLDivElement | null>, height: number, fallbackWidth: number, make: (el: HTMLDivElement, width: number) => uPlot) {
  let chart: uPlot | null = null
  let observer: ResizeObserver | null = null

  /** Replaces the chart by a new one made from the current figures. */
  function build() {
    const el = box.value
    if (!el) return
    chart?.destroy()
    chart = make(el, el.clientWidth || fallbackWidth)
  }

  onMounted(() => {
    build()
    observer = new ResizeObserver(() => {
      const el = box.value
      if (chart && el?.clientWidth) chart.setSize({ width: el.clientWidth, height })
    })
    if (box.value) observer.observe(box.value)
  })

  onBeforeUnmount(() => {
    observer?.disconnect()
    chart?.destroy()
    observer = null
    chart = null
  })

  return { build, current: () => chart }
}
