import { describe, expect, it } from 'vitest'
import {
  boundsOf, chooseZoom, compressPauses, cumulativeDistance, distanceAt, fileNamePart, kmMarkers, miniSeries,
  positionAt, projectToBlock, realElapsedSec, recordingType, replayFileName, replaySeries, replayTotalSec,
  routeTimeAt, tileBlock, tileX, tileY, withoutRepeatedBoxes,
} from '../../src/analytics/routeReplay'

const T0 = Date.UTC(2024, 4, 12, 7, 0, 0)
const DEG_PER_M = 180 / (Math.PI * 6_371_000)

/** A track north from 45° N, one point every `stepM` metres and `everyMs` milliseconds. */
function track(count: number, stepM = 100, everyMs = 5000) {
  return Array.from({ length: count }, (_, i) => ({ lat: 45 + i * stepM * DEG_PER_M, lng: 9, alt: 100 + i, ts: T0 + i * everyMs }))
}

describe('pause compression', () => {
  it('shortens a 20-minute stop to one second and keeps the real times', () => {
    const points = compressPauses([
      { lat: 45, lng: 9, ts: T0 },
      { lat: 45.001, lng: 9, ts: T0 + 5000 },
      { lat: 45.001, lng: 9, ts: T0 + 5000 + 20 * 60_000 },
      { lat: 45.002, lng: 9, ts: T0 + 10_000 + 20 * 60_000 },
    ])
    expect(points.map((p) => p.ts - T0)).toEqual([0, 5000, 6000, 11_000])
    expect(points.map((p) => p.realTs - T0)).toEqual([0, 5000, 5000 + 20 * 60_000, 10_000 + 20 * 60_000])
    expect(realElapsedSec(points, T0 + 11_000)).toBe(10 + 20 * 60)
    expect(realElapsedSec(points, T0 + 5500)).toBe(5 + 10 * 60)
  })
  it('keeps a gap of exactly 10 s and drops points without a finite time', () => {
    const points = compressPauses([{ lat: 1, lng: 1, ts: 0 }, { lat: 1, lng: 1, ts: 10_000 }, { lat: 1, lng: 1 }, { ts: 'x' }, null])
    expect(points.map((p) => p.ts)).toEqual([0, 10_000])
  })
  it('leaves a single point as it is, and nothing to draw without positions', () => {
    expect(compressPauses([{ lat: 1, lng: 2, ts: 7 }])).toEqual([{ lat: 1, lng: 2, alt: null, ts: 7, realTs: 7 }])
    expect(boundsOf(compressPauses([{ ts: 1 }, { ts: 2 }]))).toBeNull()
    expect(compressPauses('nothing')).toEqual([])
  })
})

