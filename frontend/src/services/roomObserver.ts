// The coach's side of a phone's live room: a PeerJS peer that opens a data
// connection to the room, greets it, reads the athlete's figures, places a
// voice call with the coach's microphone (muted until the coach unmutes) and
// answers the athlete's call. It only observes: nothing is stored.
import { createSyncPeer } from './syncRoom'

// ---- the messages' content ----

export type LiveSessionKind = 'strength' | 'cardio'
export type LatLng = [number, number]

export interface LiveGps {
  lat: number | null
  lng: number | null
  newPoints: LatLng[]
}

/** The normalised content of a stats message; a missing value is null. */
export interface LiveStats {
  kind: LiveSessionKind
  elapsedSec: number | null
  calories: number | null
  hr: number | null
  // strength
  workoutName?: string | null
  stepIndex?: number | null
  totalSteps?: number | null
  currentStepName?: string | null
  currentStepType?: string | null
  currentStepElapsedSec?: number | null
  timeFree?: boolean
  setIndex?: number | null
  setTotal?: number | null
  repsDone?: number | null
  repsTarget?: number | null
  loadKg?: number | null
  effortType?: 'rpe' | 'rir' | null
  effortValue?: number | null
  // cardio
  mode?: 'treadmill' | 'live'
  sport?: string | null
  distanceM?: number | null
  speedKmh?: number | null
  cadence?: number | null
  incline?: number | null
  steps?: number | null
  gps?: LiveGps | null
}

/** A number, or a text that reads as one; null otherwise. */
export function readNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v)
    return Number.isFinite(n) ? n : null
  }
  return null
}

/** The value as text cut to `max` characters; null when missing. */
export function readText(v: unknown, max: number): string | null {
  if (v === undefined || v === null) return null
  return String(v).slice(0, max)
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v)

/** A list whose first two elements read as numbers, as [lat, lng]; null otherwise. */
export function readPoint(v: unknown): LatLng | null {
  if (!Array.isArray(v) || v.length < 2) return null
  const lat = readNumber(v[0])
  const lng = readNumber(v[1])
  return lat === null || lng === null ? null : [lat, lng]
}

export function readPoints(v: unknown): LatLng[] {
  if (!Array.isArray(v)) return []
  const out: LatLng[] = []
  for (const p of v) {
    const q = readPoint(p)
    if (q) out.push(q)
  }
  return out
}

export function normalizeRoomStats(payload: unknown): LiveStats {
  const p = isObject(payload) ? payload : {}
  const base = { elapsedSec: readNumber(p.elapsedSec), calories: readNumber(p.calories), hr: readNumber(p.hr) }
  if (p.kind === 'strength') {
    return {
      kind: 'strength',
      ...base,
      workoutName: readText(p.workoutName, 80),
      stepIndex: readNumber(p.stepIndex),
      totalSteps: readNumber(p.totalSteps),
      currentStepName: readText(p.currentStepName, 80),
      currentStepType: readText(p.currentStepType, 24),
      currentStepElapsedSec: readNumber(p.currentStepElapsedSec),
      timeFree: p.timeFree === true,
      setIndex: readNumber(p.setIndex),
      setTotal: readNumber(p.setTotal),
      repsDone: readNumber(p.repsDone),
      repsTarget: readNumber(p.repsTarget),
      loadKg: readNumber(p.loadKg),
      effortType: p.effortType === 'rpe' || p.effortType === 'rir' ? p.effortType : null,
      effortValue: readNumber(p.effortValue),
    }
  }
  const gps = isObject(p.gps)
    ? { lat: readNumber(p.gps.lat), lng: readNumber(p.gps.lng), newPoints: readPoints(p.gps.newPoints) }
    : null
  return {
    kind: 'cardio',
    ...base,
    mode: p.mode === 'treadmill' ? 'treadmill' : 'live',
    sport: readText(p.sport, 24),
    distanceM: readNumber(p.distanceM),
    speedKmh: readNumber(p.speedKmh),
    cadence: readNumber(p.cadence),
    incline: readNumber(p.incline),
    steps: readNumber(p.steps),
    gps,
  }
}

// ---- identity ----

const ACTOR_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789'

/** "coach-" and 8 characters, one per secure random byte (a zero byte, or no source, takes its own position). */
export function newActorId(random: ((bytes: Uint8Array) => void) | null = defaultRandom()): string {
  const bytes = new Uint8Array(8)
  try {
    random?.(bytes)
  } catch {
    bytes.fill(0)
  }
  let out = 'coach-'
  for (let i = 0; i < 8; i++) out += ACTOR_ALPHABET[bytes[i] === 0 ? i : bytes[i] % 36]
  return out
}

