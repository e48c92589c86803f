import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { newActorId, normalizeRoomStats, readPoints } from '../../src/services/roomObserver'
import { SYNC_CODE_MIN, isSyncCodeReady, sanitizeSyncCode } from '../../src/services/syncRoom'
import type { ElevationResolver } from '../../src/services/elevationResolver'
import { useLiveSession } from '../../src/views/live/useLiveSession'
import { FakePeer, fakeMic, settle } from './liveFakes'

describe('room codes', () => {
  it.each([
    ['ab-12 cd', 'AB12CD', true],
    ['ab-12', 'AB12', false],
    ['  x9 y8 z7 w6 v5 u4 t3 ', 'X9Y8Z7W6V5U4', true],
    ['àb€1_2c', 'B12C', false],
    [null, '', false],
  ])('%j becomes %j (observe enabled: %s)', (typed, code, enabled) => {
    expect(sanitizeSyncCode(typed)).toBe(code)
    expect(sanitizeSyncCode(typed).length >= SYNC_CODE_MIN).toBe(enabled)
    expect(isSyncCodeReady(typed)).toBe(enabled)
  })
})

describe('stats messages', () => {
  it('reads numbers, texts and the kind', () => {
    const s = normalizeRoomStats({
      kind: 'strength', elapsedSec: '65', hr: null, calories: true, workoutName: 'x'.repeat(90), stepIndex: 2, totalSteps: '6',
      currentStepType: 'REST_between', setIndex: {}, repsDone: '', loadKg: '42.5', effortType: 'RIR', effortValue: 2,
    })
    expect(s).toMatchObject({
      kind: 'strength', elapsedSec: 65, hr: null, calories: null, stepIndex: 2, totalSteps: 6, currentStepType: 'REST_between',
      setIndex: null, repsDone: null, loadKg: 42.5, effortType: null, effortValue: 2,
    })
    expect(s.workoutName).toHaveLength(80)
  })
  it('is cardio unless it says strength, with live mode unless treadmill, and only valid gps points', () => {
    expect(normalizeRoomStats({ kind: 'Strength' }).kind).toBe('cardio')
    expect(normalizeRoomStats(null)).toMatchObject({ kind: 'cardio', mode: 'live', gps: null })
    expect(normalizeRoomStats({ mode: 'treadmill', speedKmh: '10.5' })).toMatchObject({ mode: 'treadmill', speedKmh: 10.5 })
    const s = normalizeRoomStats({ gps: { lat: '46.1', lng: 'x', newPoints: [[1, 2, 300], ['3', '4'], [5], 'a', [null, 1], [NaN, 1]] } })
    expect(s.gps).toEqual({ lat: 46.1, lng: null, newPoints: [[1, 2], [3, 4]] })
    expect(normalizeRoomStats({ gps: [1, 2] }).gps).toBeNull()
    expect(readPoints('nope')).toEqual([])
  })
  it('names the observer "coach-" and 8 characters from the random bytes', () => {
    expect(newActorId((b) => b.set([1, 35, 36, 0, 0, 71, 0, 200]))).toBe('coach-b9ade9gu')
    expect(newActorId(null)).toBe('coach-abcdefgh')
    expect(newActorId()).toMatch(/^coach-[a-z0-9]{8}$/)
  })
})

const noElevations = () => ({ addPoints: vi.fn(), flush: async () => {}, reset: vi.fn(), pending: () => 0 }) as ElevationResolver

/** A live session whose peer and data connection are open. */
async function liveWithConnection() {
  const { peer, live, start } = setup()
  await start()
  peer.emit('open', 'id')
  const c = peer.last
  c.emit('open')
  await settle()
  return { peer, live, c }
}

function setup(getMic = async () => fakeMic() as MediaStream) {
  const peer = new FakePeer()
  const live = useLiveSession()
  const mic = vi.fn(getMic)
  const start = (code = 'ab-12 cd') =>
    live.connect(code, { createPeer: () => peer, getMic: mic, createElevationResolver: noElevations })
  return { peer, live, mic, start }
}

