// @vitest-environment node
// Importing a vault into the store: normalisation of raw entries, the
// reconciliation and its tie-break, the commit's one batch of writes (on
// IndexedDB and on the desktop adapter), and a failing write that leaves
// nothing behind.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { STORES, getAthlete, getEntries, getEntry, getSection, openDb, resetDbHandle, type StoreHandle, type TrainingEntry } from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'
import { canonicalJson, sha256Hex } from '../../src/imports/hash'
import { normalizeEntry, reconcile, toIsoStamp } from '../../src/imports/reconcile'
import { normalizeVaultEntries } from '../../src/vault/payload'
import { commitVaultImport, prepareVaultImport } from '../../src/imports/vault'
import { exportAthleteVault } from '../../src/vault/exportVault'
import { readVaultBackup, vaultErrors } from '../../src/vault/parse'
import { FIXTURE_ATHLETES, FIXTURE_NOW, deepHrvVaultBytes, fixtureInner, fixtureVaultBytes } from '../fixtures/vaultFixture'
import { dumpStore, refuseWrite } from './refusingStore'

let db: StoreHandle
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  db = await openDb()
})
afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  resetDbHandle()
})

const entry = (over: Partial<TrainingEntry> & { payload?: Record<string, unknown> }): TrainingEntry => ({
  kind: 'cardio', id: 'x', storageKey: 'cardio-session-x', startedAt: null, endedAt: null, updatedAt: null, deletedAt: null,
  hash: 'sha256:' + (over.payload ? canonicalJson(over.payload) : '{}'), payload: {}, ...over,
})

describe('normalisation', () => {
  it.each([
    ['cardio', 'cardio-session-42', {}, '42'],
    ['cardio', 'run-42', {}, 'run-42'],
    ['strength', 'diary-7', { id: 'own' }, 'own'],
    ['strength', 'diary-7', { id: '' }, '7'],
  ])('%s %s %j gets id %s', async (kind, key, payload, id) => {
    expect((await normalizeEntry(kind, key, payload))!.id).toBe(id)
  })

  it('drops unusable payloads and empty ids', async () => {
    expect(await normalizeEntry('cardio', 'cardio-session-', {})).toBeNull()
    expect(await normalizeEntry('cardio', 'k', [])).toBeNull()
    expect(await normalizeEntry('cardio', 'k', null)).toBeNull()
  })

  it.each([
    [1735718400000, '2025-01-01T08:00:00.000Z'],
    ['yesterday', 'yesterday'],
    ['', null],
    [8.64e15 + 1, null],
    [NaN, null],
    [{}, null],
  ])('toIsoStamp(%j) = %j', (v, out) => {
    expect(toIsoStamp(v)).toBe(out)
  })

  it('derives the stamps and the hash from the payload; a payload with only startedAt gets it as updatedAt', async () => {
    const p = { startedAt: 1735718400000, distanceM: 5000 }
    const e = (await normalizeEntry('cardio', 'cardio-session-a', p))!
    expect(e).toEqual({
      kind: 'cardio', id: 'a', storageKey: 'cardio-session-a', startedAt: '2025-01-01T08:00:00.000Z', endedAt: null,
      updatedAt: '2025-01-01T08:00:00.000Z', deletedAt: null, hash: 'sha256:' + (await sha256Hex(canonicalJson(p))), payload: p,
    })
    const e2 = (await normalizeEntry('cardio', 'k', { id: 'a', endedAt: 'E', startedAt: 'S', deletedAt: 'D' }))!
    expect([e2.updatedAt, e2.deletedAt]).toEqual(['E', 'D'])
  })

  it('a vault: kinds, storage keys, non-objects skipped, own stamps ignored, sorted', async () => {
    const list = await normalizeVaultEntries({
      entries: [
        { kind: 'strength', id: 's1', payload: { startedAt: '2025-02-01' } },
        { kind: 'Strength', storageKey: 'cardio-session-c9', payload: { startedAt: '2025-01-01' } },
        { kind: 'cardio', payload: {} },
        'nope',
        { kind: 'cardio', id: 'z', hash: 'sha256:forged', updatedAt: 'forged', payload: {} },
      ],
    })
    expect(list.map((e) => [e.kind, e.id, e.storageKey])).toEqual([
      ['cardio', 'z', 'cardio-session-z'], ['cardio', 'c9', 'cardio-session-c9'], ['strength', 's1', 'diary-s1'],
    ])
    expect(list[0].updatedAt).toBeNull()
    expect(list[0].hash).toBe('sha256:' + (await sha256Hex('{}')))
    expect(await normalizeVaultEntries({ entries: {} })).toEqual([])
  })
})

