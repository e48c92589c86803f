// Merging a vault's sessions with the stored ones: normalisation of a raw
// payload into a session, reconciliation by identity, and the import log.
import { STORES } from '../db/names'
import type { Key, StoreHandle } from '../db/types'
import type { TrainingEntry } from '../db/entries'
import { canonicalJson, sha256Hex } from './hash'
import { isPlainObject } from '../vault/parse'

export type ReconcileAction = 'skip' | 'createLocal' | 'createRemote' | 'updateLocal' | 'updateRemote' | 'conflict'

export type ReconcileSummary = Record<ReconcileAction, number>

export interface Decision {
  id: string
  action: ReconcileAction
  reason?: string
  winnerSide?: 'local' | 'remote'
}

export interface Reconciliation {
  decisions: Decision[]
  merged: TrainingEntry[]
  summary: ReconcileSummary
}

export interface ImportLog {
  id?: number
  vaultId: string
  importedAt: string
  fileName: string
  encrypted?: boolean
  source?: string
  sport?: string
  summary: ReconcileSummary
}

export const KIND_PREFIX: Readonly<Record<string, string>> = Object.freeze({
  cardio: 'cardio-session-',
  strength: 'diary-',
})

const prefixOf = (kind: string) => (kind === 'strength' ? KIND_PREFIX.strength : KIND_PREFIX.cardio)

/** A payload stamp as text: text kept as it is, milliseconds since 1970 as ISO UTC, else null. */
export function toIsoStamp(v: unknown): string | null {
  if (typeof v === 'string') return v === '' ? null : v
  if (typeof v === 'number' && Number.isFinite(v)) {
    const d = new Date(v)
    return Number.isNaN(d.getTime()) ? null : d.toISOString()
  }
  return null
}

/**
 * The session of one raw payload, or null when the payload is unusable.
 * `canonicalText`, when given, is the payload's `canonicalJson` already
 * written (a large payload is written in steps by its caller).
 */
export async function normalizeEntry(kind: string, storageKey: string, raw: unknown, canonicalText?: string): Promise<TrainingEntry | null> {
  if (!isPlainObject(raw)) return null
  const prefix = prefixOf(kind)
  let id: string
  if (typeof raw.id === 'string' && raw.id !== '') id = raw.id
  else if (storageKey.startsWith(prefix)) id = storageKey.slice(prefix.length)
  else id = storageKey
  if (id === '') return null
  const startedAt = toIsoStamp(raw.startedAt)
  const endedAt = toIsoStamp(raw.endedAt)
  const deletedAt = toIsoStamp(raw.deletedAt)
  const updatedAt = toIsoStamp(raw.updatedAt) ?? endedAt ?? startedAt ?? null
  const hash = `sha256:${await sha256Hex(canonicalText ?? canonicalJson(raw))}`
  return { kind, id, storageKey, startedAt, endedAt, updatedAt, deletedAt, hash, payload: raw }
}

const identity = (e: TrainingEntry) => `${e.kind}::${e.id}`

function byIdentity(list: readonly TrainingEntry[]): Map<string, TrainingEntry> {
  const m = new Map<string, TrainingEntry>()
  // A later element replaces an earlier one and keeps its place.
  for (const e of list) m.set(identity(e), e)
  return m
}

const hasStamp = (v: unknown): v is string => typeof v === 'string' && v !== ''

/** Which copy wins when the hashes differ; winner null for a conflict. */
export function tieBreak(local: TrainingEntry, remote: TrainingEntry): { winner: 'local' | 'remote' | null; reason: string } {
  const lu = local.updatedAt
  const ru = remote.updatedAt
  if (hasStamp(lu) && hasStamp(ru)) {
    if (lu === ru) return { winner: null, reason: 'equal-updatedAt' }
    return lu > ru ? { winner: 'local', reason: 'local-newer-updatedAt' } : { winner: 'remote', reason: 'remote-newer-updatedAt' }
  }
  if (hasStamp(lu)) return { winner: 'local', reason: 'local-has-updatedAt' }
  if (hasStamp(ru)) return { winner: 'remote', reason: 'remote-has-updatedAt' }
  const ll = hasStamp(local.endedAt) ? local.endedAt : local.startedAt
  const rl = hasStamp(remote.endedAt) ? remote.endedAt : remote.startedAt
  if (hasStamp(ll) && hasStamp(rl) && ll !== rl) {
    return ll > rl ? { winner: 'local', reason: 'local-newer-legacy' } : { winner: 'remote', reason: 'remote-newer-legacy' }
  }
  return { winner: null, reason: 'no-tiebreaker' }
}

export function emptySummary(): ReconcileSummary {
  return { skip: 0, createLocal: 0, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 }
}

/** Decides, per identity, which copy the athlete keeps. */
export function reconcile(localList: readonly TrainingEntry[], remoteList: readonly TrainingEntry[]): Reconciliation {
  const local = byIdentity(localList)
  const remote = byIdentity(remoteList)
  const decisions: Decision[] = []
  const merged: TrainingEntry[] = []
  const summary = emptySummary()
  const decide = (d: Decision, keep: TrainingEntry) => {
    decisions.push(d)
    merged.push(keep)
    summary[d.action]++
  }
  for (const [key, l] of local) {
    const r = remote.get(key)
    if (!r) decide({ id: l.id, action: 'createRemote' }, l)
    else if (l.hash === r.hash) decide({ id: l.id, action: 'skip' }, l)
    else {
      const { winner, reason } = tieBreak(l, r)
      if (winner === 'local') decide({ id: l.id, action: 'updateRemote', reason }, l)
      else if (winner === 'remote') decide({ id: l.id, action: 'updateLocal', reason }, r)
      else {
        const side = canonicalJson(r.payload).length > canonicalJson(l.payload).length ? 'remote' : 'local'
        decide({ id: l.id, action: 'conflict', winnerSide: side }, side === 'local' ? l : r)
      }
    }
  }
  for (const [key, r] of remote) if (!local.has(key)) decide({ id: r.id, action: 'createLocal' }, r)
  return { decisions, merged, summary }
}

/** Adds a record to `imports`; resolves to the id the store assigned. */
export function addImportLog(db: StoreHandle, record: ImportLog): Promise<Key> {
  return db.add(STORES.imports, record)
}
