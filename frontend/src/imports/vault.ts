// Every vault import of the program: the preview (read, normalise, reconcile;
// nothing written) and the commit (athlete, sessions, sections, import log,
// all built first, then written in one batch: all of them or none).
import { STORES } from '../db/names'
import { getAthlete, newAthleteRecord, type AthleteRecord } from '../db/athletes'
import { getEntries, type TrainingEntry } from '../db/entries'
import type { Key, StoreHandle } from '../db/types'
import { VAULT_BAD_SCHEMA, VaultError } from '../vault/errors'
import { reconcile, type Decision, type ReconcileSummary } from './reconcile'
import { commitImport } from './commit'
import { entryWrites } from './writes'
import { normalizeVaultEntries, sectionWrites } from '../vault/payload'
import { readVaultBackup, type VaultEnvelope } from '../vault/parse'

export interface PrepareOptions {
  passphrase?: unknown
  targetVaultId?: string | null
  maxInflatedBytes?: number
}

export interface VaultImportPreview {
  envelope: VaultEnvelope
  inner: Record<string, unknown>
  vaultId: string
  athlete: AthleteRecord | null
  remoteEntries: TrainingEntry[]
  merged: TrainingEntry[]
  decisions: Decision[]
  summary: ReconcileSummary
  isNewAthlete: boolean
}

export interface CommitInput extends VaultImportPreview {
  displayName?: string | null
  fileName?: string | null
}

export interface CommitResult {
  athlete: AthleteRecord
  written: number
  sections: string[]
  importId: Key
}

/**
 * The athlete a file goes to when the caller names none: the file's own
 * `vaultId`, which must be a non-empty text without "::" (a separator in the
 * keys of the athlete's records, so it would reach another athlete's keys).
 */
function fileTarget(envelope: VaultEnvelope): string {
  const id = envelope.vaultId
  if (typeof id !== 'string' || id === '' || id.includes('::')) throw new VaultError(VAULT_BAD_SCHEMA)
  return id
}

export async function prepareVaultImport(db: StoreHandle, bytes: Uint8Array, options: PrepareOptions = {}): Promise<VaultImportPreview> {
  const { envelope, inner } = await readVaultBackup(bytes, options)
  const vaultId = options.targetVaultId ? options.targetVaultId : fileTarget(envelope)
  const athlete = (await getAthlete(db, vaultId)) ?? null
  const remoteEntries = await normalizeVaultEntries(inner)
  const local = athlete ? await getEntries(db, vaultId) : []
  const { decisions, merged, summary } = reconcile(local, remoteEntries)
  return { envelope, inner, vaultId, athlete, remoteEntries, merged, decisions, summary, isNewAthlete: !athlete }
}

/**
 * Writes a prepared import in one batch: the athlete record (updated, or
 * created from the defaults), the merged sessions, the file's sections and
 * the import log. A failure rejects with nothing written.
 */
export async function commitVaultImport(
  db: StoreHandle,
  data: CommitInput,
  options: { now?: () => Date } = {},
): Promise<CommitResult> {
  const now = options.now ?? (() => new Date())
  const patch: Partial<AthleteRecord> = { lastImportAt: now().toISOString() }
  if (typeof data.displayName === 'string' && data.displayName !== '') patch.displayName = data.displayName
  const old = await getAthlete(db, data.vaultId)
  const athlete: AthleteRecord = old ? { ...old, ...patch, vaultId: data.vaultId } : newAthleteRecord(data.vaultId, patch)
  const entries = entryWrites(data.vaultId, data.merged)
  const sections = sectionWrites(data.vaultId, data.inner)
  const importId = await commitImport(db, [{ store: STORES.athletes, op: 'put', doc: athlete }, ...entries, ...sections.ops], {
    vaultId: data.vaultId,
    importedAt: now().toISOString(),
    fileName: data.fileName,
    encrypted: !!data.envelope.encrypted,
    summary: data.summary,
  })
  return { athlete, written: entries.length, sections: sections.names, importId }
}
