// The summaries of the training entries, one record of `summaries` per record
// of `entries` (same key, found through byVault). The page's store handle
// keeps them in step: every write of `entries` (put, delete, a transaction,
// a batch) carries the writes of the matching summaries in the same
// transaction. Summaries are read by the athlete pages; a missing one, or one
// made by an older version, is rebuilt from its entry when read.
//
// Each summary has its overview part in `overviews` (same key): what the
// athlete overview reads of it, some half of its size. Every write of a
// summary carries the write of its part, and a missing or older part is made
// again from its summary when read.
import {
  entryFromOverview, entryFromSummary, OVERVIEW_VERSION, overviewOfSummary, SUMMARY_VERSION, summarizeEntry, type OverviewFacts, type SampleFacts,
} from '../analytics/entrySummary'
import type { EntryRecord, TrainingEntry } from './entries'
import { loadAllSetLogs } from './setLogs'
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

/** The overview's part of a summary: its key, owner and version, with the overview version it was made by. */
export interface OverviewRecord {
  key: string
  vaultId: string
  version: number
  overview: number
  entry: TrainingEntry
  facts: OverviewFacts
}

type Rec = Record<string, unknown>
const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)

/**
 * The summary record of a stored entry record: the same key, owner and day
 * fields, the slim entry and its facts (with the sets typed for the session,
 * `logs`). Null when the record has no key (the write of the entry is
 * refused anyway).
 */
export function summaryRecord(record: unknown, logs: readonly unknown[] = []): SummaryRecord | null {
  if (!isRec(record) || (typeof record.key !== 'string' && typeof record.key !== 'number')) return null
  const { entry, facts } = summarizeEntry(record.entry, logs)
  const out: Rec = { ...record, version: SUMMARY_VERSION, entry, facts }
  return out as unknown as SummaryRecord
}

/** The overview part of a summary record. */
export function overviewRecord(summary: SummaryRecord): OverviewRecord {
  const { entry, facts } = overviewOfSummary(summary.entry, summary.facts)
  return { key: summary.key, vaultId: summary.vaultId, version: summary.version, overview: OVERVIEW_VERSION, entry: entry as TrainingEntry, facts }
}

const isCurrentOverview = (r: OverviewRecord | null | undefined) => !!r && r.version === SUMMARY_VERSION && r.overview === OVERVIEW_VERSION

/** `ops` with the write of each summary followed by that of its overview part. */
function withOverviewOps(ops: readonly BatchOp[]): BatchOp[] {
  const out: BatchOp[] = []
  for (const o of ops) {
    out.push(o)
    if (o.store !== STORES.summaries) continue
    if (o.op === 'delete') out.push({ store: STORES.overviews, op: 'delete', key: o.key })
    else out.push({ store: STORES.overviews, op: 'put', doc: overviewRecord(o.doc as SummaryRecord) })
  }
  return out
}

/** Entries whose figures take typed sets into account: every kind but cardio. */
const takesSetLogs = (record: unknown) => isRec(record) && isRec(record.entry) && record.entry.kind !== 'cardio'

const sessionOf = (vaultId: unknown, sessionId: unknown) => `${String(vaultId)}\u0000${String(sessionId)}`

const stripLog = (r: Rec) => {
  const { key: _k, vaultId: _v, sessionId: _s, ...row } = r
  return row
}

/**
 * The summary writes that go with `ops`: a put or delete of an entry carries
 * its summary's; a write of set logs rebuilds the summaries of the entries of
 * that session, with the logs as they stand once `ops` are applied.
 */
export async function summaryOpsFor(inner: StoreHandle, ops: readonly BatchOp[]): Promise<BatchOp[]> {
  return withOverviewOps(await summaryWritesFor(inner, ops))
}

