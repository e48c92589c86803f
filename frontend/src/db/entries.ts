// The athletes' sessions: one record of `entries` per normalised session,
// keyed "<vaultId>::<kind>::<id>" and found through the index byVault.
import { STORES } from './names'
import type { StoreHandle } from './types'
import type { TrainingEntry } from '../training/types'

export type { TrainingEntry }

export interface EntryRecord {
  key: string
  vaultId: string
  startedAt: string
  entry: TrainingEntry
}

export function entryKey(vaultId: string, kind: string, id: string): string {
  return `${vaultId}::${kind}::${id}`
}

export function entryRecord(vaultId: string, entry: TrainingEntry): EntryRecord {
  return {
    key: entryKey(vaultId, entry.kind, entry.id),
    vaultId,
    startedAt: typeof entry.startedAt === 'string' ? entry.startedAt : '',
    entry,
  }
}

/**
 * Writes the entries that have an `id` in one read-write transaction (each
 * replacing the stored record of its key); resolves to the number written.
 */
export async function putEntries(db: StoreHandle, vaultId: string, entries: readonly TrainingEntry[]): Promise<number> {
  const tx = db.transaction(STORES.entries, 'readwrite')
  const puts: Promise<unknown>[] = []
  for (const e of entries) {
    if (e == null || e.id === undefined || e.id === null || e.id === '') continue
    puts.push(tx.store.put(entryRecord(vaultId, e)))
  }
  // Every write is appended before `done` is first read.
  await Promise.all([...puts, tx.done])
  return puts.length
}

/** The athlete's stored sessions, in key order. */
export async function getEntries(db: StoreHandle, vaultId: string): Promise<TrainingEntry[]> {
  const rows = await db.getAllFromIndex<EntryRecord>(STORES.entries, 'byVault', vaultId)
  return rows.map((r) => r.entry)
}

export async function getEntry(db: StoreHandle, vaultId: string, kind: string, id: string): Promise<TrainingEntry | undefined> {
  const r = await db.get<EntryRecord>(STORES.entries, entryKey(vaultId, kind, id))
  return r == null ? undefined : r.entry
}
