// @vitest-environment node
// The activity-file import: FIT files made by the test encoder (both byte
// orders, developer fields, compressed headers, cut and oversize files,
// undersized fields) decode or fail with their code; the session built from
// them; an oversized file refused in bounded memory while the page keeps
// answering; preparing and committing against IndexedDB, twice.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { STORES, getEntries, openDb, resetDbHandle, type StoreHandle } from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'
import { canonicalJson, sha256Hex } from '../../src/imports/hash'
import { bestEfforts } from '../../src/analytics/meanMax'
import { danielsGilbertVo2max, vo2maxTrend } from '../../src/analytics/vo2max'
import { estimateAnchors } from '../../src/analytics/anchors'
import {
  FIT_MAX_BYTES, FIT_MAX_RECORDS, buildFitEntry, decodeFit, decodeFitInSteps, fitErrorKey, fitErrors, fitRecordAt, fitRecordList,
} from '../../src/fit/fitImport'
import { commitFitImport, prepareFitImport } from '../../src/imports/fit'
import { FILE_ID_FIELDS, FitEncoder, RECORD_FIELDS, activityFit, fitTime, manyRecordsFit } from '../fixtures/fitEncoder'

let db: StoreHandle
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  db = await openDb()
})
afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  resetDbHandle()
})

const code = (f: () => unknown) => {
  try {
    f()
    return 'decoded'
  } catch (e: any) {
    return e.code
  }
}

describe('decoding', () => {
  it('reads a run the same in either byte order, with or without developer fields', () => {
    const little = decodeFit(activityFit())
    expect(decodeFit(activityFit({ bigEndian: true }))).toEqual(little)
    expect(decodeFit(activityFit({ devFields: true }))).toEqual(little)
    expect(little.records).toHaveLength(10)
    expect(fitRecordAt(little.records, 1)).toEqual({
      timestamp: fitTime('2025-03-20T07:00:01Z'), lat: expect.closeTo(45.40001, 6), lng: expect.closeTo(9.18, 6),
      hr: 141, cadence: 85, distanceM: 3, speedMs: 3, altM: 120,
    })
    expect(little.session).toMatchObject({ sport: 1, startTime: fitTime('2025-03-20T07:00:00Z'), totalElapsedSec: 10, totalDistanceM: 30, totalCalories: 42, avgHr: 150, maxHr: 170 })
    expect(little.laps).toEqual([{ startTime: fitTime('2025-03-20T07:00:00Z'), totalElapsedSec: 5, totalDistanceM: 15 }, expect.anything()])
    expect(little.fileId).toEqual({ manufacturer: 1, product: 3121, serialNumber: 3999000111, timeCreated: fitTime('2025-03-20T07:00:00Z') })
  })

  const body = () => new FitEncoder().define(0, 20, [[253, 4, 134], [3, 1, 2]]).data(0, [100, 150])
  it.each<[string, () => Uint8Array, string]>([
    ['a 12-byte header', () => body().build({ headerSize: 12 }), 'decoded'],
    ['a 14-byte header', () => body().build({ headerSize: 14 }), 'decoded'],
    ['a header size below 12', () => body().build({ headerSize: 11 }), 'fit/malformed'],
    ['fewer than 12 bytes', () => body().build().slice(0, 11), 'fit/malformed'],
    ['no signature', () => { const b = body().build(); b[9] = 0x58; return b }, 'fit/malformed'],
    ['a data size beyond the file', () => body().build({ dataSize: 5000, crc: false }), 'decoded'],
    ['a message cut by the end of the file', () => body().build({ cutTo: 14 + 12 + 3 }), 'fit/malformed'],
    ['a message cut by the data size', () => body().build({ dataSize: 15 }), 'fit/malformed'],
    ['a data message of an undefined type', () => new FitEncoder().raw(0x03, 1, 2).build(), 'fit/malformed'],
    ['a compressed-timestamp header', () => body().compressed(0).build(), 'fit/unsupported'],
    ['neither session nor record', () => new FitEncoder().define(0, 0, FILE_ID_FIELDS).data(0, [4, 1, 2, 3, 4]).build(), 'fit/empty'],
    ['an empty data region', () => new FitEncoder().build(), 'fit/empty'],
    ['a chained file after the region', () => body().build({ after: [...body().compressed(0).build()] }), 'decoded'],
  ])('%s: %s', (_n, make, expected) => {
    expect(code(() => decodeFit(make()))).toBe(expected)
  })

  it('reads fields within their declared size: undersized ones are missing, arrays give their first element', () => {
    const file = new FitEncoder()
      .define(0, 20, [[253, 4, 134], [3, 1, 2], [5, 2, 134], [6, 6, 132]])
      .raw(0x00, 100, 0, 0, 0, 255, 0x10, 0x27, 0xb8, 0x0b, 0xff, 0xff, 0x01, 0x00)
      .build()
    expect(fitRecordAt(decodeFit(file).records, 0)).toMatchObject({ timestamp: 100, hr: null, distanceM: null, speedMs: 3 })
  })

  it('lets a later definition replace an earlier one of the same local type, and enhanced fields win', () => {
    const file = new FitEncoder()
      .define(0, 20, [[253, 4, 134]]).data(0, [1])
      .define(0, 20, [[253, 4, 134], [6, 2, 132], [73, 4, 134], [2, 2, 132], [78, 4, 134]], { bigEndian: true }).data(0, [2, 1000, 2500, 3000, 3500])
      .build()
    expect(fitRecordList(decodeFit(file).records).map((r) => [r.timestamp, r.speedMs, r.altM])).toEqual([[1, null, null], [2, 2.5, 200]])
  })
})

