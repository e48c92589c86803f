// The full dashboard backup: every record of the eight collections and, on
// the desktop, the studio database's export, in the vault's envelope
// (compression, encryption, checksum). A restore is read and checked as a
// whole first (nothing written), confirmed by the user, then written: the
// studio database, then every collection in one batch.
import { backup as crmBackup } from '../crm/api'
import { DB_NAME, DB_VERSION, KEY_PATHS, STORES, isDesktop, isKeptCard, type StoreName } from '../db'
import type { BatchOp, Key, StoreHandle } from '../db/types'
import { cryptoParams, decryptBytes, deriveKey, encryptBytes, gzipText, readText } from '../vault/crypto'
import {
  VAULT_BAD_CHECKSUM, VAULT_BAD_PASSPHRASE, VAULT_BAD_SCHEMA, VAULT_MALFORMED, VAULT_UNSUPPORTED_VERSION, VaultError,
} from '../vault/errors'
import { fromBase64, sha256Hex, toBase64 } from './hash'
import { isPlainObject } from '../vault/parse'

export const DASHBOARD_FORMAT = 'ventora.dashboardBackup'
export const DASHBOARD_SCHEMA_VERSION = 2
export const DASHBOARD_READ_VERSIONS: readonly number[] = [1, 2]

/** The code of a restore that failed after it began writing. */
export const DASHBOARD_INCOMPLETE = 'dashboard/incomplete'

export class DashboardRestoreError extends Error {
  readonly code = DASHBOARD_INCOMPLETE
  constructor(readonly cause: unknown, readonly failedAt: string) {
    super(DASHBOARD_INCOMPLETE)
    this.name = 'DashboardRestoreError'
  }
}

// Summaries and the overviews' parts of them are made again from the entries.
const STORE_LIST = (Object.values(STORES) as StoreName[]).filter((n) => n !== STORES.summaries && n !== STORES.overviews)

export type StoreCounts = Record<StoreName, number>

export interface DashboardExportOptions {
  passphrase?: unknown
  appVersion?: unknown
  now?: () => Date
  randomBytes?: (n: number) => Uint8Array
}

const platformRandom = (n: number) => crypto.getRandomValues(new Uint8Array(n))

/** "ventora-dashboard-" + the UTC date of the export + ".vtbackup". */
export function dashboardFileName(exportedAt: string): string {
  return `ventora-dashboard-${exportedAt.slice(0, 10)}.vtbackup`
}

export async function exportDashboard(db: StoreHandle, options: DashboardExportOptions = {}): Promise<{ blob: Blob; fileName: string }> {
  const stores: Record<string, unknown[]> = {}
  const counts = {} as StoreCounts
  for (const name of STORE_LIST) {
    const all = (await db.getAll(name)) ?? []
    // Kept roster cards are worked out again from the entries.
    const rows = name === STORES.meta ? all.filter((r) => !isKeptCard(r)) : all
    stores[name] = rows
    counts[name] = rows.length
  }
  const exportedAt = (options.now ?? (() => new Date()))().toISOString()
  const payload: Record<string, unknown> = {
    manifest: { dbName: DB_NAME, dbVersion: DB_VERSION, athleteCount: counts.athletes, counts, exportedAt },
    stores,
  }
  if (isDesktop()) payload.crm = await crmBackup.export()

  const base = {
    format: DASHBOARD_FORMAT,
    schemaVersion: DASHBOARD_SCHEMA_VERSION,
    appVersion: typeof options.appVersion === 'string' ? options.appVersion : '',
    exportedAt,
  }
  const plainText = JSON.stringify(payload)
  let envelope: Record<string, unknown>
  if (typeof options.passphrase !== 'string' || options.passphrase === '') {
    envelope = { ...base, encrypted: false, payload, checksum: `sha256:${await sha256Hex(plainText)}` }
  } else {
    const random = options.randomBytes ?? platformRandom
    const salt = random(cryptoParams.saltLength)
    const iv = random(cryptoParams.ivLength)
    const key = await deriveKey(options.passphrase, salt, cryptoParams.iterations)
    const cipher = toBase64(await encryptBytes(key, new TextEncoder().encode(plainText), iv))
    envelope = {
      ...base,
      encrypted: true,
      crypto: {
        algorithm: cryptoParams.algorithm, kdf: cryptoParams.kdf, iterations: cryptoParams.iterations,
        salt: toBase64(salt), iv: toBase64(iv),
      },
      payload: cipher,
      checksum: `sha256:${await sha256Hex(cipher)}`,
    }
  }
  return { blob: await gzipText(JSON.stringify(envelope)), fileName: dashboardFileName(exportedAt) }
}

