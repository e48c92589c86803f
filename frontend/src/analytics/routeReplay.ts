// The route replay's preparation and timing, kept apart from the canvas:
// pause compression, kilometre markers, the mini-chart series, the map zoom
// and tile block, the mapping from replay time to route time, positions at a
// compressed time, the recording format and the video's file name.
import { fileNamePart } from '../platform/fileName'
import { haversineM } from './trainingLoad'

export interface ReplayPoint {
  lat: number
  lng: number
  alt: number | null
  /** Compressed time (ms): real time minus the pauses taken out before it. */
  ts: number
  /** Real time (ms since 1970). */
  realTs: number
}

export interface KmMarker {
  km: number
  lat: number
  lng: number
  /** Compressed time (ms) at which the route reaches the marker. */
  ts: number
  /** Distance along the route (m). */
  distM: number
}

export interface Bounds {
  minLat: number
  maxLat: number
  minLng: number
  maxLng: number
}

export interface MiniSeries {
  points: Array<[t: number, v: number]>
  min: number
  max: number
  span: number
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)
const rec = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null

/** A gap above this is a pause ... */
export const PAUSE_GAP_MS = 10_000
/** ... and lasts this long in the replay. */
export const PAUSE_KEPT_MS = 1000

/** The points with a finite time, every pause longer than 10 s shortened to 1 s. */
export function compressPauses(gpsPoints: unknown): ReplayPoint[] {
  const raw = (Array.isArray(gpsPoints) ? gpsPoints : []).map(rec).filter((p) => p !== null && finite(p.ts)) as
    Array<Record<string, unknown> & { ts: number }>
  let offset = 0
  return raw.map((p, i) => {
    if (raw.length >= 2 && i > 0) {
      const gap = p.ts - raw[i - 1].ts
      if (gap > PAUSE_GAP_MS) offset += gap - PAUSE_KEPT_MS
    }
    return {
      lat: finite(p.lat) ? p.lat : Number.NaN,
      lng: finite(p.lng) ? p.lng : Number.NaN,
      alt: finite(p.alt) ? p.alt : null,
      ts: p.ts - offset,
      realTs: p.ts,
    }
  })
}

const hasPosition = (p: ReplayPoint) => Number.isFinite(p.lat) && Number.isFinite(p.lng)

/** The smallest and largest latitude and longitude, none without a position. */
export function boundsOf(points: readonly ReplayPoint[]): Bounds | null {
  const placed = points.filter(hasPosition)
  if (placed.length === 0) return null
  return {
    minLat: Math.min(...placed.map((p) => p.lat)),
    maxLat: Math.max(...placed.map((p) => p.lat)),
    minLng: Math.min(...placed.map((p) => p.lng)),
    maxLng: Math.max(...placed.map((p) => p.lng)),
  }
}

/** Distance from the first point to each point (m); a step that is not a number counts 0. */
export function cumulativeDistance(points: readonly ReplayPoint[]): number[] {
  const out: number[] = []
  let total = 0
  points.forEach((p, i) => {
    if (i > 0) {
      const step = haversineM(points[i - 1].lat, points[i - 1].lng, p.lat, p.lng)
      if (Number.isFinite(step)) total += step
    }
    out.push(total)
  })
  return out
}

/** A marker at every whole kilometre up to the total distance, interpolated between its two points. */
export function kmMarkers(points: readonly ReplayPoint[], cum: readonly number[]): KmMarker[] {
  const out: KmMarker[] = []
  const total = cum.length ? cum[cum.length - 1] : 0
  let j = 1
  for (let k = 1; k * 1000 <= total; k++) {
    const d = k * 1000
    while (j < cum.length - 1 && cum[j] < d) j++
    const a = points[j - 1]
    const b = points[j]
    const seg = cum[j] - cum[j - 1]
    const f = seg > 0 ? (d - cum[j - 1]) / seg : 1
    out.push({
      km: k,
      lat: a.lat + (b.lat - a.lat) * f,
      lng: a.lng + (b.lng - a.lng) * f,
      ts: a.ts + (b.ts - a.ts) * f,
      distM: d,
    })
  }
  return out
}

/** A series with its range widened by 10 % of its spread on each side (by 1 when flat). */
export function miniSeries(points: Array<[number, number]>): MiniSeries {
  if (points.length === 0) return { points, min: 0, max: 0, span: 0 }
  const values = points.map((p) => p[1])
  const lo = Math.min(...values)
  const hi = Math.max(...values)
  const pad = hi === lo ? 1 : (hi - lo) * 0.1
  return { points, min: lo - pad, max: hi + pad, span: hi - lo + 2 * pad }
}

