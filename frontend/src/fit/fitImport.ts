// One cardio session from a FIT activity file: a decoder of the four message
// types the session needs (records, session, laps, file id) and the session
// built from them. Its import (reconciliation and commit) is imports/fit.ts.
import type { TrainingEntry } from '../training/types'
import { canonicalJson, sha256Hex } from '../imports/hash'
import { normalizeEntry } from '../imports/reconcile'

export const FIT_MALFORMED = 'fit/malformed'
export const FIT_EMPTY = 'fit/empty'
export const FIT_UNSUPPORTED = 'fit/unsupported'
export const FIT_TOO_LARGE = 'fit/too-large'

export const fitErrors = Object.freeze({ malformed: FIT_MALFORMED, empty: FIT_EMPTY, unsupported: FIT_UNSUPPORTED, tooLarge: FIT_TOO_LARGE } as const)
export type FitErrorCode = (typeof fitErrors)[keyof typeof fitErrors]

export class FitError extends Error {
  readonly code: FitErrorCode
  constructor(code: FitErrorCode) {
    super(code)
    this.name = 'FitError'
    this.code = code
  }
}

/** Seconds from 1970-01-01 to the FIT epoch, 1989-12-31T00:00:00Z. */
export const FIT_EPOCH_OFFSET = 631065600

export interface FitRecord {
  timestamp: number | null
  lat: number | null
  lng: number | null
  hr: number | null
  cadence: number | null
  distanceM: number | null
  speedMs: number | null
  altM: number | null
}

/** The record fields, in the order of their columns. */
export const FIT_RECORD_FIELDS = Object.freeze(['timestamp', 'lat', 'lng', 'hr', 'cadence', 'distanceM', 'speedMs', 'altM'] as const)
export type FitRecordField = (typeof FIT_RECORD_FIELDS)[number]

/**
 * Every record message in file order, one typed column per field (NaN where
 * the record has no value): eight numbers a record, whatever the file holds.
 */
export interface FitRecords {
  length: number
  columns: Readonly<Record<FitRecordField, Float64Array>>
}

/** The record at `i` as an object (missing values null). */
export function fitRecordAt(records: FitRecords, i: number): FitRecord {
  const out = {} as FitRecord
  for (const f of FIT_RECORD_FIELDS) {
    const v = records.columns[f][i]
    out[f] = Number.isNaN(v) ? null : v
  }
  return out
}

/** Every record as an object (small files and tests). */
export function fitRecordList(records: FitRecords): FitRecord[] {
  return Array.from({ length: records.length }, (_, i) => fitRecordAt(records, i))
}

export interface FitSession {
  sport: number | null
  subSport: number | null
  startTime: number | null
  totalElapsedSec: number | null
  totalDistanceM: number | null
  totalCalories: number | null
  avgHr: number | null
  maxHr: number | null
}

export interface FitLap {
  startTime: number | null
  totalElapsedSec: number | null
  totalDistanceM: number | null
}

export interface FitFileId {
  manufacturer: number | null
  product: number | null
  serialNumber: number | null
  timeCreated: number | null
}

export interface DecodedFit {
  fileId: FitFileId | null
  session: FitSession | null
  records: FitRecords
  laps: FitLap[]
}

/**
 * The largest activity file read: a day at one record a second is 86,400
 * records, and a watch recording several days stays far below these.
 */
export const FIT_MAX_RECORDS = 1_000_000
export const FIT_MAX_BYTES = 64 * 1024 * 1024

// Base type → [size in bytes, invalid value or null for none].
const BASE_TYPES: ReadonlyMap<number, readonly [number, number | null]> = new Map([
  [0, [1, 255]], [1, [1, 127]], [2, [1, 255]], [10, [1, 0]], [13, [1, 255]],
  [131, [2, 32767]], [132, [2, 65535]], [139, [2, 0]],
  [133, [4, 2147483647]], [134, [4, 4294967295]], [140, [4, 0]],
  [136, [4, null]], [137, [8, null]],
])

function readBase(view: DataView, at: number, base: number, little: boolean): number | null {
  switch (base) {
    case 1:
      return view.getInt8(at)
    case 0: case 2: case 10: case 13:
      return view.getUint8(at)
    case 131:
      return view.getInt16(at, little)
    case 132: case 139:
      return view.getUint16(at, little)
    case 133:
      return view.getInt32(at, little)
    case 134: case 140:
      return view.getUint32(at, little)
    case 136:
      return view.getFloat32(at, little)
    case 137:
      return view.getFloat64(at, little)
    default:
      return null
  }
}

/**
 * One value of the field's base type at its start, only when the declared
 * size holds it; the invalid value of the type and non-finite numbers are
 * missing.
 */