export interface BackupPeek {
  format: string
  encrypted: boolean
  schemaVersion: unknown
  exportedAt: unknown
}

/** The head of any backup file, or null when it is not a JSON object with a text `format`. Never rejects. */
export async function peekBackup(bytes: Uint8Array): Promise<BackupPeek | null> {
  try {
    const env = JSON.parse(await readText(bytes))
    if (!isPlainObject(env) || typeof env.format !== 'string') return null
    return { format: env.format, encrypted: !!env.encrypted, schemaVersion: env.schemaVersion, exportedAt: env.exportedAt }
  } catch {
    return null
  }
}

/** What a restore will write, checked as a whole before the first write. */
export interface DashboardRestorePlan {
  exportedAt: string | null
  /** Records per collection that will replace the stored ones. */
  counts: StoreCounts
  athleteCount: number
  /** The studio database's document, only on the desktop and when the backup has one. */
  crm: Record<string, unknown> | null
  /** Members in that document (shown before the restore). */
  crmMembers: number | null
  records: Record<StoreName, Record<string, unknown>[]>
}

export interface DashboardRestoreResult {
  counts: StoreCounts
  crmMembers: number | null
  exportedAt: string | null
  athleteCount: number
}

function malformed(): never {
  throw new VaultError(VAULT_MALFORMED)
}

async function parseEnvelope(bytes: Uint8Array): Promise<Record<string, unknown>> {
  let env: unknown
  try {
    env = JSON.parse(await readText(bytes))
  } catch {
    malformed()
  }
  if (!isPlainObject(env) || env.format !== DASHBOARD_FORMAT) throw new VaultError(VAULT_BAD_SCHEMA)
  if (typeof env.schemaVersion !== 'number' || !DASHBOARD_READ_VERSIONS.includes(env.schemaVersion)) {
    const e = new VaultError(VAULT_UNSUPPORTED_VERSION)
    e.observedSchemaVersion = env.schemaVersion
    throw e
  }
  return env
}

async function openContent(env: Record<string, unknown>, passphrase: unknown): Promise<Record<string, unknown>> {
  const checksum = typeof env.checksum === 'string' && env.checksum.startsWith('sha256:') ? env.checksum.slice(7) : null
  if (!env.encrypted) {
    if (!isPlainObject(env.payload)) malformed()
    if (checksum !== null && checksum !== (await sha256Hex(JSON.stringify(env.payload)))) throw new VaultError(VAULT_BAD_CHECKSUM)
    return env.payload
  }
  if (typeof passphrase !== 'string' || passphrase === '') throw new VaultError(VAULT_BAD_PASSPHRASE)
  const block = isPlainObject(env.crypto) ? env.crypto : {}
  if (typeof block.salt !== 'string' || typeof block.iv !== 'string' || typeof block.iterations !== 'number' || !Number.isFinite(block.iterations)) {
    throw new VaultError(VAULT_BAD_SCHEMA)
  }
  if (typeof env.payload !== 'string') malformed()
  if (checksum !== null && checksum !== (await sha256Hex(env.payload))) throw new VaultError(VAULT_BAD_CHECKSUM)
  let salt: Uint8Array, iv: Uint8Array, cipher: Uint8Array
  try {
    salt = fromBase64(block.salt)
    iv = fromBase64(block.iv)
    cipher = fromBase64(env.payload)
  } catch {
    malformed()
  }
  const key = await deriveKey(passphrase, salt, block.iterations)
  let plain: Uint8Array
  try {
    plain = await decryptBytes(key, cipher, iv)
  } catch {
    throw new VaultError(VAULT_BAD_PASSPHRASE)
  }
  let content: unknown
  try {
    content = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain))
  } catch {
    malformed()
  }
  if (!isPlainObject(content)) malformed()
  return content
}

