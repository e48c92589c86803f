// The vault payload's own structure: its `entries` list read into sessions
// and its other top-level keys read into section writes.
import { STORES } from '../db/names'
import type { TrainingEntry } from '../db/entries'
import { NOT_SECTIONS, sectionKey, type SectionRecord } from '../db/sections'
import type { BatchOp } from '../db/types'
import { KIND_PREFIX, normalizeEntry } from '../imports/reconcile'
import { compareEntries } from './exportVault'
import { isPlainObject } from './parse'

/** The normalised sessions of a vault payload, sorted by start then id. */
export async function normalizeVaultEntries(inner: Record<string, unknown>): Promise<TrainingEntry[]> {
  const list = Array.isArray(inner.entries) ? inner.entries : []
  // The hashes are computed side by side; the order of the list is kept.
  const pending: Promise<TrainingEntry | null>[] = []
  for (const el of list) {
    if (!isPlainObject(el)) continue
    const kind = el.kind === 'strength' ? 'strength' : 'cardio'
    const storageKey = typeof el.storageKey === 'string' && el.storageKey !== ''
      ? el.storageKey
      : KIND_PREFIX[kind] + (typeof el.id === 'string' ? el.id : el.id == null ? '' : String(el.id))
    // An element that cannot be normalised is left out.
    pending.push(normalizeEntry(kind, storageKey, el.payload).catch(() => null))
  }
  const out = (await Promise.all(pending)).filter((e): e is TrainingEntry => e !== null)
  return out.sort(compareEntries)
}

/**
 * One put per section of a vault payload, in the payload's order: each
 * top-level key but manifest, entries and reports whose value is not null.
 */
export function sectionWrites(vaultId: string, inner: Record<string, unknown>): { ops: BatchOp[]; names: string[] } {
  const ops: BatchOp[] = []
  const names: string[] = []
  for (const [name, value] of Object.entries(inner)) {
    if (NOT_SECTIONS.has(name) || value === null || value === undefined) continue
    const doc: SectionRecord = { key: sectionKey(vaultId, name), vaultId, name, value }
    ops.push({ store: STORES.sections, op: 'put', doc })
    names.push(name)
  }
  return { ops, names }
}