async function summaryWritesFor(inner: StoreHandle, ops: readonly BatchOp[]): Promise<BatchOp[]> {
  const logOps = ops.filter((o) => o.store === STORES.setLogs)
  const entryPuts = ops.filter((o) => o.store === STORES.entries && o.op === 'put')
  const needLogs = entryPuts.some((o) => o.op === 'put' && takesSetLogs(o.doc))
  if (logOps.length === 0 && !needLogs) {
    return [...ops.filter((o) => o.store === STORES.entries).map((o) =>
      o.op === 'delete' ? { store: STORES.summaries, op: 'delete', key: o.key } : { store: STORES.summaries, op: 'put', doc: summaryRecord(o.doc) },
    ).filter((o) => o.op === 'delete' || o.doc !== null) as BatchOp[], ...keptCardDeletes(ops, [])]
  }
  // The set logs of the sessions concerned, by key, as stored.
  const logs = new Map<Key, Rec>()
  const touched = new Map<string, { vaultId: string; sessionId: string }>()
  const deleted = logOps.filter((o) => o.op === 'delete')
  const before = await Promise.all(deleted.map((o) => (o.op === 'delete' ? inner.get<Rec>(STORES.setLogs, o.key) : undefined)))
  for (const r of before) if (isRec(r)) touched.set(sessionOf(r.vaultId, r.sessionId), { vaultId: String(r.vaultId), sessionId: String(r.sessionId) })
  for (const o of logOps) if (o.op === 'put' && isRec(o.doc)) touched.set(sessionOf(o.doc.vaultId, o.doc.sessionId), { vaultId: String(o.doc.vaultId), sessionId: String(o.doc.sessionId) })
  if (needLogs) {
    for (const r of (await inner.getAll<Rec>(STORES.setLogs)) ?? []) if (isRec(r)) logs.set(r.key as Key, r)
  } else {
    const rows = await Promise.all([...touched.values()].map((t) => inner.getAllFromIndex<Rec>(STORES.setLogs, 'byVaultSession', [t.vaultId, t.sessionId])))
    for (const list of rows) for (const r of list ?? []) if (isRec(r)) logs.set(r.key as Key, r)
  }
  for (const o of logOps) {
    if (o.op === 'delete') logs.delete(o.key)
    else if (isRec(o.doc)) logs.set(o.doc.key as Key, o.doc)
  }
  const bySession = new Map<string, Array<[Key, Rec]>>()
  for (const [k, r] of logs) {
    if (typeof r.sessionId !== 'string') continue
    const s = sessionOf(r.vaultId, r.sessionId)
    const l = bySession.get(s)
    if (l) l.push([k, r])
    else bySession.set(s, [[k, r]])
  }
  const logsOf = (vaultId: unknown, sessionId: unknown) =>
    (bySession.get(sessionOf(vaultId, sessionId)) ?? []).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([, r]) => stripLog(r))

  // The entries written here, as they stand after `ops`.
  const out: BatchOp[] = []
  const written = new Set<Key>()
  for (const o of ops) {
    if (o.store !== STORES.entries) continue
    if (o.op === 'delete') {
      written.add(o.key)
      out.push({ store: STORES.summaries, op: 'delete', key: o.key })
      continue
    }
    const rec = isRec(o.doc) ? o.doc : null
    const entry = rec && isRec(rec.entry) ? rec.entry : null
    const s = summaryRecord(o.doc, takesSetLogs(o.doc) && entry ? logsOf(rec!.vaultId, entry.id) : [])
    if (!s) continue
    written.add(s.key)
    out.push({ store: STORES.summaries, op: 'put', doc: s })
  }
  // The stored entries of the sessions whose logs change.
  const byVault = new Map<string, Set<string>>()
  for (const t of touched.values()) {
    const ids = byVault.get(t.vaultId) ?? new Set<string>()
    ids.add(t.sessionId)
    byVault.set(t.vaultId, ids)
  }
  for (const [vaultId, ids] of byVault) {
    const keys = (await inner.getAllKeysFromIndex(STORES.entries, 'byVault', vaultId)) ?? []
    const wanted = keys.filter((k) => !written.has(k) && [...ids].some((id) => String(k).endsWith(`::${id}`)))
    const recs = await Promise.all(wanted.map((k) => inner.get<EntryRecord>(STORES.entries, k)))
    for (const r of recs) {
      if (!takesSetLogs(r) || !ids.has(String(r!.entry.id))) continue
      const s = summaryRecord(r, logsOf(vaultId, r!.entry.id))
      if (s) out.push({ store: STORES.summaries, op: 'put', doc: s })
    }
  }
  return [...out, ...keptCardDeletes(ops, [...byVault.keys()])]
}

