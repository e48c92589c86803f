// Compression and encryption of the backup formats: gzip through the web
// platform's streams (inflation capped), PBKDF2-SHA256 keys kept for the life
// of the page, AES-256-GCM.
import { VAULT_BAD_SCHEMA, VAULT_MALFORMED, VaultError } from './errors'
import { sha256HexBytes } from '../imports/hash'

export const cryptoParams = Object.freeze({
  algorithm: 'AES-GCM',
  kdf: 'PBKDF2-SHA256',
  iterations: 600000,
  saltLength: 16,
  ivLength: 12,
  keyLength: 256,
} as const)

/** The most inflated bytes `readText` accepts by default: 1 GiB. */
export const MAX_INFLATED_BYTES = 1024 * 1024 * 1024

/** The range of PBKDF2 iteration counts that a file may ask for. */
export const MIN_ITERATIONS = 1
export const MAX_ITERATIONS = 10_000_000

/** Whether a file's iteration count is one this program derives a key with. */
export function validIterations(n: unknown): n is number {
  return typeof n === 'number' && Number.isInteger(n) && n >= MIN_ITERATIONS && n <= MAX_ITERATIONS
}

export function isGzip(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b
}

/** The gzip stream of the UTF-8 text, as a binary blob. */
export async function gzipText(text: string): Promise<Blob> {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'))
  const gz = await new Response(stream).arrayBuffer()
  return new Blob([gz], { type: 'application/octet-stream' })
}

/**
 * The bytes as text: inflated first when they are gzip, then decoded as UTF-8
 * (a leading byte-order mark dropped, invalid sequences as U+FFFD). Inflation
 * stops with vault/malformed as soon as the inflated bytes pass `maxBytes`,
 * having read at most one chunk beyond it.
 */
export async function readText(bytes: Uint8Array, maxBytes: number = MAX_INFLATED_BYTES): Promise<string> {
  if (!isGzip(bytes)) return new TextDecoder('utf-8').decode(bytes)
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream('gzip'))
  const reader = stream.getReader()
  const decoder = new TextDecoder('utf-8')
  const parts: string[] = []
  let total = 0
  try {
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      total += value.byteLength
      if (total > maxBytes) {
        await reader.cancel().catch(() => undefined)
        throw new VaultError(VAULT_MALFORMED)
      }
      parts.push(decoder.decode(value, { stream: true }))
    }
  } catch (e) {
    if (e instanceof VaultError) throw e
    throw new VaultError(VAULT_MALFORMED)
  } finally {
    reader.releaseLock()
  }
  parts.push(decoder.decode())
  return parts.join('')
}

// Derived keys, kept for the life of the page (until `clearKeyCache`). The key
// of the cache is a SHA-256 over the iteration count, the salt and the
// passphrase, each preceded by its length, so no passphrase text is kept.
const keyCache = new Map<string, Promise<CryptoKey>>()

function lengthPrefixed(parts: Uint8Array[]): Uint8Array {
  const size = parts.reduce((n, p) => n + 4 + p.length, 0)
  const out = new Uint8Array(size)
  const view = new DataView(out.buffer)
  let at = 0
  for (const p of parts) {
    view.setUint32(at, p.length)
    out.set(p, at + 4)
    at += 4 + p.length
  }
  return out
}

async function cacheKey(passphrase: string, salt: Uint8Array, iterations: number): Promise<string> {
  const enc = new TextEncoder()
  return sha256HexBytes(lengthPrefixed([enc.encode(String(iterations)), salt, enc.encode(passphrase)]))
}

/** Forgets every derived key (the import view calls it when it closes). */
export function clearKeyCache(): void {
  keyCache.clear()
}

/** How many derived keys are kept (for tests). */
export function keyCacheSize(): number {
  return keyCache.size
}

/**
 * The AES-GCM key of a passphrase: PBKDF2 with HMAC-SHA-256, 256 bits. A count
 * that is not a finite number means 600000; one outside 1..10,000,000 or not
 * whole is refused with vault/bad-schema before any derivation.
 */
export async function deriveKey(passphrase: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const n = Number.isFinite(iterations) ? iterations : cryptoParams.iterations
  if (!validIterations(n)) throw new VaultError(VAULT_BAD_SCHEMA)
  const id = await cacheKey(passphrase, salt, n)
  let key = keyCache.get(id)
  if (!key) {
    key = derive(passphrase, salt, n)
    keyCache.set(id, key)
    key.catch(() => keyCache.delete(id))
  }
  return key
}

async function derive(passphrase: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(passphrase), 'PBKDF2', false, ['deriveKey'])
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    material,
    { name: 'AES-GCM', length: cryptoParams.keyLength },
    false,
    ['encrypt', 'decrypt'],
  )
}

/** AES-GCM, no additional data; the 128-bit tag follows the ciphertext. */
export async function encryptBytes(key: CryptoKey, plain: Uint8Array, iv: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, plain as BufferSource))
}

/** Rejects on a wrong key or altered data. */
export async function decryptBytes(key: CryptoKey, cipher: Uint8Array, iv: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, cipher as BufferSource))
}
