// The state of the live-session page: one room observer and one elevation
// batcher at a time, the latest figures, the bounded series, track and
// elevation profile, the climb, and the voice states of both sides. Leaving
// or connecting again starts from scratch; nothing is stored.
import { ref, shallowRef, triggerRef } from 'vue'
import {
  createRoomObserver, type LatLng, type LiveStats, type MicError, type RoomObserver, type RoomObserverOptions, type RoomPhase,
} from '../../services/roomObserver'
import {
  createElevationResolver as defaultElevationResolver, type ElevationPoint, type ElevationResolver, type ElevationResolverOptions,
} from '../../services/elevationResolver'
import { sanitizeSyncCode } from '../../services/syncRoom'
import { addSeriesPoint, appendBounded, ClimbCounter, emptySeries, pushBounded, SERIES_CAP, type ElevProfile, type LiveSeries } from './liveModel'

export const LIVE_RETRY_WINDOW_MS = 15 * 60 * 1000
export const LIVE_RETRY_BACKOFF_MS = 3000

type ObserverCallbacks = 'onPhase' | 'onHello' | 'onStats' | 'onGpsSnapshot' | 'onPeerPause' | 'onPeerEnd' | 'onVoice' | 'onRemoteAudio' | 'onMic'

export interface LiveConnectOptions extends Omit<RoomObserverOptions, ObserverCallbacks> {
  elevationFetch?: typeof fetch
  createElevationResolver?: (options: ElevationResolverOptions) => ElevationResolver
}

export function useLiveSession() {
  const phase = ref<RoomPhase>('idle')
  const sessionKind = ref<LiveStats['kind'] | null>(null)
  const cardioMode = ref<'treadmill' | 'live' | null>(null)
  const latest = shallowRef<LiveStats | null>(null)
  // The lists are plain arrays changed in place; `revision` counts the changes
  // so that watchers see them without a proxy on every element.
  const series = shallowRef<LiveSeries>(emptySeries())
  const gpsPoints = shallowRef<LatLng[]>([])
  const marker = shallowRef<{ lat: number; lng: number } | null>(null)
  const athleteName = ref('')
  // The coach's microphone starts muted.
  const micMuted = ref(true)
  const micError = ref<MicError | null>(null)
  const peerTalking = ref(false)
  const paused = ref(false)
  const elevProfile = shallowRef<ElevProfile>({ dist: [], alt: [] })
  const elevationGainM = ref(0)
  const hasHr = ref(false)
  const revision = ref(0)

  let observer: RoomObserver | null = null
  let resolver: ElevationResolver | null = null
  let climb = new ClimbCounter()
  let audioSink: HTMLAudioElement | null = null
  let session = 0

  function reset() {
    phase.value = 'idle'
    sessionKind.value = null
    cardioMode.value = null
    latest.value = null
    series.value = emptySeries()
    gpsPoints.value = []
    marker.value = null
    athleteName.value = ''
    micMuted.value = true
    micError.value = null
    peerTalking.value = false
    paused.value = false
    elevProfile.value = { dist: [], alt: [] }
    elevationGainM.value = 0
    hasHr.value = false
    climb = new ClimbCounter()
    revision.value++
    if (audioSink) audioSink.srcObject = null
  }

  function onResolved(points: ElevationPoint[]) {
    const prof = elevProfile.value
    for (const p of points) {
      pushBounded(prof.dist, p.cumDistM / 1000, SERIES_CAP)
      pushBounded(prof.alt, p.elevationM, SERIES_CAP)
      climb.add(p.elevationM)
    }
    elevationGainM.value = climb.gainM
    triggerRef(elevProfile)
    revision.value++
  }

  function onStats(stats: LiveStats) {
    if (sessionKind.value === null) sessionKind.value = stats.kind
    if (cardioMode.value === null && stats.kind === 'cardio') cardioMode.value = stats.mode ?? 'live'
    latest.value = stats
    paused.value = false
    addSeriesPoint(series.value, stats, SERIES_CAP)
    if (typeof stats.hr === 'number') hasHr.value = true
    triggerRef(series)
    const gps = stats.gps
    if (gps) {
      if (gps.newPoints.length > 0) {
        appendBounded(gpsPoints.value, gps.newPoints, SERIES_CAP)
        triggerRef(gpsPoints)
      }
      if (gps.lat !== null && gps.lng !== null) marker.value = { lat: gps.lat, lng: gps.lng }
      if (gps.newPoints.length > 0) resolver?.addPoints(gps.newPoints)
    }
    revision.value++
  }

  function playRemote(stream: MediaStream) {
    const el = audioSink
    if (!el) return
    el.srcObject = stream
    const p = el.play?.()
    if (p && typeof p.catch === 'function') p.catch(() => undefined)
  }

  async function connect(code: string, options: LiveConnectOptions = {}): Promise<void> {
    leave()
    const mine = ++session
    const live = () => mine === session
    const { elevationFetch, createElevationResolver, ...observerOptions } = options
    const makeResolver = createElevationResolver ?? defaultElevationResolver
    resolver = makeResolver({ ...(elevationFetch ? { fetch: elevationFetch } : {}), onResolved: (pts) => live() && onResolved(pts) })
    observer = createRoomObserver({
      retryWindowMs: LIVE_RETRY_WINDOW_MS,
      retryBackoffMs: LIVE_RETRY_BACKOFF_MS,
      ...observerOptions,
      onPhase: (p) => live() && (phase.value = p),
      onHello: (from) => {
        if (live() && from.nickname) athleteName.value = from.nickname
      },
      onStats: (s) => live() && onStats(s),
      onGpsSnapshot: (points) => {
        if (!live() || points.length === 0) return
        gpsPoints.value = points.slice(-SERIES_CAP)
        resolver?.addPoints(points)
        revision.value++
      },
      onPeerPause: (p) => live() && (paused.value = p),
      onPeerEnd: () => live() && (phase.value = 'ended'),
      onVoice: (state) => live() && (peerTalking.value = state === 'on'),
      onMic: (state) => {
        if (!live()) return
        micMuted.value = state.muted
        micError.value = state.error ?? null
      },
      onRemoteAudio: (stream) => live() && playRemote(stream),
    })
    await observer.connect(sanitizeSyncCode(code))
  }

  function leave() {
    session++
    const o = observer
    const r = resolver
    observer = null
    resolver = null
    o?.leave()
    r?.reset()
    reset()
  }

  function toggleMic(): boolean {
    return observer ? observer.toggleMic() : micMuted.value
  }

  function setAudioSink(el: HTMLAudioElement | null) {
    audioSink = el
  }

  return {
    phase, sessionKind, cardioMode, latest, series, gpsPoints, marker, athleteName, micMuted, micError, peerTalking, paused,
    elevProfile, elevationGainM, hasHr, revision,
    connect, leave, toggleMic, setAudioSink, SERIES_CAP,
  }
}

export type LiveSession = ReturnType<typeof useLiveSession>
