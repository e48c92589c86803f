// Looks up the elevations of a live track in batches from the Open-Meteo
// elevation service: thins the track to points at least `minGapM` apart,
// queues them (bounded), and asks for up to `maxBatch` at a time, at once when
// enough are queued and otherwise after a wait. Failures are logged and the
// batch stays queued for the next try.
import { outsideAddresses } from '../platform/outsideAddresses'

export interface ElevationPoint {
  lat: number
  lng: number
  elevationM: number
  cumDistM: number
}

interface QueuedPoint {
  lat: number
  lng: number
  cumDistM: number
}

export interface ElevationResolverOptions {
  minGapM?: number
  batchThreshold?: number
  maxBatch?: number
  flushMs?: number
  maxQueue?: number
  fetch?: typeof fetch
  onResolved?: (points: ElevationPoint[]) => void
}

export interface ElevationResolver {
  addPoints(points: ReadonlyArray<unknown>): void
  flush(): Promise<void>
  reset(): void
  pending(): number
}

export const ELEVATION_TIMEOUT_MS = 8000
const EARTH_RADIUS_M = 6371000

/** Great-circle distance in metres between two points in degrees. */
export function haversineM(lat1: number, lng1: number, lat2: number, lng2: number): number {
  const rad = Math.PI / 180
  const dLat = (lat2 - lat1) * rad
  const dLng = (lng2 - lng1) * rad
  const a = Math.sin(dLat / 2) ** 2 + Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(dLng / 2) ** 2
  return 2 * EARTH_RADIUS_M * Math.asin(Math.min(1, Math.sqrt(a)))
}

const num = (v: unknown): number | null => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v)
    return Number.isFinite(n) ? n : null
  }
  return null
}

export function createElevationResolver(options: ElevationResolverOptions = {}): ElevationResolver {
  const minGapM = options.minGapM ?? 25
  const batchThreshold = options.batchThreshold ?? 20
  const maxBatch = options.maxBatch ?? 100
  const flushMs = options.flushMs ?? 15000
  const maxQueue = options.maxQueue ?? 500
  const doFetch = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init))

  let queue: QueuedPoint[] = []
  let last: { lat: number; lng: number } | null = null
  let cumDistM = 0
  let timer: ReturnType<typeof setTimeout> | null = null
  let inFlight: AbortController | null = null
  // Each reset starts a new generation; an answer of an older one is ignored.
  let generation = 0

  const cancelTimer = () => {
    if (timer) clearTimeout(timer)
    timer = null
  }
  const schedule = () => {
    if (timer || inFlight || queue.length === 0) return
    timer = setTimeout(() => {
      timer = null
      void flush()
    }, flushMs)
  }

  async function request(batch: QueuedPoint[], signal: AbortSignal): Promise<unknown[]> {
    const lat = batch.map((p) => p.lat.toFixed(6)).join(',')
    const lng = batch.map((p) => p.lng.toFixed(6)).join(',')
    const url = `${outsideAddresses().elevation}?latitude=${lat}&longitude=${lng}`
    const res = await doFetch(url, { signal })
    if (!res.ok) throw new Error(`elevation_http_${res.status}`)
    const body = (await res.json().catch(() => null)) as { elevation?: unknown } | null
    if (!body || !Array.isArray(body.elevation)) throw new Error('elevation_malformed')
    return body.elevation
  }

  async function flush(): Promise<void> {
    cancelTimer()
    if (inFlight || queue.length === 0) return
    const gen = generation
    const batch = queue.slice(0, maxBatch)
    const controller = new AbortController()
    inFlight = controller
    const abandon = setTimeout(() => controller.abort(), ELEVATION_TIMEOUT_MS)
    try {
      const elevations = await request(batch, controller.signal)
      if (gen !== generation) return
      // The batch leaves the queue; points queued meanwhile stay behind it.
      queue = queue.filter((p) => !batch.includes(p))
      const resolved: ElevationPoint[] = []
      batch.forEach((p, i) => {
        const e = elevations[i]
        if (typeof e === 'number' && Number.isFinite(e)) resolved.push({ lat: p.lat, lng: p.lng, elevationM: e, cumDistM: p.cumDistM })
      })
      if (resolved.length > 0) options.onResolved?.(resolved)
    } catch (e) {
      if (gen !== generation) return
      const message = (e as { message?: unknown } | null)?.message
      console.warn('[live] elevation fetch failed:', typeof message === 'string' ? message : String(e))
    } finally {
      clearTimeout(abandon)
      if (gen === generation) {
        inFlight = null
        schedule()
      }
    }
  }

  return {
    addPoints(points) {
      for (const pt of points) {
        const pair = Array.isArray(pt) ? pt : pt && typeof pt === 'object' ? [(pt as any).lat, (pt as any).lng] : null
        if (!pair) continue
        const lat = num(pair[0])
        const lng = num(pair[1])
        if (lat === null || lng === null) continue
        if (last) {
          const d = haversineM(last.lat, last.lng, lat, lng)
          if (d < minGapM) continue
          cumDistM += d
        }
        last = { lat, lng }
        queue.push({ lat, lng, cumDistM })
      }
      while (queue.length > maxQueue) queue.shift()
      if (queue.length >= batchThreshold) void flush()
      else schedule()
    },
    flush,
    reset() {
      generation++
      cancelTimer()
      const c = inFlight
      inFlight = null
      if (c) c.abort()
      last = null
      cumDistM = 0
      queue = []
    },
    pending: () => queue.length,
  }
}