function defaultRandom(): ((bytes: Uint8Array) => void) | null {
  const c = globalThis.crypto
  return c && typeof c.getRandomValues === 'function' ? (b) => void c.getRandomValues(b) : null
}

// ---- the parts of PeerJS the observer uses ----

type Handler = (...args: any[]) => void

export interface RoomDataConnection {
  readonly peer: string
  /** The channel under the connection, once it has one (what it still holds to send). */
  readonly dataChannel?: { readonly bufferedAmount: number } | null
  on(event: 'open' | 'data' | 'close' | 'error', cb: Handler): unknown
  send(data: unknown): unknown
  close(): void
}

export interface RoomMediaCall {
  on(event: 'stream' | 'close' | 'error', cb: Handler): unknown
  answer(stream?: MediaStream): void
  close(): void
}

export interface RoomPeer {
  on(event: 'open' | 'error' | 'call' | 'disconnected' | 'close', cb: Handler): unknown
  connect(id: string): RoomDataConnection
  call(id: string, stream: MediaStream): RoomMediaCall
  destroy(): void
}

export type RoomPhase = 'idle' | 'connecting' | 'waiting' | 'live' | 'ended' | 'error'
export type MicError = 'MIC_DENIED' | 'MIC_UNAVAILABLE'
export interface MicState {
  muted: boolean
  active: boolean
  error?: MicError
}

export interface RoomObserverOptions {
  createPeer?: () => RoomPeer | Promise<RoomPeer>
  getMic?: () => Promise<MediaStream>
  nickname?: string
  retryWindowMs?: number
  retryBackoffMs?: number
  onPhase?: (phase: RoomPhase) => void
  onHello?: (from: { actorId: string; nickname: string }) => void
  onStats?: (stats: LiveStats) => void
  onGpsSnapshot?: (points: LatLng[]) => void
  onPeerPause?: (paused: boolean) => void
  onPeerEnd?: () => void
  onVoice?: (state: 'on' | 'off') => void
  onRemoteAudio?: (stream: MediaStream) => void
  onMic?: (state: MicState) => void
}

export interface RoomObserver {
  connect(code: string): Promise<void>
  leave(): void
  toggleMic(): boolean
}

export const ROOM_PEER_PREFIX = 'vtroom-'

const defaultGetMic = () => navigator.mediaDevices.getUserMedia({ audio: true, video: false })

const quietly = (f: () => void) => {
  try {
    f()
  } catch {
    /* a failure of a closing step changes nothing */
  }
}

