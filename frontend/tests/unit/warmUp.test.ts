import { afterEach, describe, expect, it, vi } from 'vitest'
import { invokeCommand, programCallsInFlight, whenNoProgramCall } from '../../src/bridge'
import { drawOnceOutOfSight, warmUp } from '../../src/app/warmUp'

// A fake program: each command waits until the test answers (or fails) it.
function fakeProgram() {
  const waiting: Array<{ command: string; answer: (v: unknown) => void; fail: (e: unknown) => void }> = []
  ;(globalThis as any).__VT_INVOKE__ = (command: string) =>
    new Promise((answer, fail) => waiting.push({ command, answer, fail }))
  return waiting
}

// Frames run when the test says so.
function manualFrames() {
  let queue: Array<() => void> = []
  return {
    frame: (fn: () => void) => { queue.push(fn) },
    async run(n = 1) {
      for (let i = 0; i < n; i++) {
        await Promise.resolve()
        const now = queue
        queue = []
        now.forEach((fn) => fn())
      }
      await Promise.resolve()
    },
  }
}

const tick = () => new Promise((r) => setTimeout(r, 0))

afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
})

describe('program calls in flight', () => {
  it('counts answered and failed commands out, and tells the waiters once the last one ends', async () => {
    const waiting = fakeProgram()
    const seen: string[] = []
    whenNoProgramCall(() => seen.push('at once'))
    const a = invokeCommand()('a', { x: 1 })
    const b = invokeCommand()('b').catch((e) => e)
    expect(programCallsInFlight()).toBe(2)
    whenNoProgramCall(() => seen.push('after both'))
    const cancel = whenNoProgramCall(() => seen.push('cancelled'))
    cancel()
    waiting[0].answer(42)
    await expect(a).resolves.toBe(42)
    expect(seen).toEqual(['at once'])
    waiting[1].fail({ code: 'db/locked' })
    await expect(b).resolves.toEqual({ code: 'db/locked' })
    expect(programCallsInFlight()).toBe(0)
    expect(seen).toEqual(['at once', 'after both'])
  })

  it('counts a hook that throws at once as ended', async () => {
    ;(globalThis as any).__VT_INVOKE__ = () => { throw new Error('no') }
    await expect(invokeCommand()('x')).rejects.toThrow('no')
    await tick()
    expect(programCallsInFlight()).toBe(0)
  })
})

