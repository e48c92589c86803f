// The import of one FIT activity file: decoded and reconciled with the
// athlete's stored sessions (no write), then committed with its log.
import { getEntries } from '../db/entries'
import type { Key, StoreHandle } from '../db/types'
import { buildFitEntry, decodeFitInSteps, type DecodedFit, type FitProgress } from '../fit/fitImport'
import type { TrainingEntry } from '../training/types'
import { commitImport } from './commit'
import { reconcile, type ReconcileSummary } from './reconcile'
import { entryWrites } from './writes'

export interface FitImportPreview {
  vaultId: string
  decoded: DecodedFit
  entry: TrainingEntry
  merged: TrainingEntry[]
  summary: ReconcileSummary
}

/** Decodes, builds and reconciles; writes nothing. */
export async function prepareFitImport(
  db: StoreHandle,
  bytes: Uint8Array,
  vaultId: string,
  onProgress?: (p: FitProgress) => void,
): Promise<FitImportPreview> {
  const decoded = await decodeFitInSteps(bytes, onProgress)
  const entry = await buildFitEntry(decoded, onProgress)
  const local = await getEntries(db, vaultId)
  const { merged, summary } = reconcile(local, [entry])
  return { vaultId, decoded, entry, merged, summary }
}

export async function commitFitImport(
  db: StoreHandle,
  data: { vaultId: string; entry: TrainingEntry; merged: TrainingEntry[]; summary: ReconcileSummary; fileName?: string | null },
  options: { now?: () => Date } = {},
): Promise<{ written: number; importId: Key }> {
  const now = options.now ?? (() => new Date())
  const entries = entryWrites(data.vaultId, data.merged)
  const sport = data.entry.payload.sport
  const importId = await commitImport(db, entries, {
    vaultId: data.vaultId,
    importedAt: now().toISOString(),
    fileName: data.fileName,
    source: 'fit',
    sport: typeof sport === 'string' ? sport : (null as unknown as string),
    summary: data.summary,
  })
  return { written: entries.length, importId }
}
