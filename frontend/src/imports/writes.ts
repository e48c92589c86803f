// The writes of an import, built in full before anything is written and then
// handed to the store as one batch: the athlete record, the sessions, the
// sections and the import log either all land or none does.
import { STORES } from '../db/names'
import { entryRecord, type TrainingEntry } from '../db/entries'
import type { BatchOp, Key, StoreHandle } from '../db/types'
import type { ImportLog } from './reconcile'

/** One put per entry that has an `id`, as `putEntries` writes them. */
export function entryWrites(vaultId: string, entries: readonly TrainingEntry[]): BatchOp[] {
  const ops: BatchOp[] = []
  for (const e of entries) {
    if (e == null || e.id === undefined || e.id === null || e.id === '') continue
    ops.push({ store: STORES.entries, op: 'put', doc: entryRecord(vaultId, e) })
  }
  return ops
}

/**
 * The id the next import log takes: one above the largest stored. A batch
 * writes only whole records, so the log carries its id instead of leaving it
 * to the store's counter.
 */
export async function nextImportId(db: StoreHandle): Promise<number> {
  const logs = (await db.getAll<{ id?: Key }>(STORES.imports)) ?? []
  let max = 0
  for (const l of logs) if (typeof l?.id === 'number' && Number.isFinite(l.id) && l.id > max) max = l.id
  return Math.floor(max) + 1
}

export function importLogWrite(log: ImportLog & { id: number }): BatchOp {
  return { store: STORES.imports, op: 'put', doc: log }
}