function readField(view: DataView, at: number, size: number, base: number, little: boolean): number | null {
  const t = BASE_TYPES.get(base)
  if (!t || size < t[0]) return null
  const v = readBase(view, at, base, little)
  if (v === null || !Number.isFinite(v) || v === t[1]) return null
  return v
}

const scale = (v: number | null, div: number, sub = 0) => (v === null ? null : v / div - sub)

/** How many messages a step of the decoder reads before it reports its progress. */
const STEP_MESSAGES = 50_000

/** Progress of a decoding: the pass (count, then read) and the fraction of the data done. */
export interface FitProgress {
  pass: 'count' | 'read' | 'build'
  done: number
}

const pauseForPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/** Decodes the whole file at once. */
export function decodeFit(input: Uint8Array): DecodedFit {
  const steps = decodeSteps(input)
  for (;;) {
    const r = steps.next()
    if (r.done) return r.value
  }
}

/**
 * Decodes in steps, giving the page back between them (and reporting the
 * progress), so that a large file does not freeze it.
 */
export async function decodeFitInSteps(input: Uint8Array, onProgress?: (p: FitProgress) => void): Promise<DecodedFit> {
  const steps = decodeSteps(input)
  for (;;) {
    const r = steps.next()
    if (r.done) return r.value
    onProgress?.(r.value)
    await pauseForPage()
  }
}

function* decodeSteps(input: Uint8Array): Generator<FitProgress, DecodedFit, void> {
  try {
    if (input.length > FIT_MAX_BYTES) throw new FitError(FIT_TOO_LARGE)
    // A first pass counts the records (and finds a malformed file) without
    // keeping anything, so the columns are sized once and a file over the
    // limit is refused before anything is built from it.
    const count = yield* scan(input, null)
    if (count > FIT_MAX_RECORDS) throw new FitError(FIT_TOO_LARGE)
    const columns = {} as Record<FitRecordField, Float64Array>
    for (const f of FIT_RECORD_FIELDS) columns[f] = new Float64Array(count)
    const out: DecodedFit = { fileId: null, session: null, records: { length: count, columns }, laps: [] }
    yield* scan(input, out)
    if (!out.session && out.records.length === 0) throw new FitError(FIT_EMPTY)
    return out
  } catch (e) {
    if (e instanceof FitError) throw e
    throw new FitError(FIT_MALFORMED)
  }
}

// Where a record's field goes: the column slots of the record fields read.
const R_TIME = 0, R_LAT = 1, R_LNG = 2, R_HR = 3, R_CAD = 4, R_DIST = 5, R_SPEED = 6, R_ESPEED = 7, R_ALT = 8, R_EALT = 9
const RECORD_SLOTS: ReadonlyMap<number, number> = new Map([
  [253, R_TIME], [0, R_LAT], [1, R_LNG], [3, R_HR], [4, R_CAD], [5, R_DIST], [6, R_SPEED], [73, R_ESPEED], [2, R_ALT], [78, R_EALT],
])

interface Definition {
  little: boolean
  global: number
  fields: Array<readonly [num: number, size: number, base: number]>
  size: number
  devSize: number
  /** Record messages: [offset, size, base, slot] of the first field of each number read. */
  slots: Array<readonly [offset: number, size: number, base: number, slot: number]>
}

function recordSlots(fields: Definition['fields']): Definition['slots'] {
  const seen = new Set<number>()
  const out: Definition['slots'] = []
  let at = 0
  for (const [num, size, base] of fields) {
    const slot = RECORD_SLOTS.get(num)
    if (slot !== undefined && !seen.has(num)) out.push([at, size, base, slot])
    seen.add(num)
    at += size
  }
  return out
}

/**
 * One pass over the data region. Without `out` it only counts the record
 * messages; with it, it fills the record columns (sized by the count) and
 * keeps the session, the laps and the file id.
 */
