// The import of a vault received from the phone into the page's athlete (the
// vault source's prepare and commit), and the text of a failed import.
import { getDb } from '../db'
import { VAULT_BAD_PASSPHRASE } from '../vault/errors'
import { commitVaultImport, prepareVaultImport } from './vault'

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
