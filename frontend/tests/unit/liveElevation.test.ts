import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createElevationResolver, haversineM, type ElevationPoint } from '../../src/services/elevationResolver'
import {
  ClimbCounter, appendBounded, effortLabel, formatElapsed, formatMinSec, formatPace, isRestStep, kindBadge, phaseTone, timelineSteps,
} from '../../src/views/live/liveModel'
import { useLiveSession } from '../../src/views/live/useLiveSession'
import { FakePeer, fakeMic } from './liveFakes'

// Points `stepM` metres apart going north from 46.07, 11.12.
const M_PER_DEG = (6371000 * Math.PI) / 180
const northward = (n: number, stepM: number, from = 0): Array<[number, number]> =>
  Array.from({ length: n }, (_, i) => [46.07 + ((from + i) * stepM) / M_PER_DEG, 11.12])

function answering(elevation: (lats: string[]) => unknown, status = 200) {
  const urls: string[] = []
  const fetch = vi.fn(async (url: string) => {
    urls.push(url)
    const lats = new URL(url).searchParams.get('latitude')!.split(',')
    return new Response(JSON.stringify({ elevation: elevation(lats) }), { status })
  })
  return { fetch: fetch as unknown as typeof globalThis.fetch, urls, calls: fetch }
}

describe('elevation batcher', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('looks up every third point of a track 10 m apart, along the thinned distance', async () => {
    const resolved: ElevationPoint[] = []
    const api = answering((lats) => lats.map(() => 200))
    const r = createElevationResolver({ fetch: api.fetch, onResolved: (p) => resolved.push(...p) })
    r.addPoints(northward(10, 10))
    expect(r.pending()).toBe(4)
    await r.flush()
    expect(resolved.map((p) => Math.round(p.cumDistM))).toEqual([0, 30, 60, 90])
    const url = new URL(api.urls[0])
    expect(url.origin + url.pathname).toBe('https://api.open-meteo.com/v1/elevation')
    expect(url.searchParams.get('latitude')!.split(',')[1]).toMatch(/^46\.\d{6}$/)
    expect(url.searchParams.get('longitude')).toBe('11.120000,11.120000,11.120000,11.120000')
    expect(haversineM(0, 0, 0, 1)).toBeCloseTo(111194.9, 0)
  })

  it('asks at once for 20 queued points, and lets 5 wait 15 s', async () => {
    const api = answering((lats) => lats.map(() => 1))
    const r = createElevationResolver({ fetch: api.fetch })
    r.addPoints(northward(5, 30))
    await vi.advanceTimersByTimeAsync(14_999)
    expect(api.calls).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(api.calls).toHaveBeenCalledOnce()
    await vi.advanceTimersByTimeAsync(0)
    expect(r.pending()).toBe(0)
    r.addPoints(northward(20, 30, 10))
    expect(api.calls).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(0)
    expect(r.pending()).toBe(0)
  })

  it.each([
    ['a status outside 2xx', answering(() => [], 503), 'elevation_http_503'],
    ['an answer without a list', answering(() => 'high'), 'elevation_malformed'],
  ])('%s is logged and the batch stays queued, tried again 15 s later', async (_name, api, message) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const r = createElevationResolver({ fetch: api.fetch })
    r.addPoints(northward(3, 30))
    await r.flush()
    expect(warn).toHaveBeenCalledWith('[live] elevation fetch failed:', message)
    expect(r.pending()).toBe(3)
    await vi.advanceTimersByTimeAsync(15_000)
    expect(api.calls).toHaveBeenCalledTimes(2)
    warn.mockRestore()
  })

  it('abandons a request after 8 s', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const fetch = vi.fn((_u: string, init?: RequestInit) => new Promise<Response>((_ok, fail) => {
      init?.signal?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')))
    }))
    const r = createElevationResolver({ fetch: fetch as unknown as typeof globalThis.fetch })
    r.addPoints(northward(2, 30))
    void r.flush()
    await vi.advanceTimersByTimeAsync(8000)
    expect(warn).toHaveBeenCalledWith('[live] elevation fetch failed:', 'aborted')
    expect(r.pending()).toBe(2)
    warn.mockRestore()
  })

  it('hands on only the points answered with a number, in batches of 100 at most', async () => {
    const resolved: ElevationPoint[] = []
    const api = answering((lats) => lats.map((_, i) => (i % 2 ? null : i)))
    const r = createElevationResolver({ fetch: api.fetch, onResolved: (p) => resolved.push(...p) })
    r.addPoints(northward(150, 30))
    await vi.advanceTimersByTimeAsync(0)
    expect(new URL(api.urls[0]).searchParams.get('latitude')!.split(',')).toHaveLength(100)
    expect(resolved).toHaveLength(50)
    expect(r.pending()).toBe(50)
  })

  it('keeps the 500 newest queued points, and a reset forgets everything and ignores the answer in flight', async () => {
    const resolved: ElevationPoint[] = []
    let answer!: (r: Response) => void
    const fetch = vi.fn(() => new Promise<Response>((ok) => (answer = ok)))
    const r = createElevationResolver({ fetch: fetch as unknown as typeof globalThis.fetch, batchThreshold: 10_000, onResolved: (p) => resolved.push(...p) })
    r.addPoints(northward(600, 30))
    expect(r.pending()).toBe(500)
    void r.flush()
    r.reset()
    expect(r.pending()).toBe(0)
    answer(new Response(JSON.stringify({ elevation: Array(100).fill(5) })))
    await vi.advanceTimersByTimeAsync(20_000)
    expect(resolved).toEqual([])
    r.addPoints(northward(1, 30))
    void r.flush()
    expect(fetch).toHaveBeenCalledTimes(2)
    r.reset()
  })
})

