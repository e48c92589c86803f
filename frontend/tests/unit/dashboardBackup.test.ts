// @vitest-environment node
// The full dashboard backup on IndexedDB: export and restore give the same
// data, the studio database travels only on the desktop, the reader's codes,
// the whole-payload check before any write, and a restore that fails midway
// (nothing of it kept).
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { STORES, openDb, resetDbHandle, setMeta, type StoreHandle } from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'
import { gzipText } from '../../src/vault/crypto'
import {
  DASHBOARD_FORMAT, DashboardRestoreError, dashboardFileName, exportDashboard, peekBackup, readDashboardBackup, restoreDashboard,
} from '../../src/imports/dashboardBackup'
import { sha256Hex } from '../../src/imports/hash'
import { commitVaultImport, prepareVaultImport } from '../../src/imports/vault'
import { FIXTURE_ATHLETES, fixtureVaultBytes, seededBytes } from '../fixtures/vaultFixture'
import { refuseWrite } from './refusingStore'

let db: StoreHandle
const NOW = () => new Date('2025-04-01T22:30:00.000Z')
const crmDoc = { version: 3, tables: { members: [{ id: 1 }, { id: 2 }], plans: [] }, extra: 'kept' }
let crmCalls: Array<[string, unknown]> = []

function desktop(importFails = false) {
  ;(globalThis as any).__VT_FORCE_SQLITE__ = true
  ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: any) => {
    if (cmd !== 'crm') throw new Error('unexpected ' + cmd)
    crmCalls.push([args.cmd, args.args])
    if (args.cmd === 'crm_export') return crmDoc
    if (args.cmd === 'crm_import') {
      if (importFails) throw { code: 'crm/import-invalid', message: 'bad' }
      return null
    }
    throw new Error('unexpected ' + args.cmd)
  }
}

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  db = await openDb()
  crmCalls = []
  for (const a of FIXTURE_ATHLETES.slice(0, 2)) {
    const prep = await prepareVaultImport(db, await fixtureVaultBytes(a.vaultId))
    await commitVaultImport(db, { ...prep, displayName: a.displayName, fileName: 'x.vtbackup' })
  }
  await setMeta(db, 'theme', 'light')
})
afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  resetDbHandle()
})

async function everything(h: StoreHandle) {
  const out: Record<string, unknown[]> = {}
  for (const s of Object.values(STORES)) out[s] = await h.getAll(s)
  return out
}
const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer())
async function plainFile(payload: Record<string, unknown>, over: Record<string, unknown> = {}) {
  const env = { format: DASHBOARD_FORMAT, schemaVersion: 2, appVersion: '', exportedAt: '2025-04-01T00:00:00.000Z', encrypted: false, payload, checksum: `sha256:${await sha256Hex(JSON.stringify(payload))}`, ...over }
  return bytesOf(await gzipText(JSON.stringify(env)))
}

describe('export and restore', () => {
  it('restores the same data after the athletes were deleted, plain and encrypted', async () => {
    const before = await everything(db)
    for (const passphrase of [undefined, 'segreto']) {
      const { blob, fileName } = await exportDashboard(db, { passphrase, appVersion: '1.0.1', now: NOW, randomBytes: seededBytes(9) })
      expect(fileName).toBe('ventora-dashboard-2025-04-01.vtbackup')
      for (const a of FIXTURE_ATHLETES) await db.delete(STORES.athletes, a.vaultId)
      await db.put(STORES.meta, { key: 'stray', value: 1 })
      const out = await restoreDashboard(db, await bytesOf(blob), { passphrase })
      expect(out).toMatchObject({ crmMembers: null, exportedAt: '2025-04-01T22:30:00.000Z', athleteCount: 2 })
      expect(out.counts.entries).toBe(20)
      expect(await everything(db)).toEqual(before)
    }
  })

  it('names the file after the UTC date', () => {
    expect(dashboardFileName('2025-03-31T22:30:00.000Z')).toBe('ventora-dashboard-2025-03-31.vtbackup')
  })

  it('on the desktop carries the studio database, and a browser backup leaves it untouched', async () => {
    const browserFile = await bytesOf((await exportDashboard(db, { now: NOW })).blob)
    desktop()
    const { blob } = await exportDashboard(db, { now: NOW })
    const plan = await readDashboardBackup(await bytesOf(blob))
    expect(plan.crm).toEqual(crmDoc)
    expect(plan.crmMembers).toBe(2)
    expect((await restoreDashboard(db, await bytesOf(blob))).crmMembers).toBe(2)
    // The restore takes a copy of the studio database before importing the backup's.
    expect(crmCalls).toEqual([['crm_export', {}], ['crm_export', {}], ['crm_import', { data: crmDoc }]])
    crmCalls = []
    expect((await restoreDashboard(db, browserFile)).crmMembers).toBeNull()
    expect(crmCalls).toEqual([])
  })

  it('ignores the studio part in the browser', async () => {
    const file = await plainFile({ stores: {}, crm: crmDoc })
    const out = await restoreDashboard(db, file)
    expect(out.crmMembers).toBeNull()
    expect(await db.getAll(STORES.athletes)).toEqual([])
  })

  it('empties a collection the backup lacks, replaces same keys, keeps import ids, drops null records', async () => {
    const imports = await db.getAll(STORES.imports)
    const file = await plainFile({
      stores: { athletes: [{ vaultId: 'vault-z', displayName: 'Zed' }, null], meta: [{ key: 'theme', value: 'dark' }], imports: [{ ...imports[1], id: 41 }] },
    })
    const out = await restoreDashboard(db, file)
    expect(out.counts).toMatchObject({ athletes: 1, entries: 0, meta: 1, imports: 1, analyses: 0 })
    expect(await db.getAll(STORES.athletes)).toEqual([{ vaultId: 'vault-z', displayName: 'Zed' }])
    expect(await db.getAll(STORES.entries)).toEqual([])
    expect(await db.getAll(STORES.meta)).toEqual([{ key: 'theme', value: 'dark' }])
    expect((await db.getAll(STORES.imports)).map((r: any) => r.id)).toEqual([41])
  })
})