describe('warmUp', () => {
  it('reads ahead only once the first page is drawn and no command waits for its answer', async () => {
    const waiting = fakeProgram()
    const frames = manualFrames()
    const load = vi.fn(() => Promise.resolve())
    let pageReady!: () => void
    const firstPage = new Promise<void>((r) => { pageReady = r })
    const roster = invokeCommand()('db_query', {})
    warmUp({ firstPage, frame: frames.frame, load })
    await frames.run(4)
    expect(load).not.toHaveBeenCalled()
    pageReady()
    await frames.run(6)
    // The page's command is still in flight: no read.
    expect(load).not.toHaveBeenCalled()
    waiting[0].answer([])
    await roster
    // Answered, then a next command sent before the page is drawn: the wait starts again.
    await frames.run(1)
    const next = invokeCommand()('db_query', {})
    await frames.run(6)
    expect(load).not.toHaveBeenCalled()
    waiting[1].answer([])
    await next
    await frames.run(1)
    expect(load).not.toHaveBeenCalled()
    await frames.run(2)
    expect(load).toHaveBeenCalledTimes(1)
    await frames.run(6)
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('reads nothing once cancelled, and a failed read reaches no one', async () => {
    const waiting = fakeProgram()
    const frames = manualFrames()
    const load = vi.fn(() => Promise.resolve())
    const call = invokeCommand()('db_query', {})
    const cancel = warmUp({ firstPage: Promise.resolve(), frame: frames.frame, load })
    await frames.run(3)
    cancel()
    waiting[0].answer(null)
    await call
    await frames.run(6)
    expect(load).not.toHaveBeenCalled()

    const failing = vi.fn(() => Promise.reject(new Error('chunk not read')))
    warmUp({ firstPage: Promise.resolve(), frame: frames.frame, load: failing })
    await frames.run(6)
    expect(failing).toHaveBeenCalledTimes(1)
  })
})

describe('warmUp and the pages opened meanwhile', () => {
  // A read ahead of three steps that notes each one; with `held`, its first step waits for `resume`.
  function threeSteps(steps: string[], held = false) {
    const gate = { resume: () => {} }
    const load = vi.fn(async (idle: () => Promise<void>) => {
      if (held) await new Promise<void>((r) => { gate.resume = r })
      steps.push('library')
      await idle()
      steps.push('drawing')
      await idle()
      steps.push('pages')
    })
    return { load, gate }
  }

  it('waits for a page opened before it began, then holds its next step for one opened after, and stops once cancelled', async () => {
    const waiting = fakeProgram()
    const frames = manualFrames()
    let pageChange: () => void = () => {}
    const pageChanges = (fn: () => void) => { pageChange = fn }
    const steps: string[] = []
    const first = threeSteps(steps)
    const cancel = warmUp({ firstPage: Promise.resolve(), frame: frames.frame, pageChanges, load: first.load })
    // The first page is idle, but another page opens before the warm-up begins: its command is waited for.
    pageChange()
    const overview = invokeCommand()('db_query', {})
    await frames.run(6)
    expect(first.load).not.toHaveBeenCalled()
    waiting[0].answer([])
    await overview
    await frames.run(6)
    expect(steps).toEqual(['library', 'drawing', 'pages'])

    // Begun, then a page opens: the next step waits until that page is drawn and idle.
    steps.length = 0
    const held = threeSteps(steps, true)
    warmUp({ firstPage: Promise.resolve(), frame: frames.frame, pageChanges, load: held.load })
    await frames.run(6)
    expect(held.load).toHaveBeenCalledTimes(1)
    pageChange()
    const session = invokeCommand()('db_query', {})
    held.gate.resume()
    await frames.run(6)
    expect(steps).toEqual(['library'])
    waiting[1].answer([])
    await session
    await frames.run(6)
    expect(steps).toEqual(['library', 'drawing', 'pages'])

    // Cancelled while a step waits for the page: nothing further is read.
    steps.length = 0
    const stopped = threeSteps(steps, true)
    const stop = warmUp({ firstPage: Promise.resolve(), frame: frames.frame, pageChanges, load: stopped.load })
    await frames.run(6)
    pageChange()
    stopped.gate.resume()
    await frames.run(2)
    stop()
    await frames.run(6)
    expect(steps).toEqual(['library'])
    cancel()
  })
})

describe('the out-of-sight drawing', () => {
  // A chart library that records what is asked of it; `failOn` makes setOption throw.
  function fakeLibrary(failOn = false) {
    const seen: { box: HTMLElement | null; inDocument: boolean; option: any; disposed: boolean } = { box: null, inDocument: false, option: null, disposed: false }
    const lib = {
      init(box: HTMLElement) {
        seen.box = box
        seen.inDocument = document.body.contains(box)
        return {
          setOption(option: unknown) { if (failOn) throw new Error('no canvas'); seen.option = option },
          dispose() { seen.disposed = true },
        }
      },
    }
    return { lib: lib as any, seen }
  }

  it('draws a line and bars out of sight, then leaves nothing behind', () => {
    const before = document.body.childElementCount
    const { lib, seen } = fakeLibrary()
    drawOnceOutOfSight(lib)
    expect(seen.inDocument).toBe(true)
    expect(seen.box!.style.visibility).toBe('hidden')
    expect(seen.option.animation).toBe(false)
    expect(seen.option.series.map((s: { type: string }) => s.type)).toEqual(['line', 'bar'])
    // The line as a season's long line is drawn (thinned, with its area), the bars as a page's few bars.
    expect([seen.option.series[0].sampling, !!seen.option.series[0].areaStyle, seen.option.series[1].large]).toEqual(['lttb', true, false])
    expect(seen.disposed).toBe(true)
    expect(document.body.childElementCount).toBe(before)
  })

  it('removes its box even when the drawing fails', () => {
    const before = document.body.childElementCount
    const { lib } = fakeLibrary(true)
    expect(() => drawOnceOutOfSight(lib)).toThrow('no canvas')
    expect(document.body.childElementCount).toBe(before)
  })
})