describe('climb', () => {
  it.each([
    ['a steady climb of small steps adds up', [100, 101, 102, 103.6], 3.6],
    ['a rise below 1.5 m counts nothing', [100, 101.4, 99, 100.4], 0],
    ['descents move the reference down', [100, 90, 91, 92, 80, 82], 4],
    ['one big step', [10, 20], 10],
  ])('%s', (_name, alts, gain) => {
    const c = new ClimbCounter()
    for (const a of alts) c.add(a)
    expect(c.gainM).toBeCloseTo(gain, 6)
  })

  it('feeds the profile and the climb from the resolved points', async () => {
    const peer = new FakePeer()
    const live = useLiveSession()
    let fed!: (p: ElevationPoint[]) => void
    await live.connect('ROOM42', {
      createPeer: () => peer, getMic: async () => fakeMic(),
      createElevationResolver: (o) => ((fed = o.onResolved!), { addPoints() {}, flush: async () => {}, reset() {}, pending: () => 0 }),
    })
    fed([100, 101, 102, 103.6].map((e, i) => ({ lat: 0, lng: 0, elevationM: e, cumDistM: i * 500 })))
    expect(live.elevProfile.value).toEqual({ dist: [0, 0.5, 1, 1.5], alt: [100, 101, 102, 103.6] })
    expect(live.elevationGainM.value).toBeCloseTo(3.6, 6)
  })

  it('a snapshot of 5,000 points keeps the last 4,000 on the map and queues the last 500', async () => {
    vi.useFakeTimers()
    const peer = new FakePeer()
    const live = useLiveSession()
    const api = answering(() => [])
    let queued = () => 0
    await live.connect('ROOM42', {
      createPeer: () => peer, getMic: async () => fakeMic(),
      createElevationResolver: (o) => {
        const r = createElevationResolver({ ...o, fetch: api.fetch, batchThreshold: 10_000 })
        queued = r.pending
        return r
      },
    })
    peer.emit('open', 'id')
    peer.last.emit('open')
    const points = northward(5000, 30)
    peer.last.receive({ type: 'roomGpsSnapshot', points })
    expect(live.gpsPoints.value).toHaveLength(4000)
    expect(live.gpsPoints.value[0]).toEqual(points[1000])
    expect(queued()).toBe(500)
    peer.last.receive({ type: 'roomGpsSnapshot', points: [['x', 1]] })
    expect(live.gpsPoints.value).toHaveLength(4000)
    live.leave()
    vi.useRealTimers()
  })
})

describe('panel rules', () => {
  it.each([
    [null, '–', '–'],
    [5, '00:05', '00:05'],
    [65.9, '01:05', '01:05'],
    [3599, '59:59', '59:59'],
    [3600, '01:00:00', '60:00'],
    [3725, '01:02:05', '62:05'],
  ])('elapsed %j reads %s in the top bar and %s on the step tag', (sec, top, tag) => {
    expect(formatElapsed(sec)).toBe(top)
    expect(formatMinSec(sec)).toBe(tag)
  })
  it.each([
    [null, '–'], [0, '–'], [-3, '–'], [12, '5:00'], [10.5, '5:43'], [3.6, '16:40'],
  ])('speed %j km/h has a pace of %s', (speed, pace) => expect(formatPace(speed)).toBe(pace))
  it('the timeline, the badge, the phase colour, the effort and rest', () => {
    expect(timelineSteps(2, 5)).toEqual(['done', 'done', 'current', 'todo', 'todo'])
    expect(timelineSteps(null, 2)).toEqual(['todo', 'todo'])
    expect(timelineSteps(1, null)).toEqual([])
    expect([kindBadge('strength', null), kindBadge('cardio', 'treadmill'), kindBadge('cardio', 'live'), kindBadge(null, null)])
      .toEqual(['strength', 'treadmill', 'outdoor', null])
    expect(['live', 'waiting', 'error', 'ended', 'idle', 'connecting'].map(phaseTone)).toEqual(['good', 'warn', 'bad', 'idle', 'idle', 'idle'])
    expect(effortLabel({ effortType: null, effortValue: 8 })).toEqual({ label: 'RPE', value: 8 })
    expect(effortLabel({ effortType: 'rir', effortValue: 2 })).toEqual({ label: 'RIR', value: 2 })
    expect(effortLabel({ effortType: 'rir', effortValue: null })).toBeNull()
    expect(['Rest', 'REST_SET', 'work', null].map(isRestStep)).toEqual([true, true, false, false])
  })
  it('bounded appends keep the newest entries', () => {
    const list = [1, 2, 3]
    appendBounded(list, [4, 5], 4)
    expect(list).toEqual([2, 3, 4, 5])
    appendBounded(list, [6, 7, 8, 9, 10], 4)
    expect(list).toEqual([7, 8, 9, 10])
  })
})
