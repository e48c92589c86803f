// The import of a vault received from the phone into the page's athlete, and
// the text of a failed import.
import { getDb } from '../../../db'
import { VAULT_BAD_PASSPHRASE } from '../../../vault/errors'
import { commitVaultImport, prepareVaultImport } from '../../../imports/vault'

export async function importReceived(bytes: Uint8Array, vaultId: string, passphrase: string, displayName: string, fileName: string): Promise<number> {
  const db = await getDb()
  const prep = await prepareVaultImport(db, bytes, { targetVaultId: vaultId, passphrase })
  const out = await commitVaultImport(db, { ...prep, displayName, fileName })
  return out.written
}

export function importErrorKey(e: unknown): string {
  const code = e !== null && typeof e === 'object' ? (e as { code?: unknown }).code : undefined
  return code === VAULT_BAD_PASSPHRASE ? 'athleteSync.err.badPassphrase' : 'athleteSync.err.importFailed'
}

export const percentOf = (done: number, total: number) => (total > 0 ? Math.round((done / total) * 100) : 0)
export const mb = (bytes: number) => (bytes / 1048576).toFixed(1)

/** The QR panel's timing: a new code every minute, none after five, retries within 65 s of each code. */
export const QR_RENEW_MS = 60_000
export const QR_EXPIRE_MS = 300_000
export const QR_RETRY_WINDOW_MS = 65_000
