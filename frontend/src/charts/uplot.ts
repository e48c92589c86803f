// The one lifecycle of a uPlot chart in a box: made on mount (and again on
// `build`), kept as wide as its box while that changes (unless
// `followWidth` is false: the sparklines keep the width they were made at),
// destroyed with its component. The live series, the session series and the
// sparklines draw through it.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import type uPlot from 'uplot'

export function useUplot(
  box: Ref<HTMLDivElement | null>,
  height: number,
  fallbackWidth: number,
  make: (el: HTMLDivElement, width: number) => uPlot,
  { followWidth = true }: { followWidth?: boolean } = {},
) {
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
    if (!followWidth) return
    // The first observation reports the width the chart was just made at: only a real change redraws it.
    observer = new ResizeObserver(() => {
      const el = box.value
      if (chart && el?.clientWidth && el.clientWidth !== chart.width) chart.setSize({ width: el.clientWidth, height })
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
