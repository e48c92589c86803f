// The browser store: IndexedDB through idb, with the collections' schema.
import { openDB, type IDBPDatabase } from 'idb'
import { DB_NAME, DB_VERSION, STORES } from './names'
import type { StoreHandle } from './types'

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
})

export async function openBrowserDb(): Promise<StoreHandle> {
  const db: IDBPDatabase = await openDB(DB_NAME, DB_VERSION, {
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
  return db as unknown as StoreHandle
}