/** Heart rate, speed (km/h from the pace) and altitude against seconds. */
export function replaySeries(samples: unknown, points: readonly ReplayPoint[]): {
  hr: MiniSeries
  speed: MiniSeries
  alt: MiniSeries
} {
  const list = (Array.isArray(samples) ? samples : []).map(rec).filter((s) => s !== null) as Array<Record<string, unknown>>
  const hr: Array<[number, number]> = []
  const speed: Array<[number, number]> = []
  for (const s of list) {
    if (!finite(s.t)) continue
    if (finite(s.hr)) hr.push([s.t, s.hr])
    if (finite(s.paceSec) && s.paceSec > 0) speed.push([s.t, 3600 / s.paceSec])
  }
  const first = points.length ? points[0].realTs : 0
  const alt = points.filter((p) => p.alt !== null).map((p): [number, number] => [(p.realTs - first) / 1000, p.alt as number])
  return { hr: miniSeries(hr), speed: miniSeries(speed), alt: miniSeries(alt) }
}

// ---- map tiles ---------------------------------------------------------------

export const TILE_PX = 256
export const MAX_TILES = 64

export const tileX = (lng: number, z: number) => Math.floor(((lng + 180) / 360) * 2 ** z)
export function tileY(lat: number, z: number): number {
  const phi = (lat * Math.PI) / 180
  return Math.floor(((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * 2 ** z)
}

export interface TileBlock {
  z: number
  /** Top-left tile of the block. */
  x0: number
  y0: number
  cols: number
  rows: number
}

/** The tiles covering the bounds at one zoom, widened by one tile on every side. */
export function tileBlock(b: Bounds, z: number): TileBlock {
  const x0 = tileX(b.minLng, z) - 1
  const x1 = tileX(b.maxLng, z) + 1
  const y0 = tileY(b.maxLat, z) - 1
  const y1 = tileY(b.minLat, z) + 1
  return { z, x0, y0, cols: x1 - x0 + 1, rows: y1 - y0 + 1 }
}

/** The largest zoom from 3 to 18 whose block holds at most 64 tiles; 3 when even that one is larger. */
export function chooseZoom(b: Bounds): number {
  let best = 3
  for (let z = 3; z <= 18; z++) {
    const t = tileBlock(b, z)
    if (t.cols * t.rows > MAX_TILES) break
    best = z
  }
  return best
}

/** Web-Mercator pixels of a position at the block's zoom, from the block's top-left corner. */
export function projectToBlock(lat: number, lng: number, block: TileBlock): [number, number] {
  const n = 2 ** block.z * TILE_PX
  const phi = (lat * Math.PI) / 180
  const x = ((lng + 180) / 360) * n
  const y = ((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * n
  return [x - block.x0 * TILE_PX, y - block.y0 * TILE_PX]
}

// ---- timing ------------------------------------------------------------------

export const REPLAY_DURATIONS = Object.freeze([15, 30, 60] as const)
export const MARKER_HOLD_S = 1
export const MARKER_POP_S = 0.4

/** Total replay seconds: the chosen duration plus one second per marker. */
export const replayTotalSec = (chosenSec: number, markers: number) => chosenSec + markers * MARKER_HOLD_S

export interface ReplayMoment {
  /** Compressed route time (ms) from the first point. */
  routeMs: number
  /** Index of the marker being held, else -1. */
  active: number
  /** Pop progress of the held marker, 0 to 1. */
  pop: number
}

/**
 * Route time at replay second p: the active duration spread over the chosen
 * seconds, holding one second at each marker (marker times relative to the
 * first point, ascending).
 */
export function routeTimeAt(p: number, chosenSec: number, activeMs: number, markerMs: readonly number[]): ReplayMoment {
  const rate = chosenSec > 0 ? activeMs / chosenSec : 0
  const clamp = (ms: number) => Math.min(activeMs, Math.max(0, ms))
  if (p >= replayTotalSec(chosenSec, markerMs.length)) return { routeMs: activeMs, active: -1, pop: 0 }
  for (let i = 0; i < markerMs.length; i++) {
    const reach = (rate > 0 ? markerMs[i] / rate : 0) + i * MARKER_HOLD_S
    if (p < reach) return { routeMs: clamp((p - i * MARKER_HOLD_S) * rate), active: -1, pop: 0 }
    if (p < reach + MARKER_HOLD_S) {
      return { routeMs: clamp(markerMs[i]), active: i, pop: Math.min(1, (p - reach) / MARKER_POP_S) }
    }
  }
  return { routeMs: clamp((p - markerMs.length * MARKER_HOLD_S) * rate), active: -1, pop: 0 }
}

/** Index of the last point at or before a compressed time (binary search; 0 before the first). */
function indexAt(points: readonly ReplayPoint[], ts: number): number {
  let lo = 0
  let hi = points.length - 1
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (points[mid].ts <= ts) lo = mid
    else hi = mid - 1
  }
  return lo
}

/** The position at a compressed time, interpolated; the first or last point outside the range. */
export function positionAt(points: readonly ReplayPoint[], ts: number): ReplayPoint | null {
  if (points.length === 0) return null
  const first = points[0]
  const last = points[points.length - 1]
  if (ts <= first.ts) return first
  if (ts >= last.ts) return last
  const i = indexAt(points, ts)
  const a = points[i]
  const b = points[i + 1]
  const f = b.ts > a.ts ? (ts - a.ts) / (b.ts - a.ts) : 0
  return {
    lat: a.lat + (b.lat - a.lat) * f,
    lng: a.lng + (b.lng - a.lng) * f,
    alt: a.alt !== null && b.alt !== null ? a.alt + (b.alt - a.alt) * f : null,
    ts,
    realTs: a.realTs + (b.realTs - a.realTs) * f,
  }
}

/** Real seconds elapsed since the first point at a compressed time. */
export function realElapsedSec(points: readonly ReplayPoint[], ts: number): number {
  const p = positionAt(points, ts)
  return p ? (p.realTs - points[0].realTs) / 1000 : 0
}

/** Distance travelled (m) at a compressed time, interpolated over the cumulative distances. */
export function distanceAt(points: readonly ReplayPoint[], cum: readonly number[], ts: number): number {
  if (points.length === 0) return 0
  if (ts <= points[0].ts) return 0
  if (ts >= points[points.length - 1].ts) return cum[cum.length - 1]
  const i = indexAt(points, ts)
  const a = points[i]
  const b = points[i + 1]
  const f = b.ts > a.ts ? (ts - a.ts) / (b.ts - a.ts) : 0
  return cum[i] + (cum[i + 1] - cum[i]) * f
}

// ---- recording ---------------------------------------------------------------

/** Canvas recording formats in order of preference; the desktop window records only MP4. */
export const RECORDING_TYPES = Object.freeze([
  'video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm', 'video/mp4',
])

/** The first format the recorder takes, else null (recording unavailable). */
export function recordingType(isTypeSupported: ((t: string) => boolean) | null | undefined): string | null {
  if (typeof isTypeSupported !== 'function') return null
  return RECORDING_TYPES.find((t) => {
    try { return isTypeSupported(t) } catch { return false }
  }) ?? null
}

export const recordingExtension = (type: string) => (type.startsWith('video/mp4') ? 'mp4' : 'webm')

export { fileNamePart }

/** "replay-", the sport, "-", the start date as eight digits, and the extension. */
export function replayFileName(sport: unknown, startedAt: unknown, type: string): string {
  const day = (typeof startedAt === 'string' ? startedAt.slice(0, 10) : '').replace(/\D/g, '')
  return `replay-${fileNamePart(sport, 'session')}-${day}.${recordingExtension(type)}`
}

/**
 * An MP4 without the top-level boxes that repeat, byte for byte, the box just
 * before them. The window's recorder hands over the first box after it starts
 * and after its final flush twice (a second "ftyp", a second copy of the last
 * "moof" whose sample offsets then point into the copy); a file whose boxes do
 * not add up to its length comes back unchanged.
 */
export function withoutRepeatedBoxes(bytes: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const boxes: Array<[start: number, end: number]> = []
  let at = 0
  while (at < bytes.length) {
    if (at + 8 > bytes.length) return bytes
    let size = view.getUint32(at)
    if (size === 1) {
      if (at + 16 > bytes.length) return bytes
      size = Number(view.getBigUint64(at + 8))
    } else if (size === 0) {
      size = bytes.length - at
    }
    if (size < 8 || at + size > bytes.length) return bytes
    boxes.push([at, at + size])
    at += size
  }
  const same = (a: [number, number], b: [number, number]) => {
    if (a[1] - a[0] !== b[1] - b[0]) return false
    for (let i = 0; i < a[1] - a[0]; i++) if (bytes[a[0] + i] !== bytes[b[0] + i]) return false
    return true
  }
  const kept = boxes.filter((box, i) => i === 0 || !same(boxes[i - 1], box))
  if (kept.length === boxes.length) return bytes
  const out = new Uint8Array(kept.reduce((n, [s, e]) => n + e - s, 0))
  let to = 0
  for (const [s, e] of kept) {
    out.set(bytes.subarray(s, e), to)
    to += e - s
  }
  return out
}