function* scan(bytes: Uint8Array, out: DecodedFit | null): Generator<FitProgress, number, void> {
  if (bytes.length < 12) throw new FitError(FIT_MALFORMED)
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const headerSize = bytes[0]
  if (headerSize < 12) throw new FitError(FIT_MALFORMED)
  if (String.fromCharCode(bytes[8], bytes[9], bytes[10], bytes[11]) !== '.FIT') throw new FitError(FIT_MALFORMED)
  const dataSize = view.getUint32(4, true)
  const end = Math.min(bytes.length, headerSize + dataSize)
  const span = Math.max(1, end - headerSize)
  const defs: Array<Definition | undefined> = new Array(16)
  const cols = out?.records.columns
  const slot = new Float64Array(10)
  let records = 0
  let messages = 0
  let pos = headerSize
  const need = (n: number) => {
    if (pos + n > end) throw new FitError(FIT_MALFORMED)
  }
  while (pos < end) {
    if (++messages % STEP_MESSAGES === 0) yield { pass: out ? 'read' : 'count', done: (pos - headerSize) / span }
    const header = bytes[pos]
    pos += 1
    if (header & 0x80) throw new FitError(FIT_UNSUPPORTED)
    const local = header & 0x0f
    if (header & 0x40) {
      need(5)
      const little = bytes[pos + 1] === 0
      const global = view.getUint16(pos + 2, little)
      const count = bytes[pos + 4]
      pos += 5
      need(count * 3)
      const fields: Definition['fields'] = []
      let size = 0
      for (let i = 0; i < count; i++) {
        fields.push([bytes[pos], bytes[pos + 1], bytes[pos + 2]])
        size += bytes[pos + 1]
        pos += 3
      }
      let devSize = 0
      if (header & 0x20) {
        need(1)
        const devCount = bytes[pos]
        pos += 1
        need(devCount * 3)
        for (let i = 0; i < devCount; i++) devSize += bytes[pos + i * 3 + 1]
        pos += devCount * 3
      }
      defs[local] = { little, global, fields, size, devSize, slots: global === 20 ? recordSlots(fields) : [] }
      continue
    }
    const def = defs[local]
    if (!def) throw new FitError(FIT_MALFORMED)
    need(def.size + def.devSize)
    const at = pos
    pos += def.size + def.devSize
    if (def.global === 20) {
      if (cols) {
        slot.fill(NaN)
        for (const [offset, size, base, k] of def.slots) {
          const v = readField(view, at + offset, size, base, def.little)
          if (v !== null) slot[k] = v
        }
        const i = records
        cols.timestamp[i] = slot[R_TIME]
        cols.lat[i] = (slot[R_LAT] * 180) / 2 ** 31
        cols.lng[i] = (slot[R_LNG] * 180) / 2 ** 31
        cols.hr[i] = slot[R_HR]
        cols.cadence[i] = slot[R_CAD]
        cols.distanceM[i] = slot[R_DIST] / 100
        cols.speedMs[i] = (Number.isNaN(slot[R_ESPEED]) ? slot[R_SPEED] : slot[R_ESPEED]) / 1000
        cols.altM[i] = (Number.isNaN(slot[R_EALT]) ? slot[R_ALT] : slot[R_EALT]) / 5 - 500
      }
      records++
      continue
    }
    if (!out || (def.global !== 18 && def.global !== 19 && def.global !== 0)) continue
    const values = new Map<number, number | null>()
    let p = at
    for (const [num, size, base] of def.fields) {
      if (!values.has(num)) values.set(num, readField(view, p, size, base, def.little))
      p += size
    }
    const f = (n: number) => values.get(n) ?? null
    switch (def.global) {
      case 18:
        if (!out.session) {
          out.session = {
            sport: f(5), subSport: f(6), startTime: f(2) ?? f(253),
            totalElapsedSec: scale(f(7), 1000), totalDistanceM: scale(f(9), 100), totalCalories: f(11),
            avgHr: f(16), maxHr: f(17),
          }
        }
        break
      case 19:
        out.laps.push({ startTime: f(2), totalElapsedSec: scale(f(7), 1000), totalDistanceM: scale(f(9), 100) })
        break
      case 0:
        if (!out.fileId) out.fileId = { manufacturer: f(1), product: f(2), serialNumber: f(3), timeCreated: f(4) }
        break
    }
  }
  return records
}

const EMPTY_SESSION: FitSession = {
  sport: null, subSport: null, startTime: null, totalElapsedSec: null, totalDistanceM: null, totalCalories: null, avgHr: null, maxHr: null,
}

const round = (v: number, digits = 0) => {
  const f = 10 ** digits
  return Math.round(v * f) / f
}
const mean = (sum: number, count: number) => (count ? Math.round(sum / count) : null)
const numText = (v: number | null) => (v === null ? '' : String(v))

function sportName(n: number | null): string {
  if (n === 1) return 'running'
  if (n === 11) return 'walking'
  if (n === 2) return 'bike'
  return 'other'
}

/** How many records the session's builder handles before it gives the page back. */
const STEP_RECORDS = 50_000

/**
 * The payload's `canonicalJson`, its long lists written a step at a time
 * with the page given back in between.
 */
async function canonicalPayloadText(payload: Record<string, unknown>, pause: () => Promise<void>): Promise<string> {
  const parts: string[] = []
  for (const key of Object.keys(payload).sort()) {
    const v = payload[key]
    let text: string
    if (Array.isArray(v) && v.length > STEP_RECORDS) {
      const pieces: string[] = []
      for (let i = 0; i < v.length; i += STEP_RECORDS) {
        pieces.push(v.slice(i, i + STEP_RECORDS).map(canonicalJson).join(','))
        await pause()
      }
      text = '[' + pieces.join(',') + ']'
    } else {
      text = canonicalJson(v)
    }
    parts.push(JSON.stringify(key) + ':' + text)
  }
  return '{' + parts.join(',') + '}'
}

