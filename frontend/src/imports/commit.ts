// The commit every import source ends with: its records and its import log
// written in one batch (one `db_tx` on the desktop), so they land together
// or not at all. The log keeps the file's own name.
import type { BatchOp, Key, StoreHandle } from '../db/types'
import type { ImportLog } from './reconcile'
import { importLogWrite, nextImportId } from './writes'

export type ImportLogFields = Omit<ImportLog, 'id' | 'fileName'> & { fileName?: string | null }

/** Writes `ops` and the import's log in one batch; resolves to the log's id. */
export async function commitImport(db: StoreHandle, ops: readonly BatchOp[], log: ImportLogFields): Promise<Key> {
  const importId = await nextImportId(db)
  const { vaultId, importedAt, fileName, ...rest } = log
  const record = importLogWrite({ id: importId, vaultId, importedAt, fileName: typeof fileName === 'string' ? fileName : '', ...rest })
  await db.batch([...ops, record])
  return importId
}
