// Reads ahead what a later page will need, without slowing the page on
// screen: once the first page is drawn and no program command is waiting for
// its answer (the page has its data), the chart library, the athlete
// overview's page and a session's page are read in the background, so they
// are ready when the coach opens an athlete and one of its sessions.
import { programCallsInFlight, whenNoProgramCall } from '../bridge'
import { loadChartLibrary, type ChartLibrary } from '../charts/chartLibrary'

/**
 * Draws one small chart of the kinds the athlete pages draw (a line and bars
 * on two value axes, a legend) out of sight and drops it: the first chart of
 * a page then runs drawing code the engine has already compiled.
 */
export function drawOnceOutOfSight(lib: ChartLibrary): void {
  if (typeof document === 'undefined' || !document.body) return
  const box = document.createElement('div')
  box.setAttribute('aria-hidden', 'true')
  box.style.cssText = 'position:fixed;left:-10000px;top:0;width:320px;height:160px;visibility:hidden'
  document.body.appendChild(box)
  try {
    const chart = lib.init(box)
    const days = Array.from({ length: 60 }, (_, i) => String(i))
    chart.setOption({
      animation: false,
      legend: {},
      tooltip: { trigger: 'axis' },
      grid: { left: 30, right: 10, top: 20, bottom: 20 },
      xAxis: { type: 'category', data: days },
      yAxis: [{ type: 'value' }, { type: 'value' }],
      series: [
        { type: 'line', name: 'a', data: days.map((_, i) => Math.sin(i / 6) * 40 + 50), showSymbol: false },
        { type: 'bar', name: 'b', data: days.map((_, i) => (i * 7) % 30), yAxisIndex: 1 },
      ],
    })
    chart.dispose()
  } finally {
    box.remove()
  }
}

/**
 * What is read ahead by default: the chart library, drawn with once, then the
 * athlete overview's page, the page a coach opens from the roster, then the
 * session page and the cardio session's page it reads in turn (with the map
 * and the series charts), which would otherwise be two reads one after the
 * other on the first session opened.
 */
async function readAhead(wanted: () => boolean = () => true): Promise<void> {
  const lib = await loadChartLibrary()
  // A page opened meanwhile draws its own charts: a drawing out of sight would only hold them up.
  if (!wanted()) return
  drawOnceOutOfSight(lib)
  await import('../views/athletes/AthleteOverview.vue')
  if (!wanted()) return
  await import('../views/athletes/SessionView.vue')
  if (!wanted()) return
  await import('../views/athletes/CardioSessionView.vue')
}

export interface WarmUpParts {
  /** Settles when the first navigation is decided and its page is on its way. */
  firstPage: Promise<unknown>
  /** Runs a function at the next frame. */
  frame?: (fn: () => void) => void
  /** What is read ahead; it asks `wanted` between its steps and stops once the warm-up is cancelled. */
  load?: (wanted: () => boolean) => Promise<unknown>
}

const nextFrame = (fn: () => void) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn())
  else setTimeout(fn, 16)
}

/**
 * Starts the warm-up; returns a function that cancels it: while it still
 * waits, or, once begun, before its next step. The page is taken as drawn two
 * frames after its commands are answered; a command sent meanwhile starts the
 * wait again.
 */
export function warmUp({ firstPage, frame = nextFrame, load = readAhead }: WarmUpParts): () => void {
  let cancelled = false
  let stopped = false
  let cancelWait = () => {}
  const settle = () => {
    if (cancelled) return
    cancelWait = whenNoProgramCall(() => {
      cancelWait = () => {}
      frame(() => frame(() => {
        if (cancelled) return
        if (programCallsInFlight() > 0) { settle(); return }
        cancelled = true
        load(() => !stopped).catch(() => { /* a page reads again what it needs */ })
      }))
    })
  }
  firstPage.then(() => frame(() => frame(settle)), () => frame(() => frame(settle)))
  return () => {
    cancelled = true
    stopped = true
    cancelWait()
  }
}
