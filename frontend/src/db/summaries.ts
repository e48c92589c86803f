// The summaries of the training entries, one record of `summaries` per record
// of `entries` (same key, found through byVault). The page's store handle
// keeps them in step: every write of `entries` (put, delete, a transaction,
// a batch) carries the writes of the matching summaries in the same
// transaction. Summaries are read by the athlete pages; a missing one, or one
// made by an older version, is rebuilt from its entry when read.
import { entryFromSummary, SUMMARY_VERSION, summarizeEntry, type SampleFacts } from '../analytics/entrySummary'
import type { EntryRecord, TrainingEntry } from './entries'
import { STORES } from './names'
import type { BatchOp, IndexQuery, Key, StoreHandle, StoreTransaction, TxMode } from './types'

export interface SummaryRecord {
  key: string
  vaultId: string
  startedAt: string
  version: number
  entry: TrainingEntry
  facts: SampleFacts
}

type Rec = Record<string, unknown>
const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)

/**
 * The summary record of a stored entry record: the same key, owner and day
 * fields, the slim entry and its facts. Null when the record has no key
 * (the write of the entry is refused anyway).
 */
export function summaryRecord(record: unknown): SummaryRecord | null {
  if (!isRec(record) || (typeof record.key !== 'string' && typeof record.key !== 'number')) return null
  const { entry, facts } = summarizeEntry(record.entry)
  const out: Rec = { ...record, version: SUMMARY_VERSION, entry, facts }
  return out as unknown as SummaryRecord
}

/** The summary writes that go with writes of entries (other collections give none). */
export function summaryOpsFor(ops: readonly BatchOp[]): BatchOp[] {
  const out: BatchOp[] = []
  for (const o of ops) {
    if (o.store !== STORES.entries) continue
    if (o.op === 'delete') out.push({ store: STORES.summaries, op: 'delete', key: o.key })
    else {
      const s = summaryRecord(o.doc)
      if (s) out.push({ store: STORES.summaries, op: 'put', doc: s })
    }
  }
  return out
}

const withSummaryOps = (ops: readonly BatchOp[]): BatchOp[] => [...ops, ...summaryOpsFor(ops)]

/** A read-write transaction on `entries`: writes buffered, sent with their summaries as one batch. */
function entriesTransaction(inner: StoreHandle): StoreTransaction {
  const ops: BatchOp[] = []
  let done: Promise<unknown> | null = null
  return {
    store: {
      put(doc: unknown) {
        if (!done) ops.push({ store: STORES.entries, op: 'put', doc })
        return Promise.resolve(isRec(doc) ? doc.key : undefined)
      },
      delete(key: Key) {
        if (!done) ops.push({ store: STORES.entries, op: 'delete', key })
        return Promise.resolve(undefined)
      },
      index(name: string) {
        return { getAllKeys: (query?: IndexQuery) => inner.getAllKeysFromIndex(STORES.entries, name, query) }
      },
    },
    // The first read of `done` sends every write; later reads share that answer.
    get done() {
      if (!done) done = inner.batch(withSummaryOps(ops))
      return done
    },
  }
}

/**
 * The store handle with the summaries kept in step: writes of `entries`
 * carry their summaries' writes in the same transaction; everything else
 * goes to `inner` as it is.
 */
export function withSummaries(inner: StoreHandle): StoreHandle {
  const isEntries = (store: string) => store === STORES.entries
  return {
    get: (store, key) => inner.get(store, key),
    getAll: (store) => inner.getAll(store),
    getAllFromIndex: (store, index, query) => inner.getAllFromIndex(store, index, query),
    getAllKeysFromIndex: (store, index, query) => inner.getAllKeysFromIndex(store, index, query),
    put(store, record) {
      if (!isEntries(store)) return inner.put(store, record)
      return inner.batch(withSummaryOps([{ store, op: 'put', doc: record }])).then(() => (isRec(record) ? record.key : undefined))
    },
    async add(store, record) {
      if (!isEntries(store)) return inner.add(store, record)
      // Entries are keyed by their own field: adding one refuses a key already stored.
      const key = isRec(record) ? record.key : undefined
      if ((typeof key === 'string' || typeof key === 'number') && (await inner.get(store, key)) !== undefined) {
        throw new Error(`store/key-exists: ${String(key)}`)
      }
      await inner.batch(withSummaryOps([{ store, op: 'put', doc: record }]))
      return key as Key
    },
    delete(store, key) {
      if (!isEntries(store)) return inner.delete(store, key)
      return inner.batch(withSummaryOps([{ store, op: 'delete', key }]))
    },
    transaction(store: string, mode?: TxMode) {
      if (!isEntries(store) || mode !== 'readwrite') return inner.transaction(store, mode)
      return entriesTransaction(inner)
    },
    batch: (ops) => inner.batch(withSummaryOps(ops)),
  }
}