// Large files: generous limits for a loaded machine (nothing here is timed).
describe('an oversized file', { timeout: 60_000 }, () => {
  it('is refused with its limit after a counting pass that keeps nothing, giving the page back on the way', async () => {
    const bytes = manyRecordsFit(3_000_000)
    expect(bytes.length).toBeGreaterThan(18_000_000)
    const heapBefore = process.memoryUsage().heapUsed
    const seen: string[] = []
    const e = await decodeFitInSteps(bytes, (p) => seen.push(p.pass)).catch((x) => x)
    expect(e.code).toBe(fitErrors.tooLarge)
    expect(fitErrorKey(e)).toBe('cardioImport.errTooLarge')
    // The decoder stepped (and reported) while counting, and never began building records.
    expect(seen.length).toBeGreaterThanOrEqual(10)
    expect(new Set(seen)).toEqual(new Set(['count']))
    // One object per record would be hundreds of MB; the counting pass holds nothing per record.
    expect(process.memoryUsage().heapUsed - heapBefore).toBeLessThan(64 * 1024 * 1024)
    expect(() => decodeFit(bytes)).toThrow(expect.objectContaining({ code: fitErrors.tooLarge }))
  })

  it('builds a long recording in steps, with the same hash as the whole payload written at once', async () => {
    const passes: string[] = []
    const e = await buildFitEntry(decodeFit(manyRecordsFit(60_000)), (p) => passes.push(p.pass))
    expect(e.payload.samples).toHaveLength(60_000)
    expect(e.hash).toBe(`sha256:${await sha256Hex(canonicalJson(e.payload))}`)
    expect(passes.length).toBeGreaterThanOrEqual(3)
    expect(new Set(passes)).toEqual(new Set(['build']))
  })

  it('reads a file at the record limit, and refuses one byte over the size limit before reading it', async () => {
    const atLimit = await decodeFitInSteps(manyRecordsFit(FIT_MAX_RECORDS))
    expect(atLimit.records.length).toBe(FIT_MAX_RECORDS)
    expect(fitRecordAt(atLimit.records, FIT_MAX_RECORDS - 1)).toMatchObject({ hr: 120 + ((FIT_MAX_RECORDS - 1) % 60), lat: null })
    expect(code(() => decodeFit(manyRecordsFit(FIT_MAX_RECORDS + 1)))).toBe(fitErrors.tooLarge)
    const big = new Uint8Array(FIT_MAX_BYTES + 1)
    big.set(activityFit())
    expect(code(() => decodeFit(big))).toBe(fitErrors.tooLarge)
  })
})

