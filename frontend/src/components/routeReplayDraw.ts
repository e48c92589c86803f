// The route replay's canvas side: the scene prepared once from a session's
// GPS points and samples, the background picture of map tiles, one frame at a
// replay second, the replay clock (play, pause, restart) and the hand-over of
// a finished recording to the share sheet or a download.
import {
  boundsOf, chooseZoom, compressPauses, cumulativeDistance, distanceAt, kmMarkers, positionAt, projectToBlock,
  realElapsedSec, replaySeries, replayTotalSec, routeTimeAt, TILE_PX, tileBlock,
  type KmMarker, type MiniSeries, type ReplayPoint, type TileBlock,
} from '../analytics/routeReplay'
import { formatDuration, formatKm, formatPace } from '../format/format'

export const CANVAS_PX = 1080
/** Stacking level of the replay: above the map's panes and controls (up to 1000) and every dialog and toast. */
export const REPLAY_LAYER = 5000
export const MAP_ATTRIBUTION = '© OpenStreetMap contributors'
const BACKGROUND = '#1a232e'
const FILL = '#0b0f14'
const ROUTE = '#22d3ee'
const DOT = '#ff6b35'
const PILL = '#fbbf24'
const LABEL = '#94a3b8'
const PANEL = 'rgba(0,0,0,0.45)'
const FONT = 'Inter, system-ui, sans-serif'
const TITLE_FADE_S = 1.5

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D
type Picture = HTMLCanvasElement | OffscreenCanvas

export interface ReplaySample { t: number; dM: number | null; paceSec: number | null }

export interface ReplayScene {
  /** Timed points with a position, pauses compressed. */
  points: ReplayPoint[]
  cum: number[]
  markers: KmMarker[]
  /** Marker times from the first point (ms). */
  markerMs: number[]
  activeMs: number
  block: TileBlock
  /** Each point in the picture's pixels. */
  projected: Array<[number, number]>
  pictureW: number
  pictureH: number
  series: Array<{ label: string; colour: string; series: MiniSeries; format: (v: number) => string }>
  samples: ReplaySample[]
  title: string
  subtitle: string
}

export interface ReplayInput {
  gpsPoints?: unknown
  samples?: unknown
  sport?: string
  startedAt?: string
  distanceM?: number
  elevationGainM?: number
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** Everything a frame needs, or null when no timed point has a position (nothing is drawn). */
export function prepareScene(input: ReplayInput): ReplayScene | null {
  const timed = compressPauses(input.gpsPoints)
  const points = timed.filter((p) => Number.isFinite(p.lat) && Number.isFinite(p.lng))
  const bounds = boundsOf(points)
  if (!bounds || points.length === 0) return null
  const cum = cumulativeDistance(points)
  const markers = kmMarkers(points, cum)
  const first = points[0].ts
  const block = tileBlock(bounds, chooseZoom(bounds))
  const s = replaySeries(input.samples, points)
  const samples: ReplaySample[] = (Array.isArray(input.samples) ? input.samples : [])
    .filter((x): x is Record<string, unknown> => typeof x === 'object' && x !== null && finite((x as Record<string, unknown>).t))
    .map((x) => ({ t: x.t as number, dM: finite(x.dM) ? x.dM : null, paceSec: finite(x.paceSec) ? x.paceSec : null }))
  const all = [
    { label: 'FC', colour: '#ff6b35', series: s.hr, format: (v: number) => `${Math.round(v)} bpm` },
    { label: 'km/h', colour: '#22d3ee', series: s.speed, format: (v: number) => v.toFixed(1) },
    { label: 'Alt', colour: '#34d399', series: s.alt, format: (v: number) => `${Math.round(v)} m` },
  ]
  return {
    points,
    cum,
    markers,
    markerMs: markers.map((m) => m.ts - first),
    activeMs: points[points.length - 1].ts - first,
    block,
    projected: points.map((p) => projectToBlock(p.lat, p.lng, block)),
    pictureW: block.cols * TILE_PX,
    pictureH: block.rows * TILE_PX,
    series: all.filter((c) => c.series.points.length > 1),
    samples,
    title: `${input.sport ?? 'run'} · ${(input.startedAt ?? '').slice(0, 10)}`,
    subtitle: `${formatKm(finite(input.distanceM) ? input.distanceM : 0)} · ↑${Math.round(finite(input.elevationGainM) ? input.elevationGainM : 0)} m`,
  }
}

/** Total seconds of a replay of this scene at the chosen duration. */
export const sceneTotalSec = (scene: ReplayScene | null, chosenSec: number) =>
  replayTotalSec(chosenSec, scene ? scene.markers.length : 0)

/** A blank picture of the block in the background colour, with the attribution box. */
export function blankPicture(scene: ReplayScene, make: (w: number, h: number) => Picture): Picture {
  const pic = make(scene.pictureW, scene.pictureH)
  const ctx = pic.getContext('2d') as Ctx | null
  if (ctx) {
    ctx.fillStyle = BACKGROUND
    ctx.fillRect(0, 0, scene.pictureW, scene.pictureH)
  }
  return pic
}

/** The attribution box in the picture's bottom-right corner. */
export function drawAttribution(pic: Picture): void {
  const ctx = pic.getContext('2d') as Ctx | null
  if (!ctx) return
  ctx.fillStyle = 'rgba(0,0,0,0.5)'
  ctx.fillRect(pic.width - 150, pic.height - 18, 150, 18)
  ctx.fillStyle = '#ffffff'
  ctx.font = `12px ${FONT}`
  ctx.textBaseline = 'middle'
  ctx.textAlign = 'right'
  ctx.fillText(MAP_ATTRIBUTION, pic.width - 4, pic.height - 9, 142)
  ctx.textAlign = 'left'
}

/**
 * The background picture: every tile of the block fetched at once (anonymous
 * cross-origin) and drawn in place; a tile that fails is left out.
 */
export async function loadPicture(
  scene: ReplayScene, url: (z: number, x: number, y: number) => string, make: (w: number, h: number) => Picture,
): Promise<Picture> {
  const pic = blankPicture(scene, make)
  const ctx = pic.getContext('2d') as Ctx | null
  const { z, x0, y0, cols, rows } = scene.block
  const n = 2 ** z
  const jobs: Array<Promise<void>> = []
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const ty = y0 + r
      if (ty < 0 || ty >= n) continue
      const tx = (((x0 + c) % n) + n) % n
      jobs.push(new Promise<void>((resolve) => {
        const img = new Image()
        img.crossOrigin = 'anonymous'
        img.onload = () => {
          try { ctx?.drawImage(img, c * TILE_PX, r * TILE_PX, TILE_PX, TILE_PX) } catch { /* left out */ }
          resolve()
        }
        img.onerror = () => resolve()
        img.src = url(z, tx, ty)
      }))
    }
  }
  await Promise.all(jobs)
  drawAttribution(pic)
  return pic
}

