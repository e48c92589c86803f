// @vitest-environment node
// The vault file: canonical JSON, hashes and base64 against fixed vectors and
// node's own crypto; the reader's codes in their order; the inflation cap and
// the iteration range; exports that read back to what was written.
import { createDecipheriv, createHash, pbkdf2Sync } from 'node:crypto'
import { gunzipSync, gzipSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { canonicalJson, fromBase64, sha256Hex, toBase64 } from '../../src/imports/hash'
import { MAX_INFLATED_BYTES, clearKeyCache, deriveKey, keyCacheSize, readText } from '../../src/vault/crypto'
import { readVaultBackup, vaultErrors } from '../../src/vault/parse'
import { buildVaultPayload, writeVaultEnvelope } from '../../src/vault/exportVault'
import { FIXTURE_NOW, fixtureInner, fixtureVaultBytes, seededBytes } from '../fixtures/vaultFixture'

const enc = (s: string) => new TextEncoder().encode(s)
const gz = (s: string | Uint8Array) => new Uint8Array(gzipSync(typeof s === 'string' ? enc(s) : s))
const nodeSha = (b: Uint8Array | string) => createHash('sha256').update(b).digest('hex')

async function code(p: Promise<unknown>): Promise<string | undefined> {
  try {
    await p
  } catch (e) {
    return (e as { code?: string }).code
  }
  return 'resolved'
}

describe('canonical JSON and hashes', () => {
  it.each([
    [{ b: 1, a: [true, null, 'x'] }, '{"a":[true,null,"x"],"b":1}'],
    [{ z: { y: 2, x: [1.5, -0, 1e21, 1.5e-7] }, 'é': 'a\u0001"\\\n', B: undefined }, '{"B":null,"z":{"x":[1.5,0,1e+21,1.5e-7],"y":2},"é":"a\\u0001\\"\\\\\\n"}'],
    [[NaN, Infinity, undefined, '\ud800'], '[null,null,null,"\\ud800"]'],
    [{ '10': 1, '9': 2, a: 3, A: 4 }, '{"10":1,"9":2,"A":4,"a":3}'],
  ])('%j', (value, text) => {
    expect(canonicalJson(value)).toBe(text)
  })

  it('the same payload with keys in another order has the same canonical text', () => {
    expect(canonicalJson({ a: 1, b: { c: [1, { e: 1, d: 2 }] } })).toBe(canonicalJson({ b: { c: [1, { d: 2, e: 1 }] }, a: 1 }))
  })

  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['ventora €', nodeSha(enc('ventora €'))],
  ])('sha256Hex(%j)', async (text, hex) => {
    expect(await sha256Hex(text)).toBe(hex)
  })

  it('base64 is the standard alphabet with padding, also past one chunk', () => {
    expect(toBase64(enc('f'))).toBe('Zg==')
    expect(toBase64(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe('+//+')
    const big = seededBytes(1)(100_001)
    expect(toBase64(big)).toBe(Buffer.from(big).toString('base64'))
    expect([...fromBase64(toBase64(big))]).toEqual([...big])
  })
})

describe('readText', () => {
  it('reads plain and gzip text, drops a byte-order mark, replaces invalid bytes', async () => {
    expect(await readText(enc('{"a":1}'))).toBe('{"a":1}')
    expect(await readText(gz('\ufeffciao è'))).toBe('ciao è')
    expect(await readText(new Uint8Array([0x61, 0xff, 0x62]))).toBe('a\ufffdb')
  })

  it('a gzip bomb is refused once the inflated bytes pass the cap, reading at most one chunk beyond it', async () => {
    const bomb = gz(new Uint8Array(8 * 1024 * 1024))
    const cap = 256 * 1024
    let read = 0
    const real = ReadableStreamDefaultReader.prototype.read
    ReadableStreamDefaultReader.prototype.read = async function (this: ReadableStreamDefaultReader<Uint8Array>) {
      const r = await real.call(this)
      if (r.value) read += r.value.byteLength
      return r
    } as never
    try {
      expect(await code(readText(bomb, cap))).toBe(vaultErrors.malformed)
    } finally {
      ReadableStreamDefaultReader.prototype.read = real
    }
    expect(read).toBeGreaterThan(cap)
    expect(read).toBeLessThan(cap + 128 * 1024)
    expect(await readText(gz('x'.repeat(cap)), cap)).toHaveLength(cap)
  })

  it('the default cap is 1 GiB', () => {
    expect(MAX_INFLATED_BYTES).toBe(2 ** 30)
  })

  it('a gzip stream cut short is malformed', async () => {
    const g = gz('{"format":"x"}'.repeat(100))
    expect(await code(readText(g.subarray(0, g.length - 10)))).toBe(vaultErrors.malformed)
  })
})

const tinyEntries = [
  { kind: 'cardio', id: 'b', storageKey: 'cardio-session-b', startedAt: '2025-01-02T08:00:00.000Z', endedAt: null, updatedAt: null, deletedAt: null, hash: 'sha256:0', payload: { id: 'b' } },
  { kind: 'strength', id: 'a', storageKey: 'diary-a', startedAt: '2025-01-02T08:00:00.000Z', endedAt: null, updatedAt: null, deletedAt: null, hash: 'sha256:1', payload: { id: 'a' } },
  { kind: 'run', id: 'c', storageKey: 'x', startedAt: null, endedAt: null, updatedAt: null, deletedAt: null, hash: 'sha256:2', payload: {} },
]

describe('payload and envelope', () => {
  it('sorts entries (missing start first, equal starts by id), counts them and keeps the sections in their order', () => {
    const p = buildVaultPayload(tinyEntries, { settings: [], hrv: [1], weightLog: null, trainingProfile: { goal: 'general' }, unknown: 1 })
    expect(Object.keys(p)).toEqual(['manifest', 'entries', 'trainingProfile', 'hrv', 'settings'])
    expect((p.entries as { id: string }[]).map((e) => e.id)).toEqual(['c', 'a', 'b'])
    expect(p.manifest).toEqual({ entryCount: 3, cardioCount: 2, strengthCount: 1, startedAtMin: null, startedAtMax: '2025-01-02T08:00:00.000Z' })
    expect(buildVaultPayload([], {}).manifest).toEqual({ entryCount: 0, cardioCount: 0, strengthCount: 0, startedAtMin: null, startedAtMax: null })
  })

  it('a plain envelope has its keys in order and the checksum of the payload text, computed by node the same', async () => {
    const payload = buildVaultPayload(tinyEntries, {})
    const env = await writeVaultEnvelope(payload, { appVersion: 'vt-studio', vaultId: 'v1', now: () => FIXTURE_NOW, passphrase: '' })
    expect(Object.keys(env)).toEqual(['format', 'schemaVersion', 'appVersion', 'vaultId', 'exportedAt', 'encrypted', 'payload', 'checksum'])
    expect(env.exportedAt).toBe('2025-03-31T09:00:00.000Z')
    expect(env.checksum).toBe('sha256:' + nodeSha(JSON.stringify(payload)))
    const text = JSON.stringify(env)
    expect(text).toContain('"payload":' + JSON.stringify(payload) + ',"checksum"')
  })

  it('an encrypted envelope decrypts with node (PBKDF2-SHA256, 600000 rounds, AES-256-GCM, tag last)', async () => {
    const payload = { manifest: { entryCount: 0 }, entries: [], hrv: [{ id: '2025-01-01', rmssd: 50 }] }
    const env = await writeVaultEnvelope(payload, { passphrase: 'segreto', vaultId: 'v1', now: () => FIXTURE_NOW, randomBytes: seededBytes(9) })
    expect(Object.keys(env)).toEqual(['format', 'schemaVersion', 'appVersion', 'vaultId', 'exportedAt', 'encrypted', 'crypto', 'payload', 'checksum'])
    const c = env.crypto!
    expect(c).toMatchObject({ algorithm: 'AES-GCM', kdf: 'PBKDF2-SHA256', iterations: 600000 })
    expect(Buffer.from(c.salt, 'base64')).toEqual(Buffer.from(seededBytes(9)(16)))
    expect(env.checksum).toBe('sha256:' + nodeSha(env.payload as string))
    const raw = Buffer.from(env.payload as string, 'base64')
    const key = pbkdf2Sync('segreto', Buffer.from(c.salt, 'base64'), 600000, 32, 'sha256')
    const d = createDecipheriv('aes-256-gcm', key, Buffer.from(c.iv, 'base64'))
    d.setAuthTag(raw.subarray(raw.length - 16))
    const plain = Buffer.concat([d.update(raw.subarray(0, raw.length - 16)), d.final()]).toString('utf8')
    expect(plain).toBe(JSON.stringify(payload))
  })

  it('two exports with the same passphrase differ in salt, IV, payload and checksum', async () => {
    const a = await writeVaultEnvelope({ entries: [] }, { passphrase: 'p', vaultId: 'v' })
    const b = await writeVaultEnvelope({ entries: [] }, { passphrase: 'p', vaultId: 'v' })
    expect(a.crypto!.salt).not.toBe(b.crypto!.salt)
    expect(a.crypto!.iv).not.toBe(b.crypto!.iv)
    expect(a.payload).not.toBe(b.payload)
    expect(a.checksum).not.toBe(b.checksum)
  })

  it('an export without vaultId makes one "vault-" + UUID', async () => {
    const env = await writeVaultEnvelope({}, { randomUUID: () => '123e4567-e89b-12d3-a456-426614174000' })
    expect(env.vaultId).toBe('vault-123e4567-e89b-12d3-a456-426614174000')
    expect((await writeVaultEnvelope({})).vaultId).toMatch(/^vault-[0-9a-f-]{36}$/)
  })
})

describe('readVaultBackup', () => {
  it('the fixture file re-reads to the same inflated JSON, plain and encrypted', async () => {
    const inner = fixtureInner('vault-ada-0001')
    const plainBytes = await fixtureVaultBytes('vault-ada-0001', { inner })
    const plain = await readVaultBackup(plainBytes)
    expect(JSON.stringify(plain.inner)).toBe(JSON.stringify(inner))
    expect(JSON.stringify(plain.envelope)).toBe(gunzipSync(plainBytes).toString('utf8'))
    // Fixed clock and random source: the same file each time.
    expect(nodeSha(await fixtureVaultBytes('vault-ada-0001', { inner }))).toBe(nodeSha(plainBytes))

    const locked = await fixtureVaultBytes('vault-ada-0001', { inner, passphrase: 'segreto' })
    expect(await code(readVaultBackup(locked, { passphrase: 'sbagliata' }))).toBe(vaultErrors.badPassphrase)
    const open = await readVaultBackup(locked, { passphrase: 'segreto' })
    expect(JSON.stringify(open.inner)).toBe(JSON.stringify(inner))
    expect(open.envelope.encrypted).toBe(true)
  })

  const plain = (over: Record<string, unknown> = {}) =>
    enc(JSON.stringify({ format: 'ventora.trainingVault', schemaVersion: 1, appVersion: 'x', vaultId: 'v', exportedAt: '', encrypted: false, payload: { entries: [] }, checksum: 'sha256:00', ...over }))

  it.each([
    ['not JSON', enc('{"format":'), vaultErrors.malformed],
    ['an array', enc('[]'), vaultErrors.badSchema],
    ['another format', plain({ format: 'ventora.dashboardBackup' }), vaultErrors.badSchema],
    ['schemaVersion "1"', plain({ schemaVersion: '1' }), vaultErrors.unsupportedVersion],
    ['schemaVersion 2', plain({ schemaVersion: 2 }), vaultErrors.unsupportedVersion],
    ['a text payload in a plain vault', plain({ payload: 'abc' }), vaultErrors.malformed],
    ['a list payload in a plain vault', plain({ payload: [] }), vaultErrors.malformed],
    ['encrypted without passphrase', plain({ encrypted: true }), vaultErrors.badPassphrase],
  ])('%s', async (_name, bytes, expected) => {
    expect(await code(readVaultBackup(bytes))).toBe(expected)
  })

  it('unsupported versions carry the value found', async () => {
    const e = await readVaultBackup(plain({ schemaVersion: '1' })).catch((x) => x)
    expect(e.message).toBe(vaultErrors.unsupportedVersion)
    expect(e.observedSchemaVersion).toBe('1')
  })

  it('a plain vault with a wrong checksum is read; a passphrase given for it is ignored; uncompressed text is read', async () => {
    const r = await readVaultBackup(plain(), { passphrase: 'whatever' })
    expect(r.inner).toEqual({ entries: [] })
  })

  const lockedWith = async (crypto: Record<string, unknown>, over: Record<string, unknown> = {}) => {
    const env = await writeVaultEnvelope({ entries: [] }, { passphrase: 'pw', vaultId: 'v', randomBytes: seededBytes(3) })
    return enc(JSON.stringify({ ...env, crypto: { ...env.crypto, ...crypto }, ...over }))
  }

  it.each([
    ['salt not text', { salt: 1 }, vaultErrors.badSchema],
    ['another algorithm', { algorithm: 'AES-CBC' }, vaultErrors.badSchema],
    ['another kdf', { kdf: 'scrypt' }, vaultErrors.badSchema],
    ['iterations as text', { iterations: '600000' }, vaultErrors.badSchema],
    ['zero iterations', { iterations: 0 }, vaultErrors.badSchema],
    ['10^10 iterations', { iterations: 1e10 }, vaultErrors.badSchema],
    ['fractional iterations', { iterations: 1000.5 }, vaultErrors.badSchema],
    ['negative iterations', { iterations: -5 }, vaultErrors.badSchema],
  ])('encrypted vault with %s', async (_name, crypto, expected) => {
    const file = await lockedWith(crypto)
    clearKeyCache()
    expect(await code(readVaultBackup(file, { passphrase: 'pw' }))).toBe(expected)
    // Refused before any key derivation.
    expect(keyCacheSize()).toBe(0)
  })

  it('an encrypted vault: checksum checked before decryption, a missing one not checked, a gzip plaintext inflated', async () => {
    expect(await code(readVaultBackup(await lockedWith({}, { checksum: 'sha256:' + '0'.repeat(64) }), { passphrase: 'wrong' }))).toBe(vaultErrors.badChecksum)
    expect((await readVaultBackup(await lockedWith({}, { checksum: undefined }), { passphrase: 'pw' })).inner).toEqual({ entries: [] })
    expect(await code(readVaultBackup(await lockedWith({}, { payload: 5 }), { passphrase: 'pw' }))).toBe(vaultErrors.malformed)

    const salt = seededBytes(4)(16)
    const iv = seededBytes(5)(12)
    const key = await deriveKey('pw', salt, 1000)
    const cipher = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, gz('{"hrv":[]}') as BufferSource))
    const payload = toBase64(cipher)
    const file = enc(JSON.stringify({ format: 'ventora.trainingVault', schemaVersion: 1, encrypted: 1, crypto: { algorithm: 'AES-GCM', kdf: 'PBKDF2-SHA256', iterations: 1000, salt: toBase64(salt), iv: toBase64(iv) }, payload }))
    expect((await readVaultBackup(file, { passphrase: 'pw' })).inner).toEqual({ hrv: [] })
  })

  it('derived keys are cached by a digest, not by the passphrase, and emptied on request', async () => {
    clearKeyCache()
    const salt = seededBytes(6)(16)
    const a = await deriveKey('one', salt, 1000)
    expect(await deriveKey('one', salt, 1000)).toBe(a)
    expect(await deriveKey('one', salt, 1001)).not.toBe(a)
    expect(keyCacheSize()).toBe(2)
    clearKeyCache()
    expect(keyCacheSize()).toBe(0)
    expect(await deriveKey('one', salt, 1000)).not.toBe(a)
    expect(await code(deriveKey('one', salt, 1e10))).toBe(vaultErrors.badSchema)
  })
})
