// The charts of a page drawn together: each chart with an option to draw asks
// for its turn, and at the end of the task that asked (a microtask, after
// every chart of the same update has asked) the places of all their boxes are
// read first, then the charts in sight are drawn one after the other and the
// others are told to wait. Reading a box's place after another chart has
// drawn (and so changed the page) would cost a layout of the whole page for
// each chart; read together they cost one.
import { whenIdle } from '../platform/idle'

export interface DrawTurn {
  /** The chart's box. */
  box: HTMLElement
  /** Draws the chart (its box is in sight, or there is no way to know). */
  draw: () => void
  /** The box is out of sight: the chart waits until it is seen. */
  wait: () => void
}

let turns: DrawTurn[] = []
let asked = false

/** Whether the box shows in the window (any part of it, vertically). */
function inSight(el: HTMLElement): boolean {
  const r = el.getBoundingClientRect()
  return r.bottom > 0 && r.top < (window.innerHeight || document.documentElement.clientHeight)
}

function drawTurns() {
  asked = false
  const now = turns
  turns = []
  const canTell = typeof IntersectionObserver !== 'undefined'
  const seen = now.map((t) => !canTell || inSight(t.box))
  now.forEach((t, i) => (seen[i] ? t.draw() : t.wait()))
}

// ---- sizes, read together ------------------------------------------------------------

interface SizeAsk { box: HTMLElement; ready: (width: number, height: number) => void }

let sizeAsks: SizeAsk[] = []

function readSizes() {
  const now = sizeAsks
  sizeAsks = []
  // Every size first (one layout), then the callers, which change the page.
  const sizes = now.map((a) => [a.box.clientWidth, a.box.clientHeight] as const)
  now.forEach((a, i) => a.ready(sizes[i][0], sizes[i][1]))
}

/**
 * Hands the box's size (its client width and height) to `ready` at the end
 * of the task that asked: the sizes of every box asked for in that task are
 * read together, before any of their callers changes the page. A chart set
 * up at the size it is given does not read its box's size itself, which,
 * after the previous chart changed the page, would cost a layout each.
 * Returns a cancel.
 */
export function whenSized(box: HTMLElement, ready: (width: number, height: number) => void): () => void {
  const ask: SizeAsk = { box, ready }
  sizeAsks.push(ask)
  if (sizeAsks.length === 1) queueMicrotask(readSizes)
  return () => { sizeAsks = sizeAsks.filter((a) => a !== ask) }
}

/** Asks for the chart's turn; a turn asked again before it came replaces the earlier one. Returns a cancel. */
export function askToDraw(turn: DrawTurn): () => void {
  turns = turns.filter((t) => t.box !== turn.box)
  turns.push(turn)
  if (!asked) {
    asked = true
    queueMicrotask(drawTurns)
  }
  return () => { turns = turns.filter((t) => t !== turn) }
}

// ---- charts left out of sight -------------------------------------------------------

// Charts left out of sight are drawn once the page is idle, one a frame:
// drawing one takes tens of milliseconds, and several drawn one after the
// other would hold the page's next frame for all of them.
let drewThisFrame = false

/**
 * Draws the chart once the page is idle; when another chart left out of
 * sight was drawn since the last frame, it waits for the next idle moment.
 * Returns a cancel.
 */
export function drawWhenIdle(draw: () => void): () => void {
  let cancel = () => {}
  const turn = () => {
    if (drewThisFrame) {
      cancel = whenIdle(turn)
      return
    }
    drewThisFrame = true
    requestAnimationFrame(() => { drewThisFrame = false })
    draw()
  }
  cancel = whenIdle(turn)
  return () => cancel()
}
