// Work put off until the page has nothing else to do.

/**
 * Runs `fn` after the next frame is painted and the page is idle, at the
 * latest after `timeout` ms; where the web view has no idle callback,
 * `delay` ms after the next frame. Returns a cancel.
 */
export function whenIdle(fn: () => void, timeout = 1000, delay = 50): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(fn, { timeout })
    return () => window.cancelIdleCallback(id)
  }
  let timer: ReturnType<typeof setTimeout> | undefined
  const frame = requestAnimationFrame(() => { timer = setTimeout(fn, delay) })
  return () => { cancelAnimationFrame(frame); if (timer !== undefined) clearTimeout(timer) }
}
