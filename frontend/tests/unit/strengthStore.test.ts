import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  STORES, getDb, loadAllSetLogs, loadExerciseOverrides, loadSessionSetLogs, resetDbHandle, saveExerciseGroup,
  saveSessionSetLogs, setLogKey, setLogKeyPart, type StoreHandle,
} from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'

afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  resetDbHandle()
})

/** The page's IndexedDB handle, with the calls made on it written down. */
async function browserDb() {
  ;(globalThis as any).indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  resetDbHandle()
  const real = await getDb()
  const calls: string[] = []
  const db = new Proxy(real, {
    get(target, prop, receiver) {
      const v = Reflect.get(target, prop, receiver)
      if (typeof v !== 'function') return v
      return (...args: unknown[]) => {
        calls.push(prop === 'transaction' ? `transaction ${args[0]} ${args[1] ?? 'readonly'}` : `${String(prop)} ${args[0]}`)
        return v.apply(target, args)
      }
    },
  }) as StoreHandle
  return { db, calls }
}

const row = (exerciseName: string, set: number, extra: Record<string, unknown> = {}) =>
  ({ blockName: 'Forza', exerciseName, round: 1, set, reps: 8, weightKg: 60, rpe: null, ...extra })

describe('set-log keys', () => {
  it.each([
    ['Panca piana', 'Panca piana'],
    ['Curl: manubri', 'Curl: manubri'],
    ['a::b', 'a%3A%3Ab'],
    ['50% 1RM', '50%25 1RM'],
    ['x%3A', 'x%253A'],
    ['fine:', 'fine%3A'],
    [':inizio', '%3Ainizio'],
    [3, '3'],
    [undefined, 'undefined'],
  ])('part %s → %s', (part, key) => {
    expect(setLogKeyPart(part)).toBe(key)
  })

  it('keeps ordinary keys as they were', () => {
    expect(setLogKey('v1', 's1', row('Squat', 2))).toBe('v1::s1::Forza::Squat::1::2')
  })

  it('never gives two different sets one key', () => {
    const tricky = [
      ['a::b', 'c'], ['a', 'b::c'], ['a:', ':b'], ['a', '::b'], ['a::', 'b'], ['a%3A%3Ab', 'c'], ['', '::'], [':', ':'], ['::', ''],
      // Joined raw, these two would both read "a:::b": a colon at either end of a part is encoded too.
      ['a:', 'b'], ['a', ':b'],
    ]
    const keys = tricky.map(([blockName, exerciseName]) => setLogKey('v', 's', { blockName, exerciseName, round: 1, set: 1 }))
    expect(new Set(keys).size).toBe(tricky.length)
  })
})

describe('set logs in the browser store', () => {
  let db: StoreHandle
  let calls: string[]
  beforeEach(async () => {
    ;({ db, calls } = await browserDb())
  })

  it('replaces only that session\'s rows, in one read-write transaction', async () => {
    expect(await saveSessionSetLogs(db, 'v1', 's1', [row('Squat', 1), row('Squat', 2)])).toBe(2)
    expect(await saveSessionSetLogs(db, 'v1', 's2', [row('Panca', 1)])).toBe(1)
    expect(await saveSessionSetLogs(db, 'v2', 's1', [row('Stacco', 1)])).toBe(1)
    calls.length = 0
    const stored = await saveSessionSetLogs(db, 'v1', 's1', [
      row('Squat', 1, { weightKg: 70, rpe: 8 }), { exerciseName: '' }, null, row('a::b', 1), { blockName: 'x' },
    ])
    expect(stored).toBe(2)
    expect(calls).toEqual(['transaction setLogs readwrite'])
    expect(await loadSessionSetLogs(db, 'v1', 's1')).toEqual([row('Squat', 1, { weightKg: 70, rpe: 8 }), row('a::b', 1)])
    expect(await loadSessionSetLogs(db, 'v1', 's2')).toEqual([row('Panca', 1)])
    expect(await loadSessionSetLogs(db, 'v2', 's1')).toEqual([row('Stacco', 1)])
    const keys = (await db.getAll<{ key: string }>(STORES.setLogs)).map((r) => r.key).sort()
    expect(keys).toEqual(['v1::s1::Forza::Squat::1::1', 'v1::s1::Forza::a%3A%3Ab::1::1', 'v1::s2::Forza::Panca::1::1', 'v2::s1::Forza::Stacco::1::1'])
    expect(await loadAllSetLogs(db, 'v1')).toEqual({
      s1: [row('Squat', 1, { weightKg: 70, rpe: 8 }), row('a::b', 1)],
      s2: [row('Panca', 1)],
    })
  })

  it('empties a session with an empty list or a value that is not one', async () => {
    await saveSessionSetLogs(db, 'v1', 's1', [row('Squat', 1)])
    expect(await saveSessionSetLogs(db, 'v1', 's1', 'nope')).toBe(0)
    expect(await loadSessionSetLogs(db, 'v1', 's1')).toEqual([])
  })
})

