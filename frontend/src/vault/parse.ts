// Reading a vault backup: text (inflated when gzip), envelope checks in a
// fixed order, and the decryption of a passphrase-protected payload.
import { decryptBytes, deriveKey, readText, validIterations } from './crypto'
import {
  VAULT_BAD_CHECKSUM, VAULT_BAD_PASSPHRASE, VAULT_BAD_SCHEMA, VAULT_MALFORMED, VAULT_UNSUPPORTED_VERSION, VaultError,
} from './errors'
import { fromBase64, sha256Hex } from '../imports/hash'

export { vaultErrors, VaultError, isVaultError, type VaultErrorCode } from './errors'

export const VAULT_FORMAT = 'ventora.trainingVault'
export const VAULT_SCHEMA_VERSION = 1

export interface VaultCryptoBlock {
  algorithm: string
  kdf: string
  iterations: number
  salt: string
  iv: string
}

export interface VaultEnvelope {
  format: string
  schemaVersion: number
  appVersion: string
  vaultId?: string
  exportedAt: string
  encrypted: boolean
  crypto?: VaultCryptoBlock
  payload: Record<string, unknown> | string
  checksum: string
  [extra: string]: unknown
}

export interface ReadVaultOptions {
  passphrase?: unknown
  /** Cap on the inflated bytes of the file and of a gzip plaintext. */
  maxInflatedBytes?: number
}

export interface ReadVault {
  envelope: VaultEnvelope
  inner: Record<string, unknown>
}

export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

async function parseJson(bytes: Uint8Array, maxBytes: number | undefined): Promise<unknown> {
  let text: string
  try {
    text = await readText(bytes, maxBytes)
  } catch {
    throw new VaultError(VAULT_MALFORMED)
  }
  try {
    return JSON.parse(text)
  } catch {
    throw new VaultError(VAULT_MALFORMED)
  }
}

/** Reads a vault file; rejects with a `VaultError` carrying one of the five codes. */
export async function readVaultBackup(bytes: Uint8Array, options: ReadVaultOptions = {}): Promise<ReadVault> {
  const env = await parseJson(bytes, options.maxInflatedBytes)
  if (!isPlainObject(env) || env.format !== VAULT_FORMAT) throw new VaultError(VAULT_BAD_SCHEMA)
  if (env.schemaVersion !== VAULT_SCHEMA_VERSION) {
    const e = new VaultError(VAULT_UNSUPPORTED_VERSION)
    e.observedSchemaVersion = env.schemaVersion
    throw e
  }
  const envelope = env as VaultEnvelope
  if (!env.encrypted) {
    if (!isPlainObject(env.payload)) throw new VaultError(VAULT_MALFORMED)
    return { envelope, inner: env.payload }
  }

  const passphrase = options.passphrase
  if (typeof passphrase !== 'string' || passphrase === '') throw new VaultError(VAULT_BAD_PASSPHRASE)
  const block = isPlainObject(env.crypto) ? env.crypto : {}
  if (
    typeof block.salt !== 'string' || typeof block.iv !== 'string'
    || block.algorithm !== 'AES-GCM' || block.kdf !== 'PBKDF2-SHA256'
    // A count outside 1..10,000,000 would freeze the page or fail uncoded.
    || !validIterations(block.iterations)
  ) {
    throw new VaultError(VAULT_BAD_SCHEMA)
  }
  if (typeof env.payload !== 'string') throw new VaultError(VAULT_MALFORMED)
  if (typeof env.checksum === 'string' && env.checksum.startsWith('sha256:')) {
    if (env.checksum.slice(7) !== (await sha256Hex(env.payload))) throw new VaultError(VAULT_BAD_CHECKSUM)
  }
  const key = await deriveKey(passphrase, fromBase64(block.salt), block.iterations)
  let plain: Uint8Array
  try {
    plain = await decryptBytes(key, fromBase64(env.payload), fromBase64(block.iv))
  } catch {
    throw new VaultError(VAULT_BAD_PASSPHRASE)
  }
  const inner = await parseJson(plain, options.maxInflatedBytes)
  if (!isPlainObject(inner)) throw new VaultError(VAULT_MALFORMED)
  return { envelope, inner }
}
