// Writing a vault backup: the payload of one athlete (sorted entries, a
// manifest, the named sections), the envelope (plain or encrypted with a
// passphrase) and the gzip file handed to the user.
import { STORES } from '../db/names'
import type { StoreHandle } from '../db/types'
import type { EntryRecord, TrainingEntry } from '../db/entries'
import { SECTION_NAMES, sectionKey, type SectionRecord } from '../db/sections'
import { cryptoParams, deriveKey, encryptBytes, gzipText } from './crypto'
import { sha256Hex, toBase64 } from '../imports/hash'
import { VAULT_FORMAT, VAULT_SCHEMA_VERSION, type VaultEnvelope } from './parse'

export { downloadBlob } from '../platform/download'

export const VAULT_FILE_NAME = 'ventora-training-vault.vtbackup'
export const DEFAULT_APP_VERSION = 'vt-studio'

export interface VaultManifest {
  entryCount: number
  cardioCount: number
  strengthCount: number
  startedAtMin: string | null
  startedAtMax: string | null
}

/** The clock and the random source of a write (tests fix them). */
export interface WriteSources {
  now?: () => Date
  randomBytes?: (n: number) => Uint8Array
  randomUUID?: () => string
}

export interface WriteVaultOptions extends WriteSources {
  passphrase?: unknown
  appVersion?: unknown
  vaultId?: string
}

const platformRandom = (n: number) => crypto.getRandomValues(new Uint8Array(n))

const text = (v: unknown) => (typeof v === 'string' ? v : '')

/** Ascending `startedAt` as text (missing first), then `id` in locale order. */
export function compareEntries(a: { startedAt?: unknown; id?: unknown }, b: { startedAt?: unknown; id?: unknown }): number {
  const sa = text(a.startedAt)
  const sb = text(b.startedAt)
  if (sa !== sb) return sa < sb ? -1 : 1
  return text(a.id).localeCompare(text(b.id))
}

export function buildVaultPayload(
  entries: readonly TrainingEntry[],
  sections: Readonly<Record<string, unknown>> = {},
): Record<string, unknown> {
  const sorted = [...entries].sort(compareEntries)
  const strengthCount = sorted.filter((e) => e.kind === 'strength').length
  const first = sorted[0]
  const last = sorted[sorted.length - 1]
  const manifest: VaultManifest = {
    entryCount: sorted.length,
    cardioCount: sorted.length - strengthCount,
    strengthCount,
    startedAtMin: first?.startedAt ?? null,
    startedAtMax: last?.startedAt ?? null,
  }
  const payload: Record<string, unknown> = { manifest, entries: sorted }
  for (const name of SECTION_NAMES) {
    const v = sections[name]
    if (v !== null && v !== undefined) payload[name] = v
  }
  return payload
}

/** A fresh athlete identity: "vault-" and a random UUID (or 16 random letters and digits). */
export function newVaultId(sources: WriteSources = {}): string {
  const uuid = sources.randomUUID ?? (typeof crypto.randomUUID === 'function' ? () => crypto.randomUUID() : null)
  if (uuid) return `vault-${uuid()}`
  const random = sources.randomBytes ?? platformRandom
  return `vault-${toBase64(random(12)).replace(/[^A-Za-z0-9]/g, '').slice(0, 16)}`
}

/** The envelope of a payload; encrypted when `passphrase` is a non-empty text. */
export async function writeVaultEnvelope(payload: Record<string, unknown>, options: WriteVaultOptions = {}): Promise<VaultEnvelope> {
  const now = options.now ?? (() => new Date())
  const random = options.randomBytes ?? platformRandom
  const base = {
    format: VAULT_FORMAT,
    schemaVersion: VAULT_SCHEMA_VERSION,
    appVersion: text(options.appVersion),
    vaultId: options.vaultId ?? newVaultId(options),
    exportedAt: now().toISOString(),
  }
  const plainText = JSON.stringify(payload)
  const passphrase = options.passphrase
  if (typeof passphrase !== 'string' || passphrase === '') {
    return { ...base, encrypted: false, payload, checksum: `sha256:${await sha256Hex(plainText)}` }
  }
  const salt = random(cryptoParams.saltLength)
  const iv = random(cryptoParams.ivLength)
  const key = await deriveKey(passphrase, salt, cryptoParams.iterations)
  const cipher = toBase64(await encryptBytes(key, new TextEncoder().encode(plainText), iv))
  return {
    ...base,
    encrypted: true,
    crypto: {
      algorithm: cryptoParams.algorithm,
      kdf: cryptoParams.kdf,
      iterations: cryptoParams.iterations,
      salt: toBase64(salt),
      iv: toBase64(iv),
    },
    payload: cipher,
    checksum: `sha256:${await sha256Hex(cipher)}`,
  }
}

export interface ExportOptions extends WriteSources {
  passphrase?: unknown
  appVersion?: unknown
}

/** Reads the athlete's entries and sections and makes the gzip vault file. */
export async function exportAthleteVault(
  db: StoreHandle,
  vaultId: string,
  options: ExportOptions = {},
): Promise<{ blob: Blob; fileName: string }> {
  const rows = await db.getAllFromIndex<EntryRecord>(STORES.entries, 'byVault', vaultId)
  const sections: Record<string, unknown> = {}
  for (const name of SECTION_NAMES) {
    const r = await db.get<SectionRecord>(STORES.sections, sectionKey(vaultId, name))
    if (r != null && r.value !== null && r.value !== undefined) sections[name] = r.value
  }
  const payload = buildVaultPayload(rows.map((r) => r.entry), sections)
  const envelope = await writeVaultEnvelope(payload, {
    ...options,
    appVersion: options.appVersion == null ? DEFAULT_APP_VERSION : options.appVersion,
    vaultId,
  })
  return { blob: await gzipText(JSON.stringify(envelope)), fileName: VAULT_FILE_NAME }
}