export function createRoomObserver(options: RoomObserverOptions = {}): RoomObserver {
  const createPeer = options.createPeer ?? (() => createSyncPeer() as unknown as Promise<RoomPeer>)
  const getMic = options.getMic ?? defaultGetMic
  const nickname = String(options.nickname ?? 'Coach').slice(0, 32)
  const retryWindowMs = options.retryWindowMs ?? 0
  const retryBackoffMs = options.retryBackoffMs ?? 3000
  const actorId = newActorId()

  let peer: RoomPeer | null = null
  let conn: RoomDataConnection | null = null
  let code = ''
  let deadline = 0
  let retry: ReturnType<typeof setTimeout> | null = null
  let finished = false
  let started = false
  let mic: MediaStream | null = null
  let outCall: RoomMediaCall | null = null
  const inCalls: RoomMediaCall[] = []
  // The coach's voice starts muted: nothing but silence leaves until the coach unmutes.
  let muted = true

  const phase = (p: RoomPhase) => options.onPhase?.(p)
  const send = (msg: unknown) => quietly(() => conn?.send(msg))

  function finish(p: RoomPhase) {
    if (finished) return
    finished = true
    phase(p)
    if (retry) clearTimeout(retry)
    retry = null
    const call = outCall
    outCall = null
    if (call) quietly(() => call.close())
    for (const c of inCalls.splice(0)) quietly(() => c.close())
    const stream = mic
    mic = null
    if (stream) quietly(() => stream.getTracks().forEach((t) => t.stop()))
    const c = conn
    conn = null
    if (c) quietly(() => c.close())
    const pr = peer
    peer = null
    if (pr) quietly(() => pr.destroy())
  }

  function closeOnceSent(c: RoomDataConnection | null, pr: RoomPeer | null) {
    const until = Date.now() + 1000
    const step = () => {
      const held = c?.dataChannel?.bufferedAmount ?? 0
      if (held > 0 && Date.now() < until) {
        setTimeout(step, 20)
        return
      }
      if (c) quietly(() => c.close())
      if (pr) quietly(() => pr.destroy())
    }
    step()
  }

  function setTracks() {
    mic?.getAudioTracks().forEach((t) => (t.enabled = !muted))
  }

  async function startMic(remote: string) {
    let stream: MediaStream
    try {
      stream = await getMic()
    } catch (e) {
      const name = (e as { name?: unknown } | null)?.name
      options.onMic?.({ muted: true, active: false, error: name === 'NotAllowedError' ? 'MIC_DENIED' : 'MIC_UNAVAILABLE' })
      return
    }
    if (finished || !peer) {
      quietly(() => stream.getTracks().forEach((t) => t.stop()))
      return
    }
    mic = stream
    setTracks()
    try {
      outCall = peer.call(remote, stream)
    } catch {
      outCall = null
    }
    options.onMic?.({ muted, active: true })
  }

  function dispatch(msg: unknown) {
    if (finished || !isObject(msg)) return
    switch (msg.type) {
      case 'roomHello': {
        const from = isObject(msg.from) ? msg.from : {}
        options.onHello?.({ actorId: readText(from.actorId, 64) ?? '', nickname: readText(from.nickname, 32) ?? '' })
        break
      }
      case 'roomStats':
        options.onStats?.(normalizeRoomStats(msg.payload))
        break
      case 'roomGpsSnapshot':
        options.onGpsSnapshot?.(readPoints(msg.points))
        break
      case 'roomPeerPause':
        options.onPeerPause?.(msg.paused === true)
        break
      case 'roomVoice': {
        const payload = isObject(msg.payload) ? msg.payload : {}
        options.onVoice?.(payload.state === 'on' ? 'on' : 'off')
        break
      }
      case 'roomPeerStop':
      case 'roomBye':
        options.onPeerEnd?.()
        finish('ended')
        break
    }
  }

  function openConnection() {
    retry = null
    if (finished || !peer) return
    const old = conn
    conn = null
    if (old) quietly(() => old.close())
    let c: RoomDataConnection
    try {
      c = peer.connect(ROOM_PEER_PREFIX + code)
    } catch {
      finish('error')
      return
    }
    conn = c
    c.on('open', () => {
      if (c !== conn || finished) return
      phase('live')
      send({ type: 'roomHello', from: { actorId, nickname }, client: 'dashboard', role: 'observer' })
      send({ type: 'roomVoice', payload: { state: 'off' } })
      void startMic(c.peer)
    })
    c.on('data', (d: unknown) => {
      if (c === conn) dispatch(d)
    })
    c.on('close', () => {
      if (c === conn) finish('ended')
    })
  }

  function onPeerError(err: unknown) {
    if (finished) return
    const type = (err as { type?: unknown } | null)?.type
    if (type === 'peer-unavailable' && retryWindowMs > 0 && Date.now() < deadline) {
      phase('waiting')
      if (retry) clearTimeout(retry)
      retry = setTimeout(openConnection, retryBackoffMs)
      return
    }
    const message = (err as { message?: unknown } | null)?.message
    console.warn('[live] peer error:', typeof type === 'string' ? type : 'unknown', typeof message === 'string' ? message : String(err))
    finish('error')
  }

  return {
    async connect(roomCode: string) {
      if (started) return
      started = true
      code = roomCode
      deadline = retryWindowMs > 0 ? Date.now() + retryWindowMs : 0
      phase('connecting')
      let p: RoomPeer
      try {
        p = await createPeer()
      } catch {
        finish('error')
        return
      }
      if (finished) {
        quietly(() => p.destroy())
        return
      }
      peer = p
      p.on('call', (call: RoomMediaCall) => {
        if (finished) return quietly(() => call.close())
        inCalls.push(call)
        call.on('stream', (s: MediaStream) => {
          if (!finished) options.onRemoteAudio?.(s)
        })
        quietly(() => call.answer())
      })
      p.on('open', () => {
        if (p === peer && !finished) openConnection()
      })
      p.on('error', (e: unknown) => {
        if (p === peer) onPeerError(e)
      })
    },
    leave() {
      if (finished) return
      send({ type: 'roomBye' })
      // Closing the connection at once could drop the goodbye still held by
      // its channel: the connection and the peer are closed once the channel
      // holds nothing more (a second at most), the session ends now.
      const c = conn
      const pr = peer
      conn = null
      peer = null
      finish('ended')
      closeOnceSent(c, pr)
    },
    toggleMic() {
      if (!mic || finished) return muted
      muted = !muted
      setTracks()
      send({ type: 'roomVoice', payload: { state: muted ? 'off' : 'on' } })
      options.onMic?.({ muted, active: true })
      return muted
    },
  }
}