describe('live session with a fake peer', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('connects, greets, says its voice is off, and places a muted call', async () => {
    const { peer, live, mic, start } = setup()
    await start()
    expect(live.phase.value).toBe('connecting')
    peer.emit('open', 'server-id')
    expect(peer.last.peer).toBe('vtroom-AB12CD')
    peer.last.emit('open')
    expect(live.phase.value).toBe('live')
    const [hello, voice] = peer.last.sent
    expect(hello).toMatchObject({ type: 'roomHello', client: 'dashboard', role: 'observer', from: { nickname: 'Coach' } })
    expect(hello.from.actorId).toMatch(/^coach-[a-z0-9]{8}$/)
    expect(voice).toEqual({ type: 'roomVoice', payload: { state: 'off' } })
    await settle()
    expect(mic).toHaveBeenCalledOnce()
    expect(peer.calls).toHaveLength(1)
    const stream = peer.calls[0].stream as ReturnType<typeof fakeMic>
    expect(peer.calls[0].id).toBe('vtroom-AB12CD')
    expect(stream.track.enabled).toBe(false)
    expect(live.micMuted.value).toBe(true)

    expect(live.toggleMic()).toBe(false)
    expect(stream.track.enabled).toBe(true)
    expect(peer.last.sent.at(-1)).toEqual({ type: 'roomVoice', payload: { state: 'on' } })
    expect(live.micMuted.value).toBe(false)
    expect(live.toggleMic()).toBe(true)
    expect(stream.track.enabled).toBe(false)
    expect(peer.last.sent.at(-1)).toEqual({ type: 'roomVoice', payload: { state: 'off' } })
  })

  it('waits for a room that opens 40 s later and goes live within 3 s of it', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    const opened = Date.now()
    peer.unavailable()
    expect(live.phase.value).toBe('waiting')
    while (Date.now() - opened < 40_000) {
      const before = peer.connections.length
      await vi.advanceTimersByTimeAsync(3000)
      expect(peer.connections.length).toBe(before + 1)
      expect(peer.connections.at(-2)!.closed).toBe(true)
      if (Date.now() - opened < 40_000) peer.unavailable()
    }
    // The room exists now: the attempt in flight is answered.
    const roomAt = Date.now()
    await vi.advanceTimersByTimeAsync(100)
    peer.last.emit('open')
    expect(live.phase.value).toBe('live')
    expect(Date.now() - roomAt).toBeLessThanOrEqual(3000)
  })

  it('gives up with "error" 15 minutes after the connect', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    peer.unavailable()
    await vi.advanceTimersByTimeAsync(15 * 60 * 1000 - 3000)
    peer.unavailable()
    expect(live.phase.value).toBe('waiting')
    await vi.advanceTimersByTimeAsync(3000)
    peer.unavailable()
    expect(live.phase.value).toBe('error')
    expect(peer.destroyed).toBe(true)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(live.phase.value).toBe('error')
  })

  it.each([
    ['NotAllowedError', 'MIC_DENIED'],
    ['OverconstrainedError', 'MIC_UNAVAILABLE'],
    ['NotFoundError', 'MIC_UNAVAILABLE'],
  ])('a microphone failing with %s gives %s and the data keep flowing', async (name, code) => {
    const { peer, live, start } = setup(async () => {
      throw Object.assign(new Error('no'), { name })
    })
    await start()
    peer.emit('open', 'id')
    peer.last.emit('open')
    await settle()
    expect(live.micError.value).toBe(code)
    expect(peer.calls).toHaveLength(0)
    const sent = peer.last.sent.length
    expect(live.toggleMic()).toBe(true)
    expect(peer.last.sent).toHaveLength(sent)
    peer.last.receive({ type: 'roomStats', payload: { kind: 'cardio', hr: 140 } })
    expect(live.latest.value?.hr).toBe(140)
    expect(live.phase.value).toBe('live')
  })

  it('fails with "error" when the peer cannot be made or reports another error', async () => {
    const a = useLiveSession()
    await a.connect('ABCDEF', { createPeer: () => Promise.reject(new Error('no socket')), createElevationResolver: noElevations })
    expect(a.phase.value).toBe('error')
    const { peer, live, start } = setup()
    await start()
    peer.emit('error', { type: 'network' })
    expect(live.phase.value).toBe('error')
    expect(peer.destroyed).toBe(true)
  })

  it('dispatches the athlete messages and ignores the rest', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    const c = peer.last
    c.emit('open')
    for (const junk of [null, 'roomStats', 7, [], { type: 'roomUnknown' }, { payload: {} }]) c.receive(junk)
    expect(live.latest.value).toBeNull()
    c.receive({ type: 'roomHello', from: { actorId: 'phone', nickname: 'Giulia'.padEnd(40, '!') } })
    expect(live.athleteName.value).toBe('Giulia'.padEnd(32, '!'))
    c.receive({ type: 'roomHello', from: { nickname: '' } })
    expect(live.athleteName.value).toHaveLength(32)
    c.receive({ type: 'roomPeerPause', paused: true })
    expect(live.paused.value).toBe(true)
    c.receive({ type: 'roomStats', payload: { kind: 'strength', elapsedSec: 5, hr: null } })
    expect(live.paused.value).toBe(false)
    expect(live.sessionKind.value).toBe('strength')
    expect(live.series.value.hr).toEqual([null])
    expect(live.hasHr.value).toBe(false)
    c.receive({ type: 'roomStats', payload: { kind: 'cardio', mode: 'treadmill' } })
    expect(live.sessionKind.value).toBe('strength')
    expect(live.cardioMode.value).toBe('treadmill')
    c.receive({ type: 'roomVoice', payload: { state: 'on' } })
    expect(live.peerTalking.value).toBe(true)
    c.receive({ type: 'roomVoice', payload: { state: 'loud' } })
    expect(live.peerTalking.value).toBe(false)
    c.receive({ type: 'roomPeerStop' })
    expect(live.phase.value).toBe('ended')
    expect(peer.destroyed).toBe(true)
    c.receive({ type: 'roomStats', payload: { kind: 'cardio', hr: 99 } })
    expect(live.latest.value?.hr).toBeNull()
  })

  it('ignores an older connection and ends when the current one closes', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    const first = peer.last
    peer.unavailable()
    await vi.advanceTimersByTimeAsync(3000)
    const second = peer.last
    expect(second).not.toBe(first)
    first.emit('open')
    first.receive({ type: 'roomStats', payload: { hr: 1 } })
    expect(live.phase.value).toBe('waiting')
    expect(live.latest.value).toBeNull()
    second.emit('open')
    second.emit('close')
    expect(live.phase.value).toBe('ended')
  })

  it('answers the athlete call without a stream and plays its voice on the sink', async () => {
    const { peer, live, start } = setup()
    const sink = { srcObject: null as unknown, play: vi.fn(() => Promise.resolve()) }
    live.setAudioSink(sink as unknown as HTMLAudioElement)
    await start()
    peer.emit('open', 'id')
    peer.last.emit('open')
    const { FakeCall } = await import('./liveFakes')
    const call = new FakeCall()
    peer.emit('call', call)
    expect(call.answered).toBeUndefined()
    const voice = {} as MediaStream
    call.emit('stream', voice)
    expect(sink.srcObject).toBe(voice)
    expect(sink.play).toHaveBeenCalled()
  })

  it('leaving sends roomBye, stops the microphone and returns to "idle"', async () => {
    const { peer, live, c } = await liveWithConnection()
    const stream = peer.calls[0].stream as ReturnType<typeof fakeMic>
    c.receive({ type: 'roomStats', payload: { kind: 'cardio', hr: 120 } })
    live.leave()
    expect(c.sent.at(-1)).toEqual({ type: 'roomBye' })
    expect(c.closed).toBe(true)
    expect(peer.calls[0].call.closed).toBe(true)
    expect(stream.track.stopped).toBe(true)
    expect(peer.destroyed).toBe(true)
    expect(live.phase.value).toBe('idle')
    expect(live.latest.value).toBeNull()
    expect(live.series.value.t).toEqual([])
  })

  it.each([
    ['sent after 60 ms', 60, 60],
    ['never sent', null, 1000],
  ])('leaving closes the connection and the peer once the channel holds nothing more: goodbye %s', async (_n, drainedAt, closedBy) => {
    vi.useFakeTimers()
    try {
      const { peer, live, c } = await liveWithConnection()
      c.dataChannel = { bufferedAmount: 40 }
      if (drainedAt != null) setTimeout(() => { c.dataChannel!.bufferedAmount = 0 }, drainedAt)
      live.leave()
      expect(c.sent.at(-1)).toEqual({ type: 'roomBye' })
      expect(live.phase.value).toBe('idle')
      expect([c.closed, peer.destroyed]).toEqual([false, false])
      await vi.advanceTimersByTimeAsync(closedBy - 21)
      expect([c.closed, peer.destroyed]).toEqual([false, false])
      await vi.advanceTimersByTimeAsync(41)
      expect([c.closed, peer.destroyed]).toEqual([true, true])
    } finally {
      vi.useRealTimers()
    }
  })

  it('stops a microphone that arrives after the session finished', async () => {
    let give!: (s: MediaStream) => void
    const late = fakeMic()
    const { peer, live, start } = setup(() => new Promise<MediaStream>((r) => (give = r)))
    await start()
    peer.emit('open', 'id')
    peer.last.emit('open')
    live.leave()
    give(late)
    await settle()
    expect(late.track.stopped).toBe(true)
    expect(peer.calls).toHaveLength(0)
  })

  it('the 4,001st stats message drops the first point of every series', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    peer.last.emit('open')
    for (let i = 0; i < 4001; i++) {
      peer.last.receive({
        type: 'roomStats',
        payload: { kind: 'cardio', elapsedSec: i, hr: 100 + (i % 50), speedKmh: i, cadence: i % 90, incline: 1, gps: { lat: 46, lng: 11, newPoints: [[46 + i * 1e-4, 11]] } },
      })
    }
    const s = live.series.value
    for (const list of [s.t, s.hr, s.speedKmh, s.cadence, s.incline]) expect(list).toHaveLength(4000)
    expect(s.t[0]).toBe(1)
    expect(s.speedKmh[0]).toBe(1)
    expect(s.t.at(-1)).toBe(4000)
    expect(live.gpsPoints.value).toHaveLength(4000)
    expect(live.gpsPoints.value[0]).toEqual([46 + 1e-4, 11])
    expect(live.marker.value).toEqual({ lat: 46, lng: 11 })
  })

  it('numbers the points when the elapsed time is missing, and keeps the marker without a position', async () => {
    const { peer, live, start } = setup()
    await start()
    peer.emit('open', 'id')
    peer.last.emit('open')
    peer.last.receive({ type: 'roomStats', payload: { gps: { lat: 1, lng: 2, newPoints: [] } } })
    peer.last.receive({ type: 'roomStats', payload: { gps: { lat: null, lng: 2 } } })
    expect(live.series.value.t).toEqual([0, 1])
    expect(live.marker.value).toEqual({ lat: 1, lng: 2 })
  })
})
