// The closed list of codes that reading a backup fails with; views choose
// their texts by the code.

export const VAULT_MALFORMED = 'vault/malformed'
export const VAULT_BAD_SCHEMA = 'vault/bad-schema'
export const VAULT_UNSUPPORTED_VERSION = 'vault/unsupported-version'
export const VAULT_BAD_CHECKSUM = 'vault/bad-checksum'
export const VAULT_BAD_PASSPHRASE = 'vault/bad-passphrase'

export const vaultErrors = Object.freeze({
  malformed: VAULT_MALFORMED,
  badSchema: VAULT_BAD_SCHEMA,
  unsupportedVersion: VAULT_UNSUPPORTED_VERSION,
  badChecksum: VAULT_BAD_CHECKSUM,
  badPassphrase: VAULT_BAD_PASSPHRASE,
} as const)

export type VaultErrorCode = (typeof vaultErrors)[keyof typeof vaultErrors]

/** A failure of a backup read: `code` and `message` are both the code. */
export class VaultError extends Error {
  readonly code: VaultErrorCode
  observedSchemaVersion?: unknown
  constructor(code: VaultErrorCode) {
    super(code)
    this.name = 'VaultError'
    this.code = code
  }
}

export function isVaultError(e: unknown): e is VaultError {
  return e instanceof VaultError
}