/** Screen pixels per picture pixel: the picture fitted to the canvas, then 2.2 times closer. */
export const cameraScale = (scene: ReplayScene) => Math.min(CANVAS_PX / scene.pictureW, CANVAS_PX / scene.pictureH) * 2.2

/** A picture ready to draw: `image` holds `k` of its pixels per picture pixel. */
export interface Backdrop { image: Picture; k: number }

/**
 * The picture scaled once to the camera's scale, so that each frame copies a
 * canvas-sized part of it unscaled: a frame then costs the same whatever the
 * number of tiles.
 */
export function cameraBackdrop(scene: ReplayScene, picture: Picture, make: (w: number, h: number) => Picture): Backdrop {
  const k = cameraScale(scene)
  const image = make(Math.ceil(scene.pictureW * k), Math.ceil(scene.pictureH * k))
  const ctx = image.getContext('2d') as Ctx | null
  if (!ctx) return { image: picture, k: 1 }
  ctx.imageSmoothingQuality = 'high'
  ctx.drawImage(picture, 0, 0, image.width, image.height)
  return { image, k: image.width / scene.pictureW }
}

function roundRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number) {
  const rr = Math.min(r, w / 2, h / 2)
  ctx.beginPath()
  ctx.moveTo(x + rr, y)
  ctx.arcTo(x + w, y, x + w, y + h, rr)
  ctx.arcTo(x + w, y + h, x, y + h, rr)
  ctx.arcTo(x, y + h, x, y, rr)
  ctx.arcTo(x, y, x + w, y, rr)
  ctx.closePath()
}

/** The sample nearest in time to a real elapsed second. */
function nearestSample(samples: readonly ReplaySample[], t: number): ReplaySample | null {
  let best: ReplaySample | null = null
  for (const s of samples) if (!best || Math.abs(s.t - t) < Math.abs(best.t - t)) best = s
  return best
}

export interface FrameLabels { distance: string; time: string; pace: string }