describe('the session', () => {
  it('builds a run with samples, laps, device and identity', async () => {
    const e = await buildFitEntry(decodeFit(activityFit()))
    expect(e.kind).toBe('cardio')
    expect(e.id).toMatch(/^fit-[0-9a-f]{16}$/)
    expect(e.storageKey).toBe('cardio-session-' + e.id)
    expect(e.startedAt).toBe('2025-03-20T07:00:00.000Z')
    expect(e.endedAt).toBe('2025-03-20T07:00:10.000Z')
    expect(e.updatedAt).toBe(e.endedAt)
    const p = e.payload as any
    expect(Object.keys(p)).toEqual(['sport', 'mode', 'distanceM', 'elapsedSec', 'calories', 'avgHr', 'avgCadence', 'avgPaceSec', 'startedAt', 'endedAt', 'events', 'samples', 'gpsPoints', 'source', 'id'])
    expect(p).toMatchObject({ sport: 'running', mode: 'live', distanceM: 30, elapsedSec: 10, calories: 42, avgHr: 150, avgCadence: 170, avgPaceSec: 333, source: { app: 'fit-import', device: '1/3121' } })
    expect(p.samples[2]).toEqual({ t: 2, hr: 142, paceSec: 333, vKmh: 10.8, cadence: 170, alt: 120, dM: 6 })
    expect(p.gpsPoints[0]).toEqual({ lat: expect.any(Number), lng: expect.any(Number), alt: 120, ts: Date.parse('2025-03-20T07:00:00Z') })
    expect(p.events).toEqual([{ type: 'lap', t: 0, distM: 15, durationSec: 5 }, { type: 'lap', t: 5, distM: 15, durationSec: 5 }])
  })

  it.each([[1, 'running', 170], [11, 'walking', 170], [2, 'bike', 85], [5, 'other', 85]])('sport %i is %s with cadence %i', async (sport, name, cadence) => {
    const p = (await buildFitEntry(decodeFit(activityFit({ sport, gps: false })))).payload as any
    expect([p.sport, p.mode, p.avgCadence]).toEqual([name, 'treadmill', cadence])
  })

  it('without a session starts at the first record, with no totals and sport other', async () => {
    const e = await buildFitEntry(decodeFit(activityFit({ session: false })))
    const p = e.payload as any
    expect(e.startedAt).toBe('2025-03-20T07:00:00.000Z')
    expect(p.sport).toBe('other')
    expect('distanceM' in p || 'elapsedSec' in p || 'calories' in p).toBe(false)
    expect(p.endedAt).toBeNull()
    expect(p.avgHr).toBe(Math.round((140 + 149) / 2))
  })

  it('with no start time at all starts at the FIT epoch; a speed of 0 has no pace; 255 bpm is missing', async () => {
    const file = new FitEncoder().define(0, 20, [[3, 1, 2], [6, 2, 132]]).data(0, [255, 0]).define(1, 18, [[5, 1, 0]]).data(1, [2]).build()
    const d = decodeFit(file)
    expect(fitRecordAt(d.records, 0).hr).toBeNull()
    const e = await buildFitEntry(d)
    expect(e.startedAt).toBe('1989-12-31T00:00:00.000Z')
    expect((e.payload as any).samples).toEqual([])
    const withTime = new FitEncoder().define(0, 20, [[253, 4, 134], [6, 2, 132]]).data(0, [50, 0]).build()
    expect((await buildFitEntry(decodeFit(withTime))).payload.samples).toEqual([{ t: 0, hr: null, paceSec: null, vKmh: 0, cadence: null, alt: null, dM: null }])
  })

  it('gives the same id to the same activity, another to another serial number', async () => {
    const a = await buildFitEntry(decodeFit(activityFit()))
    const b = await buildFitEntry(decodeFit(activityFit({ bigEndian: true, heartRate: () => 120 })))
    const c = await buildFitEntry(decodeFit(activityFit({ serial: 7 })))
    expect(b.id).toBe(a.id)
    expect(c.id).not.toBe(a.id)
  })
})

