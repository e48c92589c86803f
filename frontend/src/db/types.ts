// The small object-store interface that both stores offer (the desktop
// adapter over the store commands, and IndexedDB through idb).

export type Key = string | number
export type IndexQuery = Key | Key[]

export interface TxIndex {
  getAllKeys(query?: IndexQuery): Promise<Key[]>
}

export interface TxStore {
  put(record: unknown): Promise<unknown>
  delete(key: Key): Promise<unknown>
  index(name: string): TxIndex
}

export interface StoreTransaction {
  store: TxStore
  readonly done: Promise<unknown>
}

export type TxMode = 'readonly' | 'readwrite'

export interface StoreHandle {
  get<T = any>(store: string, key: Key): Promise<T | undefined>
  getAll<T = any>(store: string): Promise<T[]>
  put(store: string, record: unknown): Promise<unknown>
  add(store: string, record: unknown): Promise<Key>
  delete(store: string, key: Key): Promise<unknown>
  getAllFromIndex<T = any>(store: string, index: string, query?: IndexQuery): Promise<T[]>
  getAllKeysFromIndex(store: string, index: string, query?: IndexQuery): Promise<Key[]>
  transaction(store: string, mode?: TxMode): StoreTransaction
  /**
   * Writes to several collections in one transaction: all of them, or none
   * when any fails (the promise then rejects with that failure).
   */
  batch(ops: readonly BatchOp[]): Promise<void>
}

/** One write of `batch`: each names its collection. */
export type BatchOp = { store: string; op: 'put'; doc: unknown } | { store: string; op: 'delete'; key: Key }

/** One operation of a buffered desktop transaction, sent in `db_tx`. */
export type TxOp = { op: 'put'; doc: unknown } | { op: 'delete'; key: Key }