/** One frame at replay second p of a replay lasting the chosen seconds (plus the marker holds). */
export function drawFrame(
  ctx: Ctx, scene: ReplayScene, backdrop: Backdrop | null, p: number, chosenSec: number, labels: FrameLabels,
): void {
  const W = CANVAS_PX
  const moment = routeTimeAt(p, chosenSec, scene.activeMs, scene.markerMs)
  const ts = scene.points[0].ts + moment.routeMs
  const pos = positionAt(scene.points, ts) as ReplayPoint
  const [cx, cy] = projectToBlock(pos.lat, pos.lng, scene.block)
  const scale = cameraScale(scene)
  const sx = (x: number) => (x - cx) * scale + W / 2
  const sy = (y: number) => (y - cy) * scale + W / 2

  ctx.setTransform(1, 0, 0, 1, 0, 0)
  ctx.shadowBlur = 0
  ctx.fillStyle = FILL
  ctx.fillRect(0, 0, W, W)
  if (backdrop) {
    // Only the part of the picture on screen is drawn (unscaled when the backdrop is at the camera's scale).
    const half = W / 2 / scale
    const x0 = Math.max(0, cx - half)
    const y0 = Math.max(0, cy - half)
    const x1 = Math.min(scene.pictureW, cx + half)
    const y1 = Math.min(scene.pictureH, cy + half)
    const k = backdrop.k
    if (x1 > x0 && y1 > y0) {
      ctx.drawImage(backdrop.image, x0 * k, y0 * k, (x1 - x0) * k, (y1 - y0) * k, sx(x0), sy(y0), (x1 - x0) * scale, (y1 - y0) * scale)
    }
  }

  // The route so far.
  const travelled = distanceAt(scene.points, scene.cum, ts)
  ctx.beginPath()
  ctx.moveTo(sx(scene.projected[0][0]), sy(scene.projected[0][1]))
  for (let i = 1; i < scene.points.length && scene.points[i].ts <= ts; i++) {
    ctx.lineTo(sx(scene.projected[i][0]), sy(scene.projected[i][1]))
  }
  ctx.lineTo(W / 2, W / 2)
  ctx.strokeStyle = ROUTE
  ctx.lineWidth = 4
  ctx.lineJoin = 'round'
  ctx.lineCap = 'round'
  ctx.shadowColor = ROUTE
  ctx.shadowBlur = 12
  ctx.stroke()
  ctx.shadowBlur = 0

  // Kilometre markers reached.
  ctx.font = `bold 13px ${FONT}`
  ctx.textAlign = 'center'
  ctx.textBaseline = 'middle'
  scene.markers.forEach((m, i) => {
    if (m.distM > travelled + 1) return
    const [mx, my] = projectToBlock(m.lat, m.lng, scene.block)
    const text = `${m.km} km`
    const w = ctx.measureText(text).width + 14
    const h = 13 + 8
    const k = i === moment.active ? 1 + 0.9 * (1 - moment.pop) ** 2 : 1
    ctx.save()
    ctx.translate(sx(mx), sy(my))
    ctx.scale(k, k)
    roundRect(ctx, -w / 2, -h / 2, w, h, h / 2)
    ctx.fillStyle = PILL
    ctx.fill()
    ctx.lineWidth = 2
    ctx.strokeStyle = FILL
    ctx.stroke()
    ctx.fillStyle = FILL
    ctx.fillText(text, 0, 1)
    ctx.restore()
  })

  // The current position.
  ctx.beginPath()
  ctx.arc(W / 2, W / 2, 8, 0, 2 * Math.PI)
  ctx.fillStyle = DOT
  ctx.shadowColor = DOT
  ctx.shadowBlur = 18
  ctx.fill()
  ctx.shadowBlur = 0

  // Figures panel.
  ctx.textAlign = 'left'
  ctx.textBaseline = 'alphabetic'
  roundRect(ctx, 16, 16, 240, 116, 12)
  ctx.fillStyle = PANEL
  ctx.fill()
  const real = realElapsedSec(scene.points, ts)
  const sample = nearestSample(scene.samples, real)
  const rows: Array<[string, string]> = [
    [labels.distance, formatKm(sample?.dM ?? 0)],
    [labels.time, formatDuration(real)],
    [labels.pace, formatPace(sample?.paceSec ?? null)],
  ]
  rows.forEach(([label, value], i) => {
    const y = 46 + 30 * i
    ctx.fillStyle = LABEL
    ctx.font = `13px ${FONT}`
    ctx.fillText(label, 28, y, 94)
    ctx.fillStyle = '#ffffff'
    ctx.font = `bold 18px ${FONT}`
    ctx.fillText(value, 126, y, 122)
  })

  // Mini charts.
  const count = scene.series.length
  if (count > 0) {
    const cw = (W - 32 - 12 * (count - 1)) / count
    const ch = 168
    const top = W - 16 - ch
    const frac = scene.activeMs > 0 ? Math.min(1, moment.routeMs / scene.activeMs) : 1
    scene.series.forEach((c, i) => {
      const left = 16 + i * (cw + 12)
      roundRect(ctx, left, top, cw, ch, 12)
      ctx.fillStyle = PANEL
      ctx.fill()
      ctx.fillStyle = LABEL
      ctx.font = `15px ${FONT}`
      ctx.fillText(c.label, left + 12, top + 24)
      const pts = c.series.points
      const t0 = pts[0][0]
      const tEnd = pts[pts.length - 1][0]
      const upTo = t0 + (tEnd - t0) * frac
      const px = (t: number) => left + 12 + (tEnd > t0 ? ((t - t0) / (tEnd - t0)) * (cw - 24) : 0)
      const py = (v: number) => top + ch - 12 - (c.series.span > 0 ? ((v - c.series.min) / c.series.span) * (ch - 72) : 0)
      let last: [number, number] | null = null
      ctx.beginPath()
      for (const pt of pts) {
        if (pt[0] > upTo) break
        if (last) ctx.lineTo(px(pt[0]), py(pt[1]))
        else ctx.moveTo(px(pt[0]), py(pt[1]))
        last = pt
      }
      ctx.strokeStyle = c.colour
      ctx.lineWidth = 3
      ctx.lineJoin = 'round'
      ctx.stroke()
      if (last) {
        ctx.beginPath()
        ctx.arc(px(last[0]), py(last[1]), 4, 0, 2 * Math.PI)
        ctx.fillStyle = c.colour
        ctx.fill()
      }
      ctx.fillStyle = '#ffffff'
      ctx.font = `bold 22px ${FONT}`
      ctx.fillText(last && c.series.span > 0 ? c.format(last[1]) : '–', left + 12, top + 48)
    })
  }

  // Title band, fading out over the first 1.5 s.
  if (p < TITLE_FADE_S) {
    ctx.globalAlpha = 1 - p / TITLE_FADE_S
    ctx.fillStyle = 'rgba(0,0,0,0.6)'
    ctx.fillRect(0, W / 2 - 60, W, 120)
    ctx.fillStyle = '#ffffff'
    ctx.textAlign = 'center'
    ctx.font = `bold 36px ${FONT}`
    ctx.fillText(scene.title, W / 2, W / 2 - 8)
    ctx.font = `22px ${FONT}`
    ctx.fillText(scene.subtitle, W / 2, W / 2 + 32)
    ctx.globalAlpha = 1
    ctx.textAlign = 'left'
  }
}