/** The key of an athlete's kept roster card in `meta` (figures worked out from its summaries). */
const KEPT_CARD_PREFIX = 'rosterCard::'
export const keptCardKey = (vaultId: string) => `${KEPT_CARD_PREFIX}${vaultId}`
/** The key of an athlete's kept triage figures in `meta` (worked out from its summaries too). */
const KEPT_TRIAGE_PREFIX = 'triageFigures::'
export const keptTriageKey = (vaultId: string) => `${KEPT_TRIAGE_PREFIX}${vaultId}`
/** Whether a meta row is a kept roster card or kept triage figures: worked out again, never backed up. */
export const isKeptCard = (row: unknown): boolean => {
  if (typeof row !== 'object' || row === null) return false
  const key = String((row as { key?: unknown }).key ?? '')
  return key.startsWith(KEPT_CARD_PREFIX) || key.startsWith(KEPT_TRIAGE_PREFIX)
}

/**
 * The deletes of the kept roster cards and triage figures of the athletes
 * whose entries `ops` write (and of `more`), last in the batch: a card
 * restored with a backup, say, goes with the entries it was made from.
 */
function keptCardDeletes(ops: readonly BatchOp[], more: readonly string[]): BatchOp[] {
  const vaults = new Set<string>(more)
  for (const o of ops) {
    if (o.store !== STORES.entries) continue
    if (o.op === 'put') {
      if (isRec(o.doc) && typeof o.doc.vaultId === 'string') vaults.add(o.doc.vaultId)
    } else {
      const k = String(o.key)
      const at = k.indexOf('::')
      if (at > 0) vaults.add(k.slice(0, at))
    }
  }
  return [...vaults].flatMap((v): BatchOp[] => [{ store: STORES.meta, op: 'delete', key: keptCardKey(v) }, { store: STORES.meta, op: 'delete', key: keptTriageKey(v) }])
}

/** Writes that change what the athlete pages show (the kept summaries are then read again). */
const changesPages = (store: string) => store === STORES.entries || store === STORES.setLogs || store === STORES.athletes

/** Bumped by every write that changes what the pages show: kept summaries of an older count are read again. */
let generation = 0

/** Writes of this many entries or more (an import, a restore) are large: `afterLargeWrite` follows them. */
export const LARGE_WRITE = 50

type AfterLargeWrite = (db: StoreHandle, vaultIds: readonly string[]) => Promise<void>
let afterLargeWrite: AfterLargeWrite | null = null

/**
 * Sets what follows every large write through a handle of `withSummaries`,
 * once it is committed (the write's promise does not wait for it): called
 * with that handle and the athletes whose entries or set logs it wrote. Null
 * removes it.
 */
export function setAfterLargeWrite(hook: AfterLargeWrite | null): void {
  afterLargeWrite = hook
}

async function sendWithSummaries(outer: StoreHandle, inner: StoreHandle, ops: readonly BatchOp[]): Promise<void> {
  if (ops.some((o) => changesPages(o.store))) generation++
  let cardDeletes: BatchOp[] = []
  try {
    const more = await summaryOpsFor(inner, ops)
    cardDeletes = more.filter((o) => o.store === STORES.meta && o.op === 'delete')
    await inner.batch([...ops, ...more])
  } finally {
    // Reads begun while the write was under way may have seen the store before it.
    if (ops.some((o) => changesPages(o.store))) generation++
  }
  const hook = afterLargeWrite
  if (hook && ops.filter((o) => o.store === STORES.entries).length >= LARGE_WRITE) {
    const vaults = cardDeletes.flatMap((o) => (o.op === 'delete' && String(o.key).startsWith(KEPT_CARD_PREFIX) ? [String(o.key).slice(KEPT_CARD_PREFIX.length)] : []))
    // After the write, never inside it; a failure there loses nothing (the cards are worked out at the next visit).
    void Promise.resolve()
      .then(() => hook(outer, vaults))
      .catch((e) => console.warn('[vt-studio] schede del roster non aggiornate:', e))
  }
}

/** A read-write transaction on `entries` or `setLogs`: writes buffered, sent with their summaries as one batch. */
function keptTransaction(outer: StoreHandle, inner: StoreHandle, store: string): StoreTransaction {
  const ops: BatchOp[] = []
  let done: Promise<unknown> | null = null
  return {
    store: {
      put(doc: unknown) {
        if (!done) ops.push({ store, op: 'put', doc })
        return Promise.resolve(isRec(doc) ? doc.key : undefined)
      },
      delete(key: Key) {
        if (!done) ops.push({ store, op: 'delete', key })
        return Promise.resolve(undefined)
      },
      index(name: string) {
        return { getAllKeys: (query?: IndexQuery) => inner.getAllKeysFromIndex(store, name, query) }
      },
    },
    // The first read of `done` sends every write; later reads share that answer.
    get done() {
      if (!done) done = sendWithSummaries(outer, inner, ops)
      return done
    },
  }
}