describe('reconcile', () => {
  const L = 'local'
  it.each([
    ['same hash', { hash: 'h', payload: { a: 1 } }, { hash: 'h', payload: { a: 1 } }, 'skip', undefined, L],
    ['remote newer', { updatedAt: '2025-01-01', hash: '1' }, { updatedAt: '2025-01-02', hash: '2' }, 'updateLocal', 'remote-newer-updatedAt', 'remote'],
    ['local newer', { updatedAt: '2025-01-03', hash: '1' }, { updatedAt: '2025-01-02', hash: '2' }, 'updateRemote', 'local-newer-updatedAt', L],
    ['only local stamp', { updatedAt: 'a', hash: '1' }, { hash: '2' }, 'updateRemote', 'local-has-updatedAt', L],
    ['only remote stamp', { hash: '1' }, { updatedAt: 'a', hash: '2' }, 'updateLocal', 'remote-has-updatedAt', 'remote'],
    ['legacy ended', { endedAt: '2025-01-05', hash: '1' }, { startedAt: '2025-01-04', hash: '2' }, 'updateRemote', 'local-newer-legacy', L],
    ['legacy remote', { startedAt: '2025-01-01', hash: '1' }, { endedAt: '2025-01-04', hash: '2' }, 'updateLocal', 'remote-newer-legacy', 'remote'],
    ['ISO forms compare as text', { updatedAt: '2025-01-01T10:00:00Z', hash: '1' }, { updatedAt: '2025-01-01T10:00:00.000Z', hash: '2' }, 'updateRemote', 'local-newer-updatedAt', L],
  ])('%s', (_n, l, r, action, reason, kept) => {
    const local = entry({ ...l, payload: (l as any).payload ?? { side: 'l' } })
    const remote = entry({ ...r, payload: (r as any).payload ?? { side: 'r' } })
    const out = reconcile([local], [remote])
    expect(out.decisions).toEqual([{ id: 'x', action, ...(reason ? { reason } : {}) }])
    expect(out.merged[0]).toBe(kept === L ? local : remote)
    expect(out.summary[action as 'skip']).toBe(1)
  })

  it.each([
    ['equal updatedAt, remote longer', { updatedAt: 't', hash: '1', payload: { a: 1 } }, { updatedAt: 't', hash: '2', payload: { a: 10 } }, 'remote'],
    ['equal updatedAt, local longer', { updatedAt: 't', hash: '1', payload: { a: 100 } }, { updatedAt: 't', hash: '2', payload: { a: 10 } }, 'local'],
    ['equal length keeps local', { updatedAt: 't', hash: '1', payload: { a: 1 } }, { updatedAt: 't', hash: '2', payload: { a: 2 } }, 'local'],
    ['no stamps at all', { hash: '1', payload: { a: 1 } }, { hash: '2', payload: { bb: 1 } }, 'remote'],
  ])('conflict: %s', (_n, l, r, side) => {
    const local = entry(l)
    const remote = entry(r)
    const out = reconcile([local], [remote])
    expect(out.decisions).toEqual([{ id: 'x', action: 'conflict', winnerSide: side }])
    expect(out.merged[0]).toBe(side === 'local' ? local : remote)
  })

  it('keeps local-only entries, adds remote-only ones after, a repeated identity keeps the later element in the first place', () => {
    const a = entry({ id: 'a', hash: 'a' })
    const b = entry({ id: 'b', hash: 'b' })
    const sameIdStrength = entry({ kind: 'strength', id: 'a', hash: 's' })
    const c1 = entry({ id: 'c', hash: 'c1' })
    const c2 = entry({ id: 'c', hash: 'c2' })
    const out = reconcile([a, b], [c1, sameIdStrength, b, c2])
    expect(out.decisions.map((d) => [d.id, d.action])).toEqual([['a', 'createRemote'], ['b', 'skip'], ['c', 'createLocal'], ['a', 'createLocal']])
    expect(out.merged).toEqual([a, b, c2, sameIdStrength])
    expect(out.summary).toEqual({ skip: 1, createLocal: 2, createRemote: 1, updateLocal: 0, updateRemote: 0, conflict: 0 })
  })
})