/**
 * The replay's clock in seconds: playing runs from a wall-clock start,
 * pausing keeps the position, playing again continues from it, restart goes
 * back to 0 and stops. Times are milliseconds from any monotonic clock.
 */
export class ReplayClock {
  private at = 0
  private since: number | null = null
  constructor(public totalSec: number) {}
  get playing(): boolean { return this.since !== null }
  elapsed(now: number): number {
    const s = this.since === null ? this.at : this.at + (now - this.since) / 1000
    return Math.min(this.totalSec, Math.max(0, s))
  }
  /** True when the total time has passed. */
  ended(now: number): boolean { return this.elapsed(now) >= this.totalSec }
  play(now: number): void {
    if (this.since !== null) return
    if (this.at >= this.totalSec) this.at = 0
    this.since = now
  }
  pause(now: number): void {
    if (this.since === null) return
    this.at = this.elapsed(now)
    this.since = null
  }
  restart(): void { this.at = 0; this.since = null }
  /** Stopped at a second. */
  seek(sec: number): void { this.at = Math.min(this.totalSec, Math.max(0, sec)); this.since = null }
}

export interface ShareHost {
  share?: (data: { files: File[]; title?: string }) => Promise<void>
  canShare?: (data: { files: File[] }) => boolean
}

/**
 * Hands a recording to the system share sheet when files can be shared;
 * otherwise, or when sharing fails or is cancelled, saves it as a download.
 * Resolves to how it went.
 */
export async function shareOrDownload(
  blob: Blob, name: string, host: ShareHost | null | undefined, download: (b: Blob, n: string) => void,
): Promise<'shared' | 'downloaded'> {
  const file = new File([blob], name, { type: blob.type })
  const canShare = !!host && typeof host.share === 'function' && typeof host.canShare === 'function' &&
    (() => { try { return host.canShare!({ files: [file] }) } catch { return false } })()
  if (canShare) {
    try {
      await host!.share!({ files: [file], title: name })
      return 'shared'
    } catch { /* cancelled or failed: the download below */ }
  }
  download(blob, name)
  return 'downloaded'
}