/**
 * The store handle with the summaries kept in step: writes of `entries`
 * carry their summaries' writes in the same transaction, and so do writes
 * of `setLogs` (the summaries of their sessions' entries); everything else
 * goes to `inner` as it is.
 */
export function withSummaries(inner: StoreHandle): StoreHandle {
  const kept = (store: string) => store === STORES.entries || store === STORES.setLogs
  const bump = <T>(store: string, p: Promise<T>): Promise<T> => {
    if (!changesPages(store)) return p
    generation++
    return p.finally(() => { generation++ })
  }
  const handle: StoreHandle = {
    get: (store, key) => inner.get(store, key),
    getAll: (store) => inner.getAll(store),
    getAllFromIndex: (store, index, query) => inner.getAllFromIndex(store, index, query),
    getAllKeysFromIndex: (store, index, query) => inner.getAllKeysFromIndex(store, index, query),
    put(store, record) {
      if (!kept(store)) return bump(store, inner.put(store, record))
      return sendWithSummaries(handle, inner, [{ store, op: 'put', doc: record }]).then(() => (isRec(record) ? record.key : undefined))
    },
    async add(store, record) {
      if (!kept(store)) return bump(store, inner.add(store, record))
      // Entries are keyed by their own field: adding one refuses a key already stored.
      const key = isRec(record) ? record.key : undefined
      if ((typeof key === 'string' || typeof key === 'number') && (await inner.get(store, key)) !== undefined) {
        throw new Error(`store/key-exists: ${String(key)}`)
      }
      await sendWithSummaries(handle, inner, [{ store, op: 'put', doc: record }])
      return key as Key
    },
    delete(store, key) {
      if (!kept(store)) return bump(store, inner.delete(store, key))
      return sendWithSummaries(handle, inner, [{ store, op: 'delete', key }])
    },
    transaction(store: string, mode?: TxMode) {
      if (!kept(store) || mode !== 'readwrite') return inner.transaction(store, mode)
      return keptTransaction(handle, inner, store)
    },
    batch: (ops) => sendWithSummaries(handle, inner, ops),
  }
  summaryHandles.add(handle)
  return handle
}

/** The handles made by `withSummaries` (only they keep decoded summaries between visits). */
const summaryHandles = new WeakSet<StoreHandle>()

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
    // Sessions other than cardio carry their typed sets: the athlete's logs are read once.
    const logs = missing.some((k) => !String(k).includes('::cardio::')) ? await loadAllSetLogs(db, vaultId) : {}
    for (let i = 0; i < missing.length; i += REBUILD_CHUNK) {
      const part = missing.slice(i, i + REBUILD_CHUNK)
      const recs = await Promise.all(part.map((k) => db.get<EntryRecord>(STORES.entries, k)))
      const chunk: BatchOp[] = []
      for (const r of recs) {
        const id = r && isRec(r.entry) ? r.entry.id : undefined
        const s = summaryRecord(r, takesSetLogs(r) && typeof id === 'string' && Object.prototype.hasOwnProperty.call(logs, id) ? logs[id] : [])
        if (!s) continue
        current.set(s.key, s)
        chunk.push({ store: STORES.summaries, op: 'put', doc: s })
      }
      if (i === 0) chunk.unshift(...ops)
      await db.batch(withOverviewOps(chunk))
      rebuiltSoFar += part.length
      report()
    }
    if (missing.length === 0) await db.batch(withOverviewOps(ops))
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
export function getSummaryEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  if (!summaryHandles.has(db)) return readSummaryEntries(db, vaultId)
  return keptRead(keptEntries, db, vaultId, () => readSummaryEntries(db, vaultId))
}

/** The athlete's sessions from the summaries, read afresh (nothing kept between calls). */
export async function readSummaryEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  const rows = await getSummaryRecords(db, vaultId)
  return rows.map((r) => entryFromSummary(r.entry, r.facts))
}

// ---- the overview's parts --------------------------------------------------------

/**
 * The overview parts of the athlete's summaries, in key order, each current:
 * when any is missing, older, or left from an entry no longer stored, the
 * summaries are read (rebuilt where needed, see getSummaryRecords) and the
 * parts that were not current are made from them and stored.
 */
