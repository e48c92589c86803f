// Document-store access: names the collections, decides which store the page
// uses (the desktop program's SQLite through the store commands, or IndexedDB
// in a plain browser) and keeps the one handle of the page.
import type { StoreHandle } from './types'

export type { BatchOp, Key, IndexQuery, StoreHandle, StoreTransaction, TxOp, TxStore, TxMode } from './types'

export { DB_NAME, DB_VERSION, STORES, KEY_PATHS, type StoreName } from './names'
import { STORES } from './names'

/**
 * True inside the desktop program. A boolean `__VT_FORCE_SQLITE__` overrides
 * the answer (any other value of it is ignored). Evaluated at every call.
 */
export function isDesktop(): boolean {
  const force = (globalThis as { __VT_FORCE_SQLITE__?: unknown }).__VT_FORCE_SQLITE__
  if (typeof force === 'boolean') return force
  return typeof window !== 'undefined' && window.__VT_SHELL__ != null
}

/** Opens the store that fits the page: the desktop adapter or IndexedDB. */
export async function openDb(): Promise<StoreHandle> {
  if (isDesktop()) {
    const { openSqlite } = await import('./sqlite')
    return openSqlite()
  }
  const { openBrowserDb } = await import('./browser')
  return openBrowserDb()
}

let handle: StoreHandle | null = null
let opening: Promise<StoreHandle> | null = null

/** The page's store handle, opened on first use (concurrent first calls share one open). */
export function getDb(): Promise<StoreHandle> {
  if (handle) return Promise.resolve(handle)
  if (!opening) {
    opening = openDb().then(
      (h) => {
        handle = h
        opening = null
        return h
      },
      (e) => {
        opening = null
        throw e
      },
    )
  }
  return opening
}

/** Forgets the kept handle (tests switch stores between cases). */
export function resetDbHandle(): void {
  handle = null
  opening = null
}

export async function getMeta<T = unknown>(db: StoreHandle, key: string): Promise<T | undefined> {
  const rec = await db.get<{ key: string; value: T }>(STORES.meta, key)
  return rec === undefined || rec === null ? undefined : rec.value
}

export async function setMeta(db: StoreHandle, key: string, value: unknown): Promise<void> {
  await db.put(STORES.meta, { key, value })
}

export * from './athletes'
export * from './entries'
export * from './sections'
export * from './exerciseMap'
export * from './setLogs'