describe('reading', () => {
  it.each<[string, () => Promise<Uint8Array>, string, unknown?]>([
    ['bytes that are not JSON', async () => new TextEncoder().encode('nope'), 'vault/malformed'],
    ['a vault', async () => fixtureVaultBytes(FIXTURE_ATHLETES[0].vaultId), 'vault/bad-schema'],
    ['version 3', () => plainFile({ stores: {} }, { schemaVersion: 3 }), 'vault/unsupported-version'],
    ['an edited payload', () => plainFile({ stores: {} }, { checksum: 'sha256:' + '0'.repeat(64) }), 'vault/bad-checksum'],
    ['a payload that is not an object', () => plainFile({}, { payload: [] }), 'vault/malformed'],
    ['an encrypted file without passphrase', () => plainFile({}, { encrypted: true, payload: 'AAAA' }), 'vault/bad-passphrase'],
    ['a record without its key', () => plainFile({ stores: { meta: [{ value: 1 }] } }), 'vault/malformed'],
    ['a record that is not an object', () => plainFile({ stores: { athletes: ['Ada'] } }), 'vault/malformed'],
    ['a key that is an object', () => plainFile({ stores: { entries: [{ key: { a: 1 } }] } }), 'vault/malformed'],
  ])('refuses %s with %s and changes nothing', async (_n, make, code) => {
    const before = await everything(db)
    await expect(restoreDashboard(db, await make(), { passphrase: '' })).rejects.toMatchObject({ code })
    expect(await everything(db)).toEqual(before)
  })

  it('refuses a CRM document without tables on the desktop, before any write', async () => {
    desktop()
    const file = await plainFile({ stores: {}, crm: { version: 1 } })
    const before = await everything(db)
    await expect(restoreDashboard(db, file)).rejects.toMatchObject({ code: 'vault/malformed' })
    expect(crmCalls).toEqual([])
    expect(await everything(db)).toEqual(before)
  })

  it('reads version 1 like 2, and a file without checksum', async () => {
    const plan = await readDashboardBackup(await plainFile({ stores: { meta: [{ key: 'a', value: 1 }] }, manifest: { exportedAt: 'm' } }, { schemaVersion: 1, checksum: undefined, exportedAt: undefined }))
    expect(plan.counts.meta).toBe(1)
    expect(plan.exportedAt).toBe('m')
  })

  it('decrypts a crypto block naming another algorithm as AES-GCM, and tells a wrong passphrase', async () => {
    const { blob } = await exportDashboard(db, { passphrase: 'pw', now: NOW })
    const env = JSON.parse(new TextDecoder().decode(new Uint8Array(await new Response(blob.stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer())))
    env.crypto.algorithm = 'ChaCha'
    env.crypto.kdf = 'scrypt'
    const file = new TextEncoder().encode(JSON.stringify(env))
    expect((await readDashboardBackup(file, { passphrase: 'pw' })).athleteCount).toBe(2)
    await expect(readDashboardBackup(file, { passphrase: 'wrong' })).rejects.toMatchObject({ code: 'vault/bad-passphrase' })
  })

  it('peeks at any backup, and at nothing else', async () => {
    expect(await peekBackup(await fixtureVaultBytes(FIXTURE_ATHLETES[0].vaultId))).toMatchObject({ format: 'ventora.trainingVault', encrypted: false })
    expect(await peekBackup(await plainFile({}, { encrypted: true }))).toMatchObject({ format: DASHBOARD_FORMAT, encrypted: true, schemaVersion: 2 })
    expect(await peekBackup(new Uint8Array([1, 2, 3]))).toBeNull()
    expect(await peekBackup(new TextEncoder().encode('{"format":3}'))).toBeNull()
  })
})

describe('a restore that fails', () => {
  it('fails before writing when the CRM import fails', async () => {
    desktop(true)
    const { blob } = await exportDashboard(db, { now: NOW })
    const before = await everything(db)
    const e = await restoreDashboard(db, await bytesOf(blob)).catch((x) => x)
    expect(e).not.toBeInstanceOf(DashboardRestoreError)
    expect(e.code).toBe('crm/import-invalid')
    expect(await everything(db)).toEqual(before)
  })

  // The backup below writes 23 records and deletes the 46 stored ones it lacks, in one batch.
  it.each([1, 35, 69])('a store that refuses write %i of the restore keeps every collection as it was', async (k) => {
    const file = await plainFile({ stores: { athletes: [{ vaultId: 'vault-z' }], meta: [{ key: 'theme', value: 'dark' }], entries: Array.from({ length: 21 }, (_, i) => ({ key: `vault-z::cardio::${i}`, vaultId: 'vault-z', startedAt: '', entry: {} })) } })
    const before = await everything(db)
    const refusal = refuseWrite(db, k)
    const e = await restoreDashboard(db, file).catch((x) => x)
    refusal.undo()
    expect(e).toBeInstanceOf(Error)
    expect(e).not.toBeInstanceOf(DashboardRestoreError)
    expect(refusal.count()).toBe(69)
    expect(await everything(db)).toEqual(before)
  })

  it('on the desktop adapter the restore is one db_tx; a refused one is the only store write, and the studio copy goes back', async () => {
    const file = await plainFile({ stores: { athletes: [{ vaultId: 'vault-z' }], meta: [{ key: 'theme', value: 'dark' }] }, crm: crmDoc })
    const copy = { version: 3, tables: { members: [] } }
    const calls: string[] = []
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: any) => {
      if (cmd === 'crm') {
        calls.push(args.cmd)
        return args.cmd === 'crm_export' ? copy : null
      }
      calls.push(`${cmd}:${args.store}`)
      if (cmd === 'db_get_all') return args.store === STORES.athletes ? [{ vaultId: 'vault-old' }] : []
      if (cmd === 'db_tx') {
        expect(args.ops).toEqual([
          { store: 'athletes', op: 'delete', key: 'vault-old' }, { store: 'athletes', op: 'put', doc: { vaultId: 'vault-z' } },
          { store: 'meta', op: 'put', doc: { key: 'theme', value: 'dark' } },
        ])
        throw { code: 'store/io', message: 'disk full' }
      }
      throw new Error('unexpected ' + cmd)
    }
    const e = await restoreDashboard(openSqlite(), file).catch((x) => x)
    expect(e).toMatchObject({ message: 'disk full' })
    expect(calls.filter((c) => !c.startsWith('db_get_all'))).toEqual(['crm_export', 'crm_import', 'db_tx:athletes', 'crm_import'])
  })

  it('on the desktop a refused batch puts the studio database back as it was', async () => {
    desktop()
    const file = await plainFile({ stores: { athletes: [{ vaultId: 'vault-z' }] }, crm: crmDoc })
    const before = await everything(db)
    const now = { version: 3, tables: { members: [{ id: 9 }] } }
    const real = (globalThis as any).__VT_INVOKE__
    ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: any) => {
      if (cmd === 'crm' && args.cmd === 'crm_export') { crmCalls.push([args.cmd, args.args]); return now }
      return real(cmd, args)
    }
    const refusal = refuseWrite(db, 1)
    const e = await restoreDashboard(db, file).catch((x) => x)
    refusal.undo()
    expect(e).not.toBeInstanceOf(DashboardRestoreError)
    expect(crmCalls).toEqual([['crm_export', {}], ['crm_import', { data: crmDoc }], ['crm_import', { data: now }]])
    expect(await everything(db)).toEqual(before)
  })
})