export async function getOverviewRecords(db: StoreHandle, vaultId: string): Promise<OverviewRecord[]> {
  const [rows, keys] = await Promise.all([
    db.getAllFromIndex<OverviewRecord>(STORES.overviews, 'byVault', vaultId),
    db.getAllKeysFromIndex(STORES.entries, 'byVault', vaultId),
  ])
  if (rows.length === keys.length && rows.every((r, i) => isCurrentOverview(r) && r.key === keys[i])) return rows
  const current = new Map<Key, OverviewRecord>()
  for (const r of rows) if (isCurrentOverview(r)) current.set(r.key, r)
  const summaries = await getSummaryRecords(db, vaultId)
  const wanted = new Set<Key>(summaries.map((r) => r.key))
  const ops: BatchOp[] = rows.filter((r) => r && !wanted.has(r.key)).map((r) => ({ store: STORES.overviews, op: 'delete', key: r.key }))
  const out = summaries.map((r) => {
    const kept = current.get(r.key)
    if (kept) return kept
    const made = overviewRecord(r)
    ops.push({ store: STORES.overviews, op: 'put', doc: made })
    return made
  })
  // A part that could not be stored is made again at the next visit.
  if (ops.length > 0) await db.batch(ops).catch((e) => console.warn('[vt-studio] riepiloghi della panoramica non salvati:', e))
  return out
}

/**
 * The athlete's sessions as the athlete overview computes with them, in key
 * order: what its figures, calendar and recent sessions read of each, from
 * the overview parts. The overview parts kept from an earlier visit come
 * first (the same array each visit, whose figures the page keeps), then the
 * athlete's whole summaries kept from an earlier page.
 */
export function getOverviewEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  if (!summaryHandles.has(db)) return readOverviewEntries(db, vaultId)
  const parts = keptOverviews.get(db)
  if (!(parts && parts.generation === generation && parts.entries.has(vaultId))) {
    const whole = keptEntries.get(db)
    const kept = whole && whole.generation === generation ? whole.entries.get(vaultId) : undefined
    if (kept) return kept
  }
  return keptRead(keptOverviews, db, vaultId, () => readOverviewEntries(db, vaultId))
}

/** The athlete's sessions from the overview parts, read afresh. */
export async function readOverviewEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  const rows = await getOverviewRecords(db, vaultId)
  return rows.map((r) => entryFromOverview(r.entry, r.facts))
}

/** The overview entries kept between visits, as the summaries are (and dropped with them). */
const keptOverviews: KeptReads = new WeakMap()

/** How many athletes' decoded summaries are kept at once (the memory of a whole roster's seasons is too much). */
const KEPT_ATHLETES = 4

type KeptReads = WeakMap<StoreHandle, { generation: number; entries: Map<string, Promise<TrainingEntry[]>> }>

/**
 * The decoded summaries kept between visits, per handle and athlete, for as
 * long as no write changed what the pages show (any write of entries, set
 * logs or athletes through a handle of `withSummaries` drops them all).
 * Pages treat the entries as read-only.
 */
const keptEntries: KeptReads = new WeakMap()

/**
 * The athlete's read kept in `kept` for the handle, or `read` started and
 * kept: the latest KEPT_ATHLETES athletes read (the map's order is the
 * order of use), all dropped with the next write the pages depend on. A
 * failed read is not kept.
 */
function keptRead(kept: KeptReads, db: StoreHandle, vaultId: string, read: () => Promise<TrainingEntry[]>): Promise<TrainingEntry[]> {
  let byVault = kept.get(db)
  if (!byVault || byVault.generation !== generation) kept.set(db, (byVault = { generation, entries: new Map() }))
  const list = byVault
  const known = list.entries.get(vaultId)
  if (known) {
    list.entries.delete(vaultId)
    list.entries.set(vaultId, known)
    return known
  }
  const p = read()
  list.entries.set(vaultId, p)
  for (const old of list.entries.keys()) {
    if (list.entries.size <= KEPT_ATHLETES) break
    list.entries.delete(old)
  }
  p.catch(() => { if (list.entries.get(vaultId) === p) list.entries.delete(vaultId) })
  return p
}

/** Drops every kept summary (a store replaced under the page, say). */
export function forgetKeptSummaries(): void {
  generation++
}

/** The count that changes with every write the pages depend on (for figures kept by the pages themselves). */
export function summariesGeneration(): number {
  return generation
}
