import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  STORES, athleteColor, athleteHash, deleteAthlete, getDb, getMeta, isDesktop, newAthleteRecord, openDb, resetDbHandle,
  setMeta, updateAthlete, upsertAthlete, type StoreHandle,
} from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'

afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  delete (window as any).__VT_SHELL__
  resetDbHandle()
})

describe('isDesktop', () => {
  it.each([
    [undefined, false, false],
    [undefined, true, true],
    [false, true, false],
    [true, false, true],
    ['yes', false, false],
    [1, true, true],
  ])('force %s with shell %s gives %s', (force, shell, expected) => {
    if (force !== undefined) (globalThis as any).__VT_FORCE_SQLITE__ = force
    if (shell) (window as any).__VT_SHELL__ = { invoke: () => Promise.resolve(null) }
    expect(isDesktop()).toBe(expected)
  })
})

describe('athlete hash', () => {
  it.each([
    ['abc', 304891, '#fbbf24'],
    ['athlete-001', 184714940, '#f472b6'],
    ['', 7, '#ff6b35'],
    ['vault-7f3a9c21e4b8', 3527378989, '#4cc9f0'],
  ])('%s → %i %s', (id, seed, color) => {
    expect(athleteHash(id)).toBe(seed)
    expect(athleteColor(id)).toBe(color)
  })
  it('takes the first 12 units as the default name', () => {
    const r = newAthleteRecord('vault-7f3a9c21e4b8', {}, new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)))
    expect(r).toMatchObject({ displayName: 'vault-7f3a9c', avatarSeed: 3527378989, createdAt: '2026-01-02T03:04:05.006Z',
      lastImportAt: null, notes: '', archived: false, anchors: {} })
  })
})

// A recording stand-in for the desktop program's store commands.
function recordCommands(answer: (cmd: string, args: any) => unknown = () => null) {
  const calls: Array<[string, any]> = []
  ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: any) => {
    calls.push([cmd, structuredClone(args)])
    return answer(cmd, args)
  }
  return calls
}

describe('desktop adapter', () => {
  it.each([
    ['get', (db: StoreHandle) => db.get('athletes', 'a'), 'db_get', { store: 'athletes', key: 'a' }],
    ['getAll', (db: StoreHandle) => db.getAll('meta'), 'db_get_all', { store: 'meta' }],
    ['put', (db: StoreHandle) => db.put('meta', { key: 'k', value: 1 }), 'db_put', { store: 'meta', doc: { key: 'k', value: 1 } }],
    ['add', (db: StoreHandle) => db.add('imports', { vaultId: 'a' }), 'db_add', { store: 'imports', doc: { vaultId: 'a' } }],
    ['delete', (db: StoreHandle) => db.delete('entries', 'e1'), 'db_delete', { store: 'entries', key: 'e1' }],
    ['index single', (db: StoreHandle) => db.getAllFromIndex('entries', 'byVault', 'a'), 'db_get_all_from_index',
      { store: 'entries', index: 'byVault', query: ['a'] }],
    ['index compound', (db: StoreHandle) => db.getAllKeysFromIndex('setLogs', 'byVaultSession', ['a', 's']),
      'db_get_all_keys_from_index', { store: 'setLogs', index: 'byVaultSession', query: ['a', 's'] }],
  ])('%s sends one command', async (_n, call, cmd, args) => {
    const calls = recordCommands()
    await call(openSqlite())
    expect(calls).toEqual([[cmd, args]])
  })

  it('get turns null into undefined', async () => {
    recordCommands(() => null)
    await expect(openSqlite().get('athletes', 'x')).resolves.toBeUndefined()
  })

  it('buffers a transaction into one db_tx sent at the first read of done', async () => {
    const calls = recordCommands()
    const tx = openSqlite().transaction('entries', 'readwrite')
    await tx.store.put({ key: 'a' })
    await tx.store.delete('b')
    await tx.store.put({ key: 'c' })
    expect(calls).toEqual([])
    const done = tx.done
    expect(tx.done).toBe(done)
    await tx.store.put({ key: 'late' })
    await done
    await tx.done
    expect(calls).toEqual([['db_tx', { store: 'entries', ops: [
      { op: 'put', doc: { key: 'a' } }, { op: 'delete', key: 'b' }, { op: 'put', doc: { key: 'c' } },
    ] }]])
  })

  it('sends a batch over several collections as one db_tx, and nothing for an empty one', async () => {
    const calls = recordCommands()
    await openSqlite().batch([])
    await openSqlite().batch([
      { store: 'entries', op: 'put', doc: { key: 'a' } },
      { store: 'imports', op: 'put', doc: { vaultId: 'v' } },
      { store: 'entries', op: 'delete', key: 'b' },
    ])
    expect(calls).toEqual([['db_tx', { store: 'entries', ops: [
      { store: 'entries', op: 'put', doc: { key: 'a' } }, { store: 'imports', op: 'put', doc: { vaultId: 'v' } },
      { store: 'entries', op: 'delete', key: 'b' },
    ] }]])
  })

  it('sends nothing for an abandoned transaction and an empty list for an empty one', async () => {
    const calls = recordCommands()
    const abandoned = openSqlite().transaction('entries')
    await abandoned.store.put({ key: 'a' })
    const empty = openSqlite().transaction('sections')
    await expect(empty.done).resolves.toBeNull()
    expect(calls).toEqual([['db_tx', { store: 'sections', ops: [] }]])
  })

  it('reads index keys inside a transaction at once', async () => {
    const calls = recordCommands(() => ['k1'])
    const tx = openSqlite().transaction('entries')
    await expect(tx.store.index('byVault').getAllKeys('a')).resolves.toEqual(['k1'])
    expect(calls).toEqual([['db_get_all_keys_from_index', { store: 'entries', index: 'byVault', query: ['a'] }]])
  })

  it('lets a command error through unchanged', async () => {
    const err = { code: 'db/unavailable', message: 'database non disponibile' }
    ;(globalThis as any).__VT_INVOKE__ = () => Promise.reject(err)
    await expect(openSqlite().getAll('meta')).rejects.toBe(err)
  })

  it('openDb builds the adapter without sending a command', async () => {
    const calls = recordCommands()
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    const db = await openDb()
    expect(calls).toEqual([])
    await db.getAll('athletes')
    expect(calls[0][0]).toBe('db_get_all')
  })
})

