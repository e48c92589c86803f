// Importing one cardio session from a FIT activity file: a decoder of the
// four message types the session needs (records, session, laps, file id),
// the session built from them, and its reconciliation with the athlete's
// stored sessions and the write that follows the user's confirmation.
import { getEntries, type TrainingEntry } from '../db/entries'
import type { Key, StoreHandle } from '../db/types'
import { sha256Hex } from '../vault/hash'
import { normalizeEntry, reconcile, type ReconcileSummary } from '../vault/imports'
import { entryWrites, importLogWrite, nextImportId } from '../vault/importWrites'

export const FIT_MALFORMED = 'fit/malformed'
export const FIT_EMPTY = 'fit/empty'
export const FIT_UNSUPPORTED = 'fit/unsupported'

export const fitErrors = Object.freeze({ malformed: FIT_MALFORMED, empty: FIT_EMPTY, unsupported: FIT_UNSUPPORTED } as const)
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
  records: FitRecord[]
  laps: FitLap[]
}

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

interface Definition {
  little: boolean
  global: number
  fields: Array<readonly [num: number, size: number, base: number]>
  size: number
  devSize: number
}

const scale = (v: number | null, div: number, sub = 0) => (v === null ? null : v / div - sub)
const semicircles = (v: number | null) => (v === null ? null : (v * 180) / 2 ** 31)

export function decodeFit(input: Uint8Array): DecodedFit {
  try {
    return decode(input)
  } catch (e) {
    if (e instanceof FitError) throw e
    throw new FitError(FIT_MALFORMED)
  }
}

function decode(bytes: Uint8Array): DecodedFit {
  if (bytes.length < 12) throw new FitError(FIT_MALFORMED)
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const headerSize = bytes[0]
  if (headerSize < 12) throw new FitError(FIT_MALFORMED)
  if (String.fromCharCode(bytes[8], bytes[9], bytes[10], bytes[11]) !== '.FIT') throw new FitError(FIT_MALFORMED)
  const dataSize = view.getUint32(4, true)
  const end = Math.min(bytes.length, headerSize + dataSize)
  const defs: Array<Definition | undefined> = new Array(16)
  const out: DecodedFit = { fileId: null, session: null, records: [], laps: [] }
  let pos = headerSize
  const need = (n: number) => {
    if (pos + n > end) throw new FitError(FIT_MALFORMED)
  }
  while (pos < end) {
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
      defs[local] = { little, global, fields, size, devSize }
      continue
    }
    const def = defs[local]
    if (!def) throw new FitError(FIT_MALFORMED)
    need(def.size + def.devSize)
    const values = new Map<number, number | null>()
    let at = pos
    for (const [num, size, base] of def.fields) {
      if (!values.has(num)) values.set(num, readField(view, at, size, base, def.little))
      at += size
    }
    pos += def.size + def.devSize
    const f = (n: number) => values.get(n) ?? null
    switch (def.global) {
      case 20:
        out.records.push({
          timestamp: f(253),
          lat: semicircles(f(0)),
          lng: semicircles(f(1)),
          hr: f(3),
          cadence: f(4),
          distanceM: scale(f(5), 100),
          speedMs: scale(f(73) ?? f(6), 1000),
          altM: scale(f(78) ?? f(2), 5, 500),
        })
        break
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
  if (!out.session && out.records.length === 0) throw new FitError(FIT_EMPTY)
  return out
}

const EMPTY_SESSION: FitSession = {
  sport: null, subSport: null, startTime: null, totalElapsedSec: null, totalDistanceM: null, totalCalories: null, avgHr: null, maxHr: null,
}

const round = (v: number, digits = 0) => {
  const f = 10 ** digits
  return Math.round(v * f) / f
}
const mean = (list: number[]) => (list.length ? Math.round(list.reduce((a, b) => a + b, 0) / list.length) : null)
const numText = (v: number | null) => (v === null ? '' : String(v))

function sportName(n: number | null): string {
  if (n === 1) return 'running'
  if (n === 11) return 'walking'
  if (n === 2) return 'bike'
  return 'other'
}

export async function buildFitEntry(decoded: DecodedFit): Promise<TrainingEntry> {
  const s = decoded.session ?? EMPTY_SESSION
  const start = s.startTime ?? decoded.records[0]?.timestamp ?? 0
  const onFoot = s.sport === 1 || s.sport === 11
  const samples: Record<string, unknown>[] = []
  const gpsPoints: Record<string, unknown>[] = []
  const hrs: number[] = []
  const cadences: number[] = []
  for (const r of decoded.records) {
    if (r.timestamp === null) continue
    const v = r.speedMs === null ? null : r.speedMs * 3.6
    const cadence = r.cadence === null ? null : onFoot ? r.cadence * 2 : r.cadence
    samples.push({
      t: r.timestamp - start,
      hr: r.hr,
      paceSec: v !== null && v > 0 ? Math.round(3600 / v) : null,
      vKmh: v === null ? null : round(v, 3),
      cadence,
      alt: r.altM === null ? null : round(r.altM, 1),
      dM: r.distanceM,
    })
    if (r.hr !== null) hrs.push(r.hr)
    if (cadence !== null) cadences.push(cadence)
    if (r.lat !== null && r.lng !== null) {
      gpsPoints.push({ lat: r.lat, lng: r.lng, alt: r.altM, ts: (r.timestamp + FIT_EPOCH_OFFSET) * 1000 })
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
  payload.avgHr = s.avgHr ?? mean(hrs)
  payload.avgCadence = mean(cadences)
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
  const entry = await normalizeEntry('cardio', 'cardio-session-' + id, payload)
  return entry!
}

export interface FitImportPreview {
  vaultId: string
  decoded: DecodedFit
  entry: TrainingEntry
  merged: TrainingEntry[]
  summary: ReconcileSummary
}

/** Decodes, builds and reconciles; writes nothing. */
export async function prepareFitImport(db: StoreHandle, bytes: Uint8Array, vaultId: string): Promise<FitImportPreview> {
  const decoded = decodeFit(bytes)
  const entry = await buildFitEntry(decoded)
  const local = await getEntries(db, vaultId)
  const { merged, summary } = reconcile(local, [entry])
  return { vaultId, decoded, entry, merged, summary }
}

export async function commitFitImport(
  db: StoreHandle,
  data: { vaultId: string; entry: TrainingEntry; merged: TrainingEntry[]; summary: ReconcileSummary; fileName?: string | null },
  options: { now?: () => Date } = {},
): Promise<{ written: number; importId: Key }> {
  const now = options.now ?? (() => new Date())
  const entries = entryWrites(data.vaultId, data.merged)
  const sport = data.entry.payload.sport
  const importId = await nextImportId(db)
  const log = importLogWrite({
    id: importId,
    vaultId: data.vaultId,
    importedAt: now().toISOString(),
    fileName: typeof data.fileName === 'string' ? data.fileName : '',
    source: 'fit',
    sport: typeof sport === 'string' ? sport : (null as unknown as string),
    summary: data.summary,
  })
  // The sessions and the log land together or not at all.
  await db.batch([...entries, log])
  return { written: entries.length, importId }
}

/** The text key of a failure of the activity-file import. */
export function fitErrorKey(e: unknown): string {
  const code = e !== null && typeof e === 'object' ? (e as { code?: unknown }).code : undefined
  if (code === FIT_EMPTY) return 'cardioImport.errEmpty'
  if (code === FIT_UNSUPPORTED) return 'cardioImport.errUnsupported'
  return 'cardioImport.errInvalid'
}