describe('preparing and committing', () => {
  it('adds a new session, then finds the same file already present', async () => {
    const bytes = activityFit()
    const first = await prepareFitImport(db, bytes, 'vault-a')
    expect(first.summary.createLocal).toBe(1)
    expect(await db.getAll(STORES.entries)).toEqual([])
    const out = await commitFitImport(db, { ...first, fileName: 'device.fit' }, { now: () => new Date('2025-03-21T00:00:00Z') })
    expect(out.written).toBe(1)
    const logs = await db.getAll(STORES.imports)
    expect(logs).toEqual([{ id: out.importId, vaultId: 'vault-a', importedAt: '2025-03-21T00:00:00.000Z', fileName: 'device.fit', source: 'fit', sport: 'running', summary: first.summary }])
    expect(await db.getAll(STORES.athletes)).toEqual([])
    const again = await prepareFitImport(db, bytes, 'vault-a')
    expect(again.summary).toMatchObject({ skip: 1, createLocal: 0 })
  })

  it('a different copy of a stored session is merged by the usual rules', async () => {
    const first = await prepareFitImport(db, activityFit(), 'vault-a')
    await commitFitImport(db, first)
    const changed = await prepareFitImport(db, activityFit({ heartRate: () => 100 }), 'vault-a')
    expect(changed.summary.createLocal).toBe(0)
    expect(changed.summary.skip).toBe(0)
    await commitFitImport(db, changed)
    expect(await getEntries(db, 'vault-a')).toHaveLength(1)
  })

  it('on the desktop the sessions and the log go in one db_tx, and a refused one is the only write sent', async () => {
    const prep = await prepareFitImport(db, activityFit(), 'vault-a')
    const calls: Array<[string, any]> = []
    ;(globalThis as any).__VT_INVOKE__ = (cmd: string, args: any) => {
      calls.push([cmd, args])
      if (cmd === 'db_tx') return Promise.reject({ code: 'store/io', message: 'disk full' })
      return Promise.resolve(cmd === 'db_get_all' ? [{ id: 4 }] : null)
    }
    try {
      await expect(commitFitImport(openSqlite(), prep)).rejects.toMatchObject({ message: 'disk full' })
    } finally {
      delete (globalThis as any).__VT_INVOKE__
    }
    expect(calls.map(([c, a]) => `${c}:${a.store}`)).toEqual(['db_get_all:imports', 'db_tx:entries'])
    expect(calls[1][1].ops.map((o: any) => `${o.store}:${o.op}`)).toEqual(['entries:put', 'imports:put'])
    expect(calls[1][1].ops[1].doc).toMatchObject({ id: 5, source: 'fit', sport: 'running' })
  })

  it('a watch run and an indoor ride of one athlete: the run sets the records, the VO2max and the threshold; the faster ride none', async () => {
    const run = activityFit({ records: 1500, start: '2025-03-20T07:00:00Z' })
    const ride = activityFit({ records: 2000, sport: 2, gps: false, mps: 10, serial: 5, start: '2025-03-21T07:00:00Z' })
    for (const file of [run, ride]) await commitFitImport(db, await prepareFitImport(db, file, 'vault-a'))
    const entries = await getEntries(db, 'vault-a')
    expect(entries.map((e) => [e.payload.sport, e.payload.mode]).sort()).toEqual([['bike', 'treadmill'], ['running', 'live']])
    const best = bestEfforts(entries)
    // 1000 m at 3 m/s: the first stretch covering it spans 334 one-second samples.
    expect(best[1000]).toEqual({ distanceM: 1000, timeSec: 334, paceSecPerKm: 334, day: '2025-03-20' })
    expect(best[1609]).toMatchObject({ timeSec: 537, day: '2025-03-20' })
    expect(best[5000]).toBeNull()
    expect(vo2maxTrend(entries)).toEqual([{ day: '2025-03-20', vo2max: Math.round(danielsGilbertVo2max(4500, 1500)! * 10) / 10 }])
    expect(estimateAnchors(entries)).toMatchObject({ thresholdPaceSec: 333, lthr: expect.any(Number) })
  })

  it('a refused file writes nothing and shows its text', async () => {
    for (const [bytes, key] of [
      [new Uint8Array(5), 'cardioImport.errInvalid'],
      [new FitEncoder().build(), 'cardioImport.errEmpty'],
      [new FitEncoder().define(0, 20, RECORD_FIELDS).compressed(0).build(), 'cardioImport.errUnsupported'],
    ] as const) {
      const e = await prepareFitImport(db, bytes, 'vault-a').catch((x) => x)
      expect(fitErrorKey(e)).toBe(key)
    }
    expect(fitErrorKey(new Error('other'))).toBe('cardioImport.errInvalid')
    expect(await db.getAll(STORES.entries)).toEqual([])
  })
})

