// Reads ahead what a later page will need, without slowing the page on
// screen: once the first page is drawn and no program command is waiting for
// its answer (the page has its data), the chart library, the athlete
// overview's page and a session's page are read in the background, so they
// are ready when the coach opens an athlete and one of its sessions.
import { programCallsInFlight, whenNoProgramCall } from '../bridge'
import { loadChartLibrary, type ChartLibrary } from '../charts/chartLibrary'
import { cheapChartOption, LONG_SERIES } from '../charts/chartCost'

/**
 * Draws one small chart of the kinds the athlete pages draw (a long line with
 * its area, thinned as long lines are, and bars, on two value axes, a legend)
 * out of sight and drops it: the first chart of a page then runs drawing code
 * the engine has already compiled.
 */
export function drawOnceOutOfSight(lib: ChartLibrary): void {
  if (typeof document === 'undefined' || !document.body) return
  const box = document.createElement('div')
  box.setAttribute('aria-hidden', 'true')
  box.style.cssText = 'position:fixed;left:-10000px;top:0;width:320px;height:160px;visibility:hidden'
  document.body.appendChild(box)
  try {
    const chart = lib.init(box)
    // As long as a long series is (`chartCost.ts`), so that the line is thinned as a season's is; the bars are
    // drawn one by one, as a page's few bars are.
    const days = Array.from({ length: LONG_SERIES + 40 }, (_, i) => String(i))
    chart.setOption(cheapChartOption({
      animation: false,
      legend: {},
      tooltip: { trigger: 'axis' },
      grid: { left: 30, right: 10, top: 20, bottom: 20 },
      xAxis: { type: 'category', data: days },
      yAxis: [{ type: 'value' }, { type: 'value' }],
      series: [
        { type: 'line', name: 'a', data: days.map((_, i) => Math.sin(i / 6) * 40 + 50), showSymbol: false, areaStyle: {} },
        { type: 'bar', name: 'b', data: days.map((_, i) => (i * 7) % 30), yAxisIndex: 1, large: false },
      ],
    }))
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
 * other on the first session opened. Between the steps it waits for `idle`:
 * a page opened meanwhile is drawn first.
 */
async function readAhead(idle: () => Promise<void> = () => Promise.resolve()): Promise<void> {
  const lib = await loadChartLibrary()
  await idle()
  drawOnceOutOfSight(lib)
  await idle()
  await import('../views/athletes/AthleteOverview.vue')
  await idle()
  await import('../views/athletes/SessionView.vue')
  await idle()
  await import('../views/athletes/CardioSessionView.vue')
}

export interface WarmUpParts {
  /** Settles when the first navigation is decided and its page is on its way. */
  firstPage: Promise<unknown>
  /** Runs a function at the next frame. */
  frame?: (fn: () => void) => void
  /** Subscribes to the start of each later navigation. */
  pageChanges?: (listener: () => void) => void
  /**
   * What is read ahead. Between its steps it awaits `idle`: at once, unless a
   * page was opened since, then once that page is drawn and idle; never once
   * the warm-up is cancelled.
   */
  load?: (idle: () => Promise<void>) => Promise<unknown>
}

const nextFrame = (fn: () => void) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn())
  else setTimeout(fn, 16)
}

/**
 * Starts the warm-up once the first page is drawn and idle; returns a
 * function that cancels it. A page is taken as drawn two frames after its
 * commands are answered; a command sent meanwhile starts the wait again. A
 * page opened before the warm-up began is waited for instead; one opened
 * after holds the warm-up's next step until it is drawn and idle.
 */
export function warmUp({ firstPage, frame = nextFrame, pageChanges, load = readAhead }: WarmUpParts): () => void {
  let cancelled = false
  let changed = false
  let cancelWait = () => {}
  // What runs once the page on screen is drawn and idle.
  let waiting: (() => void) | null = null
  const settle = () => {
    cancelWait = whenNoProgramCall(() => {
      cancelWait = () => {}
      frame(() => frame(() => {
        if (cancelled || !waiting) return
        if (programCallsInFlight() > 0) { settle(); return }
        const go = waiting
        waiting = null
        go()
      }))
    })
  }
  const whenPageIdle = (fn: () => void) => {
    waiting = fn
    frame(() => frame(() => { if (!cancelled && waiting === fn) settle() }))
  }
  const idle = () => new Promise<void>((resolve) => {
    if (cancelled) return
    if (!changed) { resolve(); return }
    changed = false
    whenPageIdle(resolve)
  })
  pageChanges?.(() => {
    if (cancelled) return
    if (!waiting) { changed = true; return }
    // The warm-up (or its next step) waits for the page just opened instead.
    cancelWait()
    cancelWait = () => {}
    whenPageIdle(waiting)
  })
  const begin = () => { load(idle).catch(() => { /* a page reads again what it needs */ }) }
  const start = () => whenPageIdle(begin)
  firstPage.then(start, start)
  return () => {
    cancelled = true
    waiting = null
    cancelWait()
  }
}