describe('prepare and commit', () => {
  const [ada, bruno] = FIXTURE_ATHLETES
  const at = () => FIXTURE_NOW

  it('the fixture imports as new athletes; a second import of the same file is all skip', async () => {
    for (const a of FIXTURE_ATHLETES) {
      const bytes = await fixtureVaultBytes(a.vaultId)
      const first = await prepareVaultImport(db, bytes)
      expect(first.isNewAthlete).toBe(true)
      expect(first.summary).toEqual({ skip: 0, createLocal: 10, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 })
      const done = await commitVaultImport(db, { ...first, displayName: a.displayName, fileName: 'f.vtbackup' }, { now: at })
      expect(done.written).toBe(10)
      expect(done.sections).toEqual(['gamificationState', 'trainingProfile', 'activePlanStrength', 'activePlanCardio', 'weightLog', 'hrv', 'settings', 'workouts', 'cardioProgramsCustom', 'circumferencesLog', 'recoveryTestLog'])
      expect(done.athlete).toMatchObject({ vaultId: a.vaultId, displayName: a.displayName, lastImportAt: null })

      const again = await prepareVaultImport(db, bytes)
      expect(again.isNewAthlete).toBe(false)
      expect(again.summary).toEqual({ skip: 10, createLocal: 0, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 })
      const second = await commitVaultImport(db, { ...again, fileName: 'f.vtbackup' }, { now: at })
      expect(second.athlete.lastImportAt).toBe(FIXTURE_NOW.toISOString())
      expect(second.athlete.displayName).toBe(a.displayName)
    }
    const logs = await db.getAll(STORES.imports)
    expect(logs).toHaveLength(6)
    expect(logs[0]).toEqual({ id: 1, vaultId: ada.vaultId, importedAt: FIXTURE_NOW.toISOString(), fileName: 'f.vtbackup', encrypted: false, summary: { skip: 0, createLocal: 10, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 } })
    expect(await getSection(db, bruno.vaultId, 'hrv')).toEqual(fixtureInner(bruno.vaultId).hrv)
    const entries = await getEntries(db, bruno.vaultId)
    expect(entries.map((e) => e.id)).toEqual([...entries.map((e) => e.id)].sort())
    expect((await getEntry(db, bruno.vaultId, 'strength', 'bruno-0002-s1'))!.payload).toEqual(
      (fixtureInner(bruno.vaultId).entries as any[]).find((e) => e.id === 'bruno-0002-s1').payload,
    )
  })

  it('an export of the imported athlete re-reads to the stored entries and sections, and imports back as skip', async () => {
    await commitVaultImport(db, { ...(await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId, { passphrase: 'pw' }), { passphrase: 'pw' })), fileName: '' })
    const { blob, fileName } = await exportAthleteVault(db, ada.vaultId, { passphrase: 'new' })
    expect(fileName).toBe('ventora-training-vault.vtbackup')
    expect(blob.type).toBe('application/octet-stream')
    const bytes = new Uint8Array(await blob.arrayBuffer())
    const { envelope, inner } = await readVaultBackup(bytes, { passphrase: 'new' })
    expect(envelope).toMatchObject({ appVersion: 'vt-studio', vaultId: ada.vaultId, encrypted: true })
    const stored = await getEntries(db, ada.vaultId)
    expect((inner.entries as TrainingEntry[]).map((e) => e.id).sort()).toEqual(stored.map((e) => e.id).sort())
    expect(inner.hrv).toEqual(fixtureInner(ada.vaultId).hrv)
    const again = await prepareVaultImport(db, bytes, { passphrase: 'new' })
    expect(again.summary.skip).toBe(10)
  })

  it('a changed file: newer copies update, stored-only entries stay, null sections and reports leave the store alone', async () => {
    await commitVaultImport(db, { ...(await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId))), fileName: 'a' })
    const inner = fixtureInner(ada.vaultId)
    const list = inner.entries as any[]
    list[0].payload = { ...list[0].payload, distanceM: 1, updatedAt: '2099-01-01T00:00:00.000Z' }
    list.splice(1, 1)
    inner.hrv = null
    inner.reports = [{ id: 'r' }]
    inner.extraSection = { kept: true }
    const prep = await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId, { inner }))
    expect(prep.summary).toEqual({ skip: 8, createLocal: 0, createRemote: 1, updateLocal: 1, updateRemote: 0, conflict: 0 })
    const done = await commitVaultImport(db, { ...prep, fileName: 'b' })
    expect(done.written).toBe(10)
    expect(done.sections).not.toContain('hrv')
    expect(done.sections).toContain('extraSection')
    expect(await getSection(db, ada.vaultId, 'hrv')).toEqual(fixtureInner(ada.vaultId).hrv)
    expect(await getSection(db, ada.vaultId, 'reports')).toBeUndefined()
    expect((await getEntry(db, ada.vaultId, list[0].kind, list[0].id))!.payload.distanceM).toBe(1)
  })

  it('a target athlete overrides the file; a file vaultId with "::" or none is refused without a target', async () => {
    const bytes = await fixtureVaultBytes('evil::x')
    expect((await prepareVaultImport(db, bytes, { targetVaultId: 'athlete-1' })).vaultId).toBe('athlete-1')
    const err = await prepareVaultImport(db, bytes).catch((e) => e)
    expect(err.code).toBe(vaultErrors.badSchema)
    const inner = fixtureInner(ada.vaultId)
    const noId = new TextEncoder().encode(JSON.stringify({ format: 'ventora.trainingVault', schemaVersion: 1, encrypted: false, payload: inner }))
    expect((await prepareVaultImport(db, noId).catch((e) => e)).code).toBe(vaultErrors.badSchema)
    expect(await db.getAll(STORES.athletes)).toEqual([])
  })

  it('an import into an athlete without a record treats every entry as new', async () => {
    await db.put(STORES.entries, { key: `${ada.vaultId}::cardio::ada-0001-c0`, vaultId: ada.vaultId, startedAt: '', entry: entry({ id: 'ada-0001-c0' }) })
    const prep = await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId))
    expect(prep.summary.createLocal).toBe(10)
  })

  // 23 writes: the athlete, 10 sessions, 11 sections, the import log.
  it.each([1, 2, 11, 12, 22, 23])('a store that refuses write %i of the commit keeps nothing of it', async (k) => {
    await commitVaultImport(db, { ...(await prepareVaultImport(db, await fixtureVaultBytes(bruno.vaultId))), fileName: 'b' })
    const prep = await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId))
    const before = await dumpStore(db)
    const refusal = refuseWrite(db, k)
    await expect(commitVaultImport(db, { ...prep, displayName: 'Ada' })).rejects.toThrow()
    refusal.undo()
    expect(refusal.count()).toBe(23)
    expect(await dumpStore(db)).toEqual(before)
    // The refused commit was one batch of 23 writes; on a store that takes it, all land, the log numbered after the stored one.
    const done = await commitVaultImport(db, { ...prep, displayName: 'Ada' })
    expect(done.importId).toBe(2)
    expect(await getEntries(db, ada.vaultId)).toHaveLength(10)
  })

  it('a section nested 200,000 deep previews, then is refused with nothing written', async () => {
    const bytes = await deepHrvVaultBytes(ada.vaultId, 200_000)
    const prep = await prepareVaultImport(db, bytes)
    expect(prep.summary.createLocal).toBe(10)
    const before = await dumpStore(db)
    await expect(commitVaultImport(db, { ...prep, displayName: 'Ada' })).rejects.toBeDefined()
    expect(await dumpStore(db)).toEqual(before)
  })

  it('on the desktop the commit reads the athlete and the import logs, then sends one db_tx of every write', async () => {
    const calls: Array<[string, any]> = []
    let refuse = false
    ;(globalThis as any).__VT_INVOKE__ = (cmd: string, args: any) => {
      calls.push([cmd, args])
      if (cmd === 'db_tx' && refuse) return Promise.reject({ code: 'store/io', message: 'disk full' })
      if (cmd === 'db_get_all' && args.store === STORES.imports) return Promise.resolve([{ id: 3 }, { id: 6 }])
      return Promise.resolve(cmd === 'db_get_all_from_index' ? [] : null)
    }
    const desk = openSqlite()
    const prep = await prepareVaultImport(desk, await fixtureVaultBytes(ada.vaultId))
    calls.length = 0
    const out = await commitVaultImport(desk, { ...prep, fileName: 'sync' }, { now: at })
    expect(out.importId).toBe(7)
    const names = calls.map(([c, a]) => `${c}:${a.store}`)
    expect(names).toEqual(['db_get:athletes', 'db_get_all:imports', 'db_tx:athletes'])
    const tx = calls[2][1]
    expect(tx.ops.map((o: any) => o.store)).toEqual(['athletes', ...Array(10).fill('entries'), ...Array(11).fill('sections'), 'imports'])
    expect(tx.ops[1]).toEqual({ store: 'entries', op: 'put', doc: { key: `${ada.vaultId}::${prep.merged[0].kind}::${prep.merged[0].id}`, vaultId: ada.vaultId, startedAt: prep.merged[0].startedAt, entry: prep.merged[0] } })
    expect(tx.ops[22]).toEqual({ store: 'imports', op: 'put', doc: { id: 7, vaultId: ada.vaultId, importedAt: FIXTURE_NOW.toISOString(), fileName: 'sync', encrypted: false, summary: prep.summary } })
    // A refused db_tx is the only write the commit sent.
    refuse = true
    calls.length = 0
    await expect(commitVaultImport(desk, { ...prep, fileName: 'sync' }, { now: at })).rejects.toMatchObject({ message: 'disk full' })
    expect(calls.map(([c]) => c).filter((c) => !c.startsWith('db_get'))).toEqual(['db_tx'])
  })
})
