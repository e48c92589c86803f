// Reads ahead what a later page will need, without slowing the page on
// screen: once the first page is drawn and no program command is waiting for
// its answer (the page has its data), the chart library is read in the
// background, so an athlete's charts find it ready.
import { programCallsInFlight, whenNoProgramCall } from '../bridge'
import { loadChartLibrary } from '../charts/chartLibrary'

export interface WarmUpParts {
  /** Settles when the first navigation is decided and its page is on its way. */
  firstPage: Promise<unknown>
  /** Runs a function at the next frame. */
  frame?: (fn: () => void) => void
  /** What is read ahead. */
  load?: () => Promise<unknown>
}

const nextFrame = (fn: () => void) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn())
  else setTimeout(fn, 16)
}

/**
 * Starts the warm-up; returns a function that cancels it while it still waits.
 * The page is taken as drawn two frames after its commands are answered; a
 * command sent meanwhile starts the wait again.
 */
export function warmUp({ firstPage, frame = nextFrame, load = loadChartLibrary }: WarmUpParts): () => void {
  let cancelled = false
  let cancelWait = () => {}
  const settle = () => {
    if (cancelled) return
    cancelWait = whenNoProgramCall(() => {
      cancelWait = () => {}
      frame(() => frame(() => {
        if (cancelled) return
        if (programCallsInFlight() > 0) { settle(); return }
        cancelled = true
        load().catch(() => { /* the chart that needs the library reads it again */ })
      }))
    })
  }
  firstPage.then(() => frame(() => frame(settle)), () => frame(() => frame(settle)))
  return () => {
    cancelled = true
    cancelWait()
  }
}
