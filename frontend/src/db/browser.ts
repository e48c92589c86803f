// The browser store: IndexedDB through idb, with the collections' schema.
import { openDB, type IDBPDatabase } from 'idb'
import { BROWSER_DB_VERSION, DB_NAME, STORES } from './names'
import type { BatchOp, StoreHandle } from './types'

interface StoreSchema {
  keyPath: string
  autoIncrement?: boolean
  indexes?: Array<[name: string, keyPath: string | string[]]>
}

export const BROWSER_SCHEMA: Readonly<Record<string, StoreSchema>> = Object.freeze({
  athletes: { keyPath: 'vaultId' },
  entries: { keyPath: 'key', indexes: [['byVault', 'vaultId'], ['byVaultStarted', ['vaultId', 'startedAt']]] },
  sections: { keyPath: 'key' },
  analyses: { keyPath: 'key' },
  imports: { keyPath: 'id', autoIncrement: true, indexes: [['byVault', 'vaultId']] },
  meta: { keyPath: 'key' },
  setLogs: { keyPath: 'key', indexes: [['byVaultSession', ['vaultId', 'sessionId']]] },
  exerciseMap: { keyPath: 'key' },
  summaries: { keyPath: 'key', indexes: [['byVault', 'vaultId']] },
  overviews: { keyPath: 'key', indexes: [['byVault', 'vaultId']] },
})

export async function openBrowserDb(): Promise<StoreHandle> {
  const db: IDBPDatabase = await openDB(DB_NAME, BROWSER_DB_VERSION, {
    upgrade(database) {
      // A store that exists already is left as it is, indexes included.
      for (const name of Object.values(STORES)) {
        if (database.objectStoreNames.contains(name)) continue
        const spec = BROWSER_SCHEMA[name]
        const os = database.createObjectStore(name, { keyPath: spec.keyPath, autoIncrement: !!spec.autoIncrement })
        for (const [index, keyPath] of spec.indexes ?? []) os.createIndex(index, keyPath)
      }
    },
  })
  const handle = db as unknown as StoreHandle
  handle.batch = (ops) => batchIn(db, ops)
  return handle
}

/** One IndexedDB transaction over every collection the operations name. */
export async function batchIn(db: IDBPDatabase, ops: readonly BatchOp[]): Promise<void> {
  if (ops.length === 0) return
  const names = [...new Set(ops.map((o) => o.store))]
  const tx = db.transaction(names, 'readwrite')
  // Every request is issued at once; the first refusal aborts the whole
  // transaction, and `done` then rejects with it.
  const requests: Promise<unknown>[] = []
  try {
    for (const o of ops) {
      const store = tx.objectStore(o.store)
      requests.push(o.op === 'put' ? store.put(o.doc) : store.delete(o.key as IDBValidKey))
    }
  } catch (e) {
    try {
      tx.abort()
    } catch {
      /* already aborted */
    }
    await Promise.allSettled([tx.done, ...requests])
    throw e
  }
  const settled = await Promise.allSettled(requests)
  const failed = settled.find((r): r is PromiseRejectedResult => r.status === 'rejected')
  if (failed) {
    await tx.done.catch(() => undefined)
    throw failed.reason
  }
  await tx.done
}