describe('browser store', () => {
  let db: StoreHandle
  beforeEach(async () => {
    ;(globalThis as any).indexedDB = new IDBFactory()
    ;(globalThis as any).__VT_FORCE_SQLITE__ = false
    resetDbHandle()
    db = await getDb()
  })

  it('keeps one handle and round-trips meta', async () => {
    expect(await getDb()).toBe(db)
    expect(await getMeta(db, 'theme')).toBeUndefined()
    await setMeta(db, 'theme', 'light')
    expect(await getMeta(db, 'theme')).toBe('light')
    await expect(db.get('athletes', 'missing')).resolves.toBeUndefined()
  })

  it('writes a batch over several collections whole, or nothing of it', async () => {
    await db.put('entries', { key: 'old', vaultId: 'v' })
    await db.batch([
      { store: 'entries', op: 'put', doc: { key: 'e1', vaultId: 'v' } },
      { store: 'athletes', op: 'put', doc: { vaultId: 'v' } },
      { store: 'entries', op: 'delete', key: 'old' },
    ])
    expect(await db.getAllKeysFromIndex('entries', 'byVault', 'v')).toEqual(['e1'])
    await expect(db.batch([
      { store: 'entries', op: 'put', doc: { key: 'e2', vaultId: 'v' } },
      { store: 'athletes', op: 'delete', key: 'v' },
      { store: 'sections', op: 'put', doc: { nokey: 1 } },
    ])).rejects.toBeTruthy()
    expect(await db.getAllKeysFromIndex('entries', 'byVault', 'v')).toEqual(['e1'])
    expect(await db.get('athletes', 'v')).toEqual({ vaultId: 'v' })
  })

  it('answers index keys as numbers for imports and texts for entries', async () => {
    await db.put(STORES.entries, { key: 'a::1', vaultId: 'a', startedAt: '2026-01-01' })
    await db.add(STORES.imports, { vaultId: 'a' })
    expect(await db.getAllKeysFromIndex(STORES.entries, 'byVault', 'a')).toEqual(['a::1'])
    const keys = await db.getAllKeysFromIndex(STORES.imports, 'byVault', 'a')
    expect(typeof keys[0]).toBe('number')
  })

  it('upserts a new athlete with only name and colour from the patch', async () => {
    const first = await upsertAthlete(db, 'x', { displayName: 'Ann', lastImportAt: 't' })
    expect(first).toMatchObject({ displayName: 'Ann', lastImportAt: null })
    const second = await upsertAthlete(db, 'x', { displayName: 'Ann', lastImportAt: 't' })
    expect(second.lastImportAt).toBe('t')
    await expect(updateAthlete(db, 'nobody', {})).rejects.toThrow('athlete/not-found')
  })

  it('deletes an athlete with its records and nothing of its neighbours', async () => {
    await upsertAthlete(db, 'ab')
    await upsertAthlete(db, 'abc')
    await upsertAthlete(db, 'ab::x')
    await db.put(STORES.entries, { key: 'e1', vaultId: 'ab' })
    await db.put(STORES.entries, { key: 'e2', vaultId: 'abc' })
    await db.add(STORES.imports, { vaultId: 'ab' })
    await db.put(STORES.sections, { key: 'ab::profile', vaultId: 'ab' })
    await db.put(STORES.sections, { key: 'abc::profile', vaultId: 'abc' })
    await db.put(STORES.sections, { key: 'ab::x::profile', vaultId: 'ab::x' })
    await db.put(STORES.analyses, { key: 'ab::legacy' })
    await db.put(STORES.setLogs, { key: 's1', vaultId: 'ab', sessionId: 'q' })
    await db.put(STORES.exerciseMap, { key: 'ab::x::squat' , vaultId: 'ab::x' })
    await deleteAthlete(db, 'ab')
    expect((await db.getAll(STORES.athletes)).map((a: any) => a.vaultId)).toEqual(['ab::x', 'abc'])
    expect((await db.getAll(STORES.entries)).map((r: any) => r.key)).toEqual(['e2'])
    expect(await db.getAll(STORES.imports)).toEqual([])
    expect((await db.getAll(STORES.sections)).map((r: any) => r.key).sort()).toEqual(['ab::x::profile', 'abc::profile'])
    expect(await db.getAll(STORES.analyses)).toEqual([])
    expect(await db.getAll(STORES.setLogs)).toEqual([])
    expect((await db.getAll(STORES.exerciseMap)).length).toBe(1)
  })
})