// ---- reading ----------------------------------------------------------------------

/** How far a rebuild of missing summaries has come. */
export interface SummaryProgress { done: number; total: number }

/** Entries fetched at once while rebuilding missing summaries. */
const REBUILD_CHUNK = 200

const progressListeners = new Set<(p: SummaryProgress | null) => void>()
let pendingRebuilds = 0
let rebuiltSoFar = 0
let toRebuild = 0

/** Follows the rebuilds under way (null when none is); returns the unsubscribe. */
export function onSummaryProgress(listener: (p: SummaryProgress | null) => void): () => void {
  progressListeners.add(listener)
  return () => progressListeners.delete(listener)
}

/** Fewer missing summaries than this are rebuilt without a progress line. */
const SHOWN_FROM = 100

function report(): void {
  const p = pendingRebuilds > 0 && toRebuild >= SHOWN_FROM ? { done: rebuiltSoFar, total: toRebuild } : null
  for (const l of progressListeners) l(p)
}

/**
 * The summary records of the athlete's entries, in key order, each current:
 * one missing, or made by an older version, is rebuilt from its entry and
 * stored (summaries of entries no longer stored are deleted).
 */
export async function getSummaryRecords(db: StoreHandle, vaultId: string): Promise<SummaryRecord[]> {
  const [rows, keys] = await Promise.all([
    db.getAllFromIndex<SummaryRecord>(STORES.summaries, 'byVault', vaultId),
    db.getAllKeysFromIndex(STORES.entries, 'byVault', vaultId),
  ])
  const current = new Map<Key, SummaryRecord>()
  for (const r of rows) if (r && r.version === SUMMARY_VERSION) current.set(r.key, r)
  const missing = keys.filter((k) => !current.has(k))
  const stored = new Set<Key>(keys)
  const orphans = rows.filter((r) => r && !stored.has(r.key)).map((r) => r.key)
  if (missing.length === 0 && orphans.length === 0) return rows
  pendingRebuilds++
  toRebuild += missing.length
  report()
  try {
    const ops: BatchOp[] = orphans.map((key) => ({ store: STORES.summaries, op: 'delete', key }))
    for (let i = 0; i < missing.length; i += REBUILD_CHUNK) {
      const part = missing.slice(i, i + REBUILD_CHUNK)
      const recs = await Promise.all(part.map((k) => db.get<EntryRecord>(STORES.entries, k)))
      const chunk: BatchOp[] = []
      for (const r of recs) {
        const s = summaryRecord(r)
        if (!s) continue
        current.set(s.key, s)
        chunk.push({ store: STORES.summaries, op: 'put', doc: s })
      }
      if (i === 0) chunk.unshift(...ops)
      await db.batch(chunk)
      rebuiltSoFar += part.length
      report()
    }
    if (missing.length === 0) await db.batch(ops)
  } finally {
    pendingRebuilds--
    if (pendingRebuilds === 0) {
      rebuiltSoFar = 0
      toRebuild = 0
    }
    report()
  }
  return keys.map((k) => current.get(k)).filter((r): r is SummaryRecord => r !== undefined)
}

/**
 * The athlete's sessions as the athlete pages compute with them, in key
 * order: the slim entries of the summaries, standing for the whole ones.
 */
export async function getSummaryEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  const rows = await getSummaryRecords(db, vaultId)
  return rows.map((r) => entryFromSummary(r.entry, r.facts))
}