const validKey = (k: unknown): k is Key => typeof k === 'string' || (typeof k === 'number' && Number.isFinite(k))

/**
 * Reads, verifies (decrypting when needed) and checks a whole dashboard
 * backup; writes nothing. Every record must be an object with a valid key
 * (null records are dropped), and a CRM document must have its `version` and
 * `tables`; anything else rejects with vault/malformed.
 */
export async function readDashboardBackup(bytes: Uint8Array, options: { passphrase?: unknown } = {}): Promise<DashboardRestorePlan> {
  const env = await parseEnvelope(bytes)
  const content = await openContent(env, options.passphrase)
  const stores = isPlainObject(content.stores) ? content.stores : {}
  const records = {} as Record<StoreName, Record<string, unknown>[]>
  const counts = {} as StoreCounts
  for (const name of STORE_LIST) {
    const given = stores[name]
    const list = Array.isArray(given) ? given.filter((r) => r !== null) : []
    const keyPath = KEY_PATHS[name]
    for (const r of list) if (!isPlainObject(r) || !validKey(r[keyPath])) malformed()
    records[name] = list as Record<string, unknown>[]
    counts[name] = list.length
  }
  let crm: Record<string, unknown> | null = null
  let crmMembers: number | null = null
  if (isDesktop() && content.crm !== undefined) {
    const doc = content.crm
    if (!isPlainObject(doc) || typeof doc.version !== 'number' || !isPlainObject(doc.tables)) malformed()
    crm = doc
    const members = doc.tables.members
    crmMembers = Array.isArray(members) ? members.length : 0
  }
  const manifest = isPlainObject(content.manifest) ? content.manifest : {}
  const exportedAt = typeof env.exportedAt === 'string' ? env.exportedAt : typeof manifest.exportedAt === 'string' ? manifest.exportedAt : null
  return { exportedAt, counts, athleteCount: counts.athletes, crm, crmMembers, records }
}

/**
 * Writes a checked backup. Every collection's writes (deleting the stored
 * records the backup lacks, putting the backup's) are built first and then
 * written in one batch, so the collections are restored all together or not
 * at all. On the desktop the studio database is imported first, after a copy
 * of it was taken: when the collections then fail, that copy is imported
 * back. A failure rejects with the store's or the CRM's error and leaves
 * everything as it was; only when the copy cannot be put back does it reject
 * with `DashboardRestoreError` (the studio database is then the backup's).
 */
export async function writeDashboardRestore(db: StoreHandle, plan: DashboardRestorePlan): Promise<DashboardRestoreResult> {
  const ops: BatchOp[] = []
  for (const name of STORE_LIST) {
    const keyPath = KEY_PATHS[name]
    const list = plan.records[name]
    const keep = new Set(list.map((r) => JSON.stringify(r[keyPath])))
    const stored = (await db.getAll<Record<string, unknown>>(name)) ?? []
    for (const r of stored) {
      const k = r?.[keyPath]
      if (validKey(k) && !keep.has(JSON.stringify(k))) ops.push({ store: name, op: 'delete', key: k })
    }
    for (const r of list) ops.push({ store: name, op: 'put', doc: r })
  }
  let crmBefore: unknown = null
  if (plan.crm) {
    crmBefore = await crmBackup.export()
    await crmBackup.import(plan.crm)
  }
  try {
    await db.batch(ops)
  } catch (e) {
    if (plan.crm) {
      try {
        await crmBackup.import(crmBefore)
      } catch {
        throw new DashboardRestoreError(e, 'crm')
      }
    }
    throw e
  }
  return { counts: plan.counts, crmMembers: plan.crm ? plan.crmMembers : null, exportedAt: plan.exportedAt, athleteCount: plan.athleteCount }
}

/** Reads, checks and writes in one go (callers that confirm first use the two steps). */
export async function restoreDashboard(db: StoreHandle, bytes: Uint8Array, options: { passphrase?: unknown } = {}): Promise<DashboardRestoreResult> {
  return writeDashboardRestore(db, await readDashboardBackup(bytes, options))
}