describe('set logs on the desktop', () => {
  it('sends the index read and then the deletes and puts as one db_tx', async () => {
    const calls: Array<[string, any]> = []
    ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: any) => {
      calls.push([cmd, structuredClone(args)])
      return cmd === 'db_get_all_keys_from_index' ? ['v1::s1::Forza::Old::1::1', 'v1::s1::Forza::Old::1::2'] : null
    }
    const n = await saveSessionSetLogs(openSqlite(), 'v1', 's1', [row('Squat', 1)])
    expect(n).toBe(1)
    expect(calls).toEqual([
      ['db_get_all_keys_from_index', { store: 'setLogs', index: 'byVaultSession', query: ['v1', 's1'] }],
      ['db_tx', { store: 'setLogs', ops: [
        { op: 'delete', key: 'v1::s1::Forza::Old::1::1' },
        { op: 'delete', key: 'v1::s1::Forza::Old::1::2' },
        { op: 'put', doc: { ...row('Squat', 1), key: 'v1::s1::Forza::Squat::1::1', vaultId: 'v1', sessionId: 's1' } },
      ] }],
    ])
  })

  it('loses nothing when the transaction fails', async () => {
    const err = { code: 'db/tx', message: 'transazione annullata' }
    ;(globalThis as any).__VT_INVOKE__ = async (cmd: string) => (cmd === 'db_tx' ? Promise.reject(err) : [])
    await expect(saveSessionSetLogs(openSqlite(), 'v1', 's1', [row('Squat', 1)])).rejects.toBe(err)
  })
})

describe('exercise groups', () => {
  let db: StoreHandle
  beforeEach(async () => {
    ;({ db } = await browserDb())
  })

  it('applies the shared choices, replaced by the athlete\'s own older ones', async () => {
    await db.put(STORES.exerciseMap, { key: 'v1::panca piana', vaultId: 'v1', exerciseName: 'Panca piana', group: 'spalle' })
    await db.put(STORES.exerciseMap, { key: 'v2::hip thrust', vaultId: 'v2', exerciseName: 'Hip thrust', group: 'core' })
    await db.put(STORES.exerciseMap, { key: '*::broken', vaultId: '*', group: 'core' })
    await saveExerciseGroup(db, 'v2', 'Pànca Piana', 'petto')
    await saveExerciseGroup(db, 'v2', 'Hip Thrust (bilanciere)', 'non-classificato')
    expect(await loadExerciseOverrides(db, 'v1')).toEqual({ 'panca piana': 'spalle', 'hip thrust': 'non-classificato' })
    expect(await loadExerciseOverrides(db, 'v2')).toEqual({ 'panca piana': 'petto', 'hip thrust': 'non-classificato' })
    expect(await db.get(STORES.exerciseMap, 'v2::hip thrust')).toBeUndefined()
    expect(await db.get(STORES.exerciseMap, '*::hip thrust')).toEqual({
      key: '*::hip thrust', vaultId: '*', exerciseName: 'Hip Thrust (bilanciere)', group: 'non-classificato',
    })
    // A choice made in the first athlete's settings reaches the first athlete too.
    await saveExerciseGroup(db, 'v1', 'panca piana', 'gambe')
    expect((await loadExerciseOverrides(db, 'v1'))['panca piana']).toBe('gambe')
    expect((await loadExerciseOverrides(db, 'v2'))['panca piana']).toBe('gambe')
  })
})