/**
 * The session of a decoded file. A long recording is built in steps (the
 * page is given back between them, with the progress reported).
 */
export async function buildFitEntry(decoded: DecodedFit, onProgress?: (p: FitProgress) => void): Promise<TrainingEntry> {
  const step = async (done: number) => {
    onProgress?.({ pass: 'build', done })
    await pauseForPage()
  }
  const s = decoded.session ?? EMPTY_SESSION
  const c = decoded.records.columns
  const n = decoded.records.length
  const value = (v: number) => (Number.isNaN(v) ? null : v)
  const start = s.startTime ?? (n > 0 ? value(c.timestamp[0]) : null) ?? 0
  const onFoot = s.sport === 1 || s.sport === 11
  const samples: Record<string, unknown>[] = []
  const gpsPoints: Record<string, unknown>[] = []
  let hrSum = 0, hrCount = 0, cadenceSum = 0, cadenceCount = 0
  for (let i = 0; i < n; i++) {
    if (i > 0 && i % STEP_RECORDS === 0) await step((i / n) * 0.5)
    const ts = c.timestamp[i]
    if (Number.isNaN(ts)) continue
    const hr = value(c.hr[i])
    const speed = value(c.speedMs[i])
    const rawCadence = value(c.cadence[i])
    const altM = value(c.altM[i])
    const v = speed === null ? null : speed * 3.6
    const cadence = rawCadence === null ? null : onFoot ? rawCadence * 2 : rawCadence
    samples.push({
      t: ts - start,
      hr,
      paceSec: v !== null && v > 0 ? Math.round(3600 / v) : null,
      vKmh: v === null ? null : round(v, 3),
      cadence,
      alt: altM === null ? null : round(altM, 1),
      dM: value(c.distanceM[i]),
    })
    if (hr !== null) {
      hrSum += hr
      hrCount++
    }
    if (cadence !== null) {
      cadenceSum += cadence
      cadenceCount++
    }
    const lat = c.lat[i]
    const lng = c.lng[i]
    if (!Number.isNaN(lat) && !Number.isNaN(lng)) {
      gpsPoints.push({ lat, lng, alt: altM, ts: (ts + FIT_EPOCH_OFFSET) * 1000 })
    }
  }
  const events = decoded.laps
    .filter((l) => l.startTime !== null)
    .map((l) => ({ type: 'lap', t: l.startTime! - start, distM: l.totalDistanceM, durationSec: l.totalElapsedSec }))
  const fid = decoded.fileId
  const device = fid ? `${fid.manufacturer ?? '?'}/${fid.product ?? '?'}` : null
  const startMs = (start + FIT_EPOCH_OFFSET) * 1000
  const elapsed = s.totalElapsedSec
  const distance = s.totalDistanceM
  const payload: Record<string, unknown> = { sport: sportName(s.sport), mode: gpsPoints.length > 0 ? 'live' : 'treadmill' }
  if (decoded.session) {
    payload.distanceM = distance
    payload.elapsedSec = elapsed
    payload.calories = s.totalCalories
  }
  payload.avgHr = s.avgHr ?? mean(hrSum, hrCount)
  payload.avgCadence = mean(cadenceSum, cadenceCount)
  payload.avgPaceSec = distance !== null && distance > 0 && elapsed !== null ? Math.round(elapsed / (distance / 1000)) : null
  payload.startedAt = new Date(startMs).toISOString()
  payload.endedAt = elapsed === null ? null : new Date(startMs + elapsed * 1000).toISOString()
  payload.events = events
  payload.samples = samples
  payload.gpsPoints = gpsPoints
  payload.source = { app: 'fit-import', device }
  const identity = [numText(fid?.serialNumber ?? 0), numText(s.startTime), numText(elapsed), numText(distance)].join('|')
  const id = 'fit-' + (await sha256Hex(identity)).slice(0, 16)
  payload.id = id
  const text = n > STEP_RECORDS ? await canonicalPayloadText(payload, () => step(0.75)) : undefined
  const entry = await normalizeEntry('cardio', 'cardio-session-' + id, payload, text)
  return entry!
}

/** The text key of a failure of the activity-file import. */
export function fitErrorKey(e: unknown): string {
  const code = e !== null && typeof e === 'object' ? (e as { code?: unknown }).code : undefined
  if (code === FIT_EMPTY) return 'cardioImport.errEmpty'
  if (code === FIT_UNSUPPORTED) return 'cardioImport.errUnsupported'
  if (code === FIT_TOO_LARGE) return 'cardioImport.errTooLarge'
  return 'cardioImport.errInvalid'
}
