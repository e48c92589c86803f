import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import RouteReplay from '../../src/components/RouteReplay.vue'
import { prepareScene, ReplayClock, sceneTotalSec, shareOrDownload } from '../../src/components/routeReplayDraw'
import { i18n } from '../../src/i18n'
import { galleryTrack } from '../../src/views/dev/galleryTrack'

describe('replay clock', () => {
  it('pausing at 12 s and playing again continues from 12 s; restart goes back to 0 and stops', () => {
    const c = new ReplayClock(40)
    c.play(1000)
    expect(c.elapsed(13_000)).toBe(12)
    c.pause(13_000)
    expect(c.elapsed(60_000)).toBe(12)
    c.play(60_000)
    expect(c.elapsed(61_500)).toBe(13.5)
    c.restart()
    expect([c.playing, c.elapsed(99_000)]).toEqual([false, 0])
  })
  it('stops on the final second and starts over when played after the end', () => {
    const c = new ReplayClock(40)
    c.play(0)
    expect([c.elapsed(50_000), c.ended(50_000)]).toEqual([40, true])
    c.pause(50_000)
    c.play(60_000)
    expect(c.elapsed(61_000)).toBe(1)
  })
})

describe('the scene of the gallery run', () => {
  it('has ten markers, a 40 s replay at 30 s, and its 20-minute stop lasts 1 s', () => {
    const track = galleryTrack()
    const scene = prepareScene({ ...track, sport: 'run' })!
    expect(scene.markers.map((m) => m.km)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
    expect(sceneTotalSec(scene, 30)).toBe(40)
    const realMs = track.gpsPoints[track.gpsPoints.length - 1].ts - track.gpsPoints[0].ts
    // The stop's gap is 20 min and the usual 10 s step; it keeps 1 s.
    expect(realMs - scene.activeMs).toBe(20 * 60_000 + 10_000 - 1000)
    expect(scene.block.cols * scene.block.rows).toBeLessThanOrEqual(64)
    expect(scene.series.map((s) => s.label)).toEqual(['FC', 'km/h', 'Alt'])
    expect(scene.title).toBe('run · 2026-10-06')
    expect(scene.subtitle).toBe('10.40 km · ↑0 m')
  })
  it.each([
    ['no points', []],
    ['no time', [{ lat: 45, lng: 9 }]],
    ['no position', [{ ts: 1 }, { ts: 2 }]],
  ])('draws nothing with %s', (_, gpsPoints) => {
    expect(prepareScene({ gpsPoints })).toBeNull()
  })
  it('leaves out a mini chart with fewer than two points', () => {
    const scene = prepareScene({
      gpsPoints: [{ lat: 45, lng: 9, ts: 0 }, { lat: 45.01, lng: 9, ts: 60_000 }],
      samples: [{ t: 0, hr: 120 }, { t: 60, hr: 130, paceSec: 300 }],
    })!
    expect(scene.series.map((s) => s.label)).toEqual(['FC'])
  })
})

describe('sharing the recording', () => {
  const blob = new Blob(['x'], { type: 'video/webm' })
  it.each([
    ['sharing unavailable', undefined, 'downloaded'],
    ['files not shareable', { canShare: (): boolean => false, share: vi.fn() }, 'downloaded'],
    ['the share sheet cancelled', { canShare: (): boolean => true, share: () => Promise.reject(new DOMException('no', 'AbortError')) }, 'downloaded'],
    ['the share sheet used', { canShare: (): boolean => true, share: () => Promise.resolve() }, 'shared'],
  ] as const)('%s', async (_, host, outcome) => {
    const download = vi.fn()
    expect(await shareOrDownload(blob, 'replay-run-20261006.webm', host as never, download)).toBe(outcome)
    expect(download.mock.calls.map((c) => c[1])).toEqual(outcome === 'downloaded' ? ['replay-run-20261006.webm'] : [])
  })
})

// Advancing a minute of animation frames draws thousands of frames: give these cases time on a busy machine.
describe('RouteReplay', { timeout: 30_000 }, () => {
  const RealImage = globalThis.Image
  beforeEach(() => {
    i18n.global.locale.value = 'en'
    // Tiles fail at once here (no image loading in this DOM): each square keeps the background colour.
    globalThis.Image = class {
      crossOrigin = ''
      onload: (() => void) | null = null
      onerror: (() => void) | null = null
      set src(_: string) { queueMicrotask(() => this.onerror?.()) }
    } as unknown as typeof Image
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] })
  })
  afterEach(() => {
    vi.useRealTimers()
    globalThis.Image = RealImage
  })

  async function open() {
    const track = galleryTrack()
    const w = mount(RouteReplay, {
      props: { gpsPoints: track.gpsPoints, samples: track.samples, sport: 'run', startedAt: track.startedAt },
      global: { plugins: [i18n] },
      attachTo: document.body,
    })
    await flushPromises()
    return w
  }

  it('plays once its tiles are in, pauses where it is, continues, and restarts at the first frame', async () => {
    const w = await open()
    const root = () => w.get('[data-testid=route-replay]')
    expect(root().attributes('data-phase')).toBe('playing')
    expect(root().attributes('data-total')).toBe('40')
    vi.advanceTimersByTime(12_000)
    await w.get('[data-testid=replay-pause]').trigger('click')
    expect(root().attributes('data-phase')).toBe('paused')
    const at = Number(root().attributes('data-elapsed'))
    expect(at).toBeGreaterThan(11.9)
    expect(at).toBeLessThan(12.1)
    vi.advanceTimersByTime(5000)
    await w.get('[data-testid=replay-play]').trigger('click')
    vi.advanceTimersByTime(2000)
    await flushPromises()
    expect(Number(root().attributes('data-elapsed'))).toBeCloseTo(at + 2, 0)
    await w.get('[data-testid=replay-restart]').trigger('click')
    expect([root().attributes('data-phase'), root().attributes('data-elapsed')]).toEqual(['paused', '0.00'])
    vi.advanceTimersByTime(60_000)
    await w.get('[data-testid=replay-play]').trigger('click')
    vi.advanceTimersByTime(60_000)
    await flushPromises()
    expect([root().attributes('data-phase'), root().attributes('data-elapsed')]).toEqual(['ended', '40.00'])
    w.unmount()
  })

  it('offers the durations, says when recording is unavailable, and closes with ✕', async () => {
    const w = await open()
    await w.get('[data-testid=replay-duration-60]').trigger('click')
    expect(w.get('[data-testid=route-replay]').attributes('data-total')).toBe('70')
    expect(w.get('[data-testid=replay-unsupported]').text()).toBe('Recording not supported by this browser')
    await w.get('[data-testid=replay-close]').trigger('click')
    expect(w.emitted('close')).toHaveLength(1)
    w.unmount()
  })
})