describe('kilometre markers and timing', () => {
  const points = compressPauses(track(105))
  const cum = cumulativeDistance(points)
  const markers = kmMarkers(points, cum)

  it('gives ten markers on a 10.4 km track, and a 30 s replay lasts 40 s', () => {
    expect(cum[cum.length - 1]).toBeCloseTo(10_400, 3)
    expect(markers.map((m) => m.km)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
    expect(markers[0].lat).toBeCloseTo(45 + 1000 * DEG_PER_M, 9)
    expect(markers[0].ts - T0).toBeCloseTo(50_000, 3)
    expect(replayTotalSec(30, markers.length)).toBe(40)
  })
  it('holds one second at each marker, popping over the first 0.4 s', () => {
    const active = points[points.length - 1].ts - points[0].ts
    const at = (p: number) => routeTimeAt(p, 30, active, markers.map((m) => m.ts - T0))
    const firstReach = (50_000 / active) * 30
    expect(at(firstReach - 0.01).active).toBe(-1)
    expect(at(firstReach + 0.2)).toEqual({ routeMs: 50_000, active: 0, pop: expect.closeTo(0.5, 6) })
    expect(at(firstReach + 0.9)).toMatchObject({ routeMs: 50_000, active: 0, pop: 1 })
    expect(at(firstReach + 1.01).active).toBe(-1)
    expect(at(firstReach + 1.5).routeMs).toBeCloseTo(50_000 + (0.5 * active) / 30, 3)
    expect(at(0).routeMs).toBe(0)
    expect(at(40).routeMs).toBe(active)
    expect(at(55).routeMs).toBe(active)
  })
  it('interpolates the position, altitude and distance between points', () => {
    const mid = positionAt(points, T0 + 2500)!
    expect(mid.lat).toBeCloseTo(45 + 50 * DEG_PER_M, 9)
    expect(mid.alt).toBeCloseTo(100.5, 9)
    expect(distanceAt(points, cum, T0 + 2500)).toBeCloseTo(50, 3)
    expect(positionAt(points, T0 - 1)).toBe(points[0])
    expect(positionAt(points, T0 + 1e9)).toBe(points[points.length - 1])
  })
})

describe('mini-chart series', () => {
  it('widens the range by 10 % each side, by 1 when flat, and reads speed from the pace', () => {
    expect(miniSeries([[0, 100], [1, 200]])).toMatchObject({ min: 90, max: 210, span: 120 })
    expect(miniSeries([[0, 5], [1, 5]])).toMatchObject({ min: 4, max: 6, span: 2 })
    const s = replaySeries([{ t: 0, hr: 120, paceSec: 300 }, { t: 10, paceSec: 0 }, { hr: 99 }], compressPauses(track(2)))
    expect(s.hr.points).toEqual([[0, 120]])
    expect(s.speed.points).toEqual([[0, 12]])
    expect(s.alt.points).toEqual([[0, 100], [5, 101]])
  })
})

describe('map zoom', () => {
  it('numbers tiles as the standard Web-Mercator tiling does', () => {
    expect([tileX(0, 1), tileY(0, 1)]).toEqual([1, 1])
    expect([tileX(9.19, 12), tileY(45, 12)]).toEqual([2152, 1473])
  })
  it('takes the largest zoom whose widened block holds at most 64 tiles', () => {
    const b = boundsOf(compressPauses(track(105)))!
    const z = chooseZoom(b)
    const at = tileBlock(b, z)
    const above = tileBlock(b, z + 1)
    expect(at.cols * at.rows).toBeLessThanOrEqual(64)
    expect(above.cols * above.rows).toBeGreaterThan(64)
    expect(z).toBeGreaterThan(10)
  })
  it('falls back to zoom 3 for a track spanning a large area', () => {
    expect(chooseZoom({ minLat: -60, maxLat: 70, minLng: -170, maxLng: 170 })).toBe(3)
  })
  it('projects a position into the block picture', () => {
    const block = tileBlock({ minLat: 45, maxLat: 45, minLng: 9, maxLng: 9 }, 12)
    const [x, y] = projectToBlock(45, 9, block)
    expect(x).toBeGreaterThanOrEqual(256)
    expect(x).toBeLessThan(512)
    expect(y).toBeGreaterThanOrEqual(256)
    expect(y).toBeLessThan(512)
  })
})

describe('recording', () => {
  it.each([
    ['a browser with VP9', (t: string) => t.startsWith('video/webm'), 'video/webm;codecs=vp9'],
    ['the desktop window (MP4 only)', (t: string) => t === 'video/mp4', 'video/mp4'],
    ['a recorder with no format', () => false, null],
    ['no recorder', undefined, null],
  ])('picks the first format for %s', (_, supported, type) => {
    expect(recordingType(supported)).toBe(type)
  })
  it.each([
    ['run', '2024-05-12T07:00:00Z', 'video/webm', 'replay-run-20240512.webm'],
    ['Trail Run / Monte Bianco', '2024-05-12T07:00:00Z', 'video/mp4', 'replay-trail-run-monte-bianco-20240512.mp4'],
    ['--Ciclismo@@', '2024-01-02', 'video/webm;codecs=vp8', 'replay-ciclismo-20240102.webm'],
    ['日本', '2024-01-02', 'video/webm', 'replay-session-20240102.webm'],
    [null, '2024-01-02', 'video/webm', 'replay-session-20240102.webm'],
  ])('names the %s video', (sport, startedAt, type, name) => {
    expect(replayFileName(sport, startedAt, type)).toBe(name)
  })
  it('cuts a long part to 80 characters without a trailing "-"', () => {
    const long = fileNamePart(`${'a'.repeat(79)} b`, 'x')
    expect(long).toBe('a'.repeat(79))
    expect(fileNamePart('b'.repeat(100), 'x')).toHaveLength(80)
  })
})

/** A top-level MP4 box: its 32-bit size, its four-letter type and its payload. */
function box(type: string, ...payload: number[]): number[] {
  const size = 8 + payload.length
  return [size >>> 24, (size >>> 16) & 255, (size >>> 8) & 255, size & 255, ...[...type].map((c) => c.charCodeAt(0)), ...payload]
}

describe('MP4 repair', () => {
  const ftyp = box('ftyp', 105, 115, 111, 54)
  const moov = box('moov', 1, 2, 3)
  const moof1 = box('moof', 0, 0, 0, 1)
  const moof2 = box('moof', 0, 0, 0, 2)
  const mdat1 = box('mdat', 9, 9, 9)
  const mdat2 = box('mdat', 8, 8)
  const file = (...boxes: number[][]) => new Uint8Array(boxes.flat())
  it.each([
    ['a repeated start and last fragment header', [ftyp, ftyp, moov, moof1, mdat1, moof2, moof2, mdat2], [ftyp, moov, moof1, mdat1, moof2, mdat2]],
    ['a file without repeats', [ftyp, moov, moof1, mdat1, moof2, mdat2], [ftyp, moov, moof1, mdat1, moof2, mdat2]],
    ['equal boxes that are not next to each other', [moof1, mdat1, moof1, mdat1], [moof1, mdat1, moof1, mdat1]],
    ['a box of the same size and type but other bytes', [moof1, moof2], [moof1, moof2]],
  ])('keeps one copy in %s', (_, boxes, kept) => {
    expect(Array.from(withoutRepeatedBoxes(file(...boxes)))).toEqual(Array.from(file(...kept)))
  })
  it.each([
    ['a box longer than the file', [...ftyp, ...ftyp, 0, 0, 0, 99, 109, 100, 97, 116]],
    ['a size below a box header', [...ftyp, ...ftyp, 0, 0, 0, 4, 109, 100, 97, 116]],
    ['a cut header', [...ftyp, ...ftyp, 0, 0]],
  ])('leaves a file with %s as it is', (_, bytes) => {
    const input = new Uint8Array(bytes)
    expect(withoutRepeatedBoxes(input)).toBe(input)
  })
  it('reads a 64-bit size and a box running to the end', () => {
    const large = [0, 0, 0, 1, ...[...'mdat'].map((c) => c.charCodeAt(0)), 0, 0, 0, 0, 0, 0, 0, 18, 7, 7]
    const toEnd = [0, 0, 0, 0, ...[...'mdat'].map((c) => c.charCodeAt(0)), 5]
    expect(Array.from(withoutRepeatedBoxes(file(ftyp, ftyp, large, large, toEnd)))).toEqual(Array.from(file(ftyp, large, toEnd)))
  })
})
