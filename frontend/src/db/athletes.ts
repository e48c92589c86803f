// Athlete records: defaults, merges and removal with everything that belongs
// to the athlete.
import { STORES } from './names'
import type { Key, StoreHandle } from './types'

export const ATHLETE_PALETTE = Object.freeze([
  '#ff6b35', '#4cc9f0', '#a78bfa', '#22d3ee', '#f472b6', '#34d399', '#fbbf24',
] as const)

export interface AthleteRecord {
  vaultId: string
  displayName: string
  color: string
  avatarSeed: number
  createdAt: string
  lastImportAt: string | null
  notes: string
  archived: boolean
  anchors: Record<string, unknown>
  [extra: string]: unknown
}

export type AthletePatch = Partial<AthleteRecord>

/** 7, then ×31 plus the first UTF-16 unit of each code point, modulo 2^32. */
export function athleteHash(vaultId: string): number {
  let h = 7
  for (const ch of vaultId) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0
  return h
}

export function athleteColor(vaultId: string): string {
  return ATHLETE_PALETTE[athleteHash(vaultId) % ATHLETE_PALETTE.length]
}

export function newAthleteRecord(vaultId: string, patch: AthletePatch = {}, now: Date = new Date()): AthleteRecord {
  const seed = athleteHash(vaultId)
  return {
    vaultId,
    displayName: patch.displayName ? patch.displayName : vaultId.slice(0, 12),
    color: patch.color ? patch.color : ATHLETE_PALETTE[seed % ATHLETE_PALETTE.length],
    avatarSeed: seed,
    createdAt: now.toISOString(),
    lastImportAt: null,
    notes: '',
    archived: false,
    anchors: {},
  }
}

export function getAthlete(db: StoreHandle, vaultId: string): Promise<AthleteRecord | undefined> {
  return db.get<AthleteRecord>(STORES.athletes, vaultId)
}

export function listAthletes(db: StoreHandle): Promise<AthleteRecord[]> {
  return db.getAll<AthleteRecord>(STORES.athletes)
}

export async function upsertAthlete(db: StoreHandle, vaultId: string, patch: AthletePatch = {}): Promise<AthleteRecord> {
  const old = await getAthlete(db, vaultId)
  const rec = old ? { ...old, ...patch, vaultId } : newAthleteRecord(vaultId, patch)
  await db.put(STORES.athletes, rec)
  return rec
}

export async function updateAthlete(db: StoreHandle, vaultId: string, patch: AthletePatch): Promise<AthleteRecord> {
  const old = await getAthlete(db, vaultId)
  if (!old) throw new Error('athlete/not-found')
  const rec = { ...old, ...patch, vaultId }
  await db.put(STORES.athletes, rec)
  return rec
}

/**
 * Whether a record of a keyed collection belongs to the athlete. A record that
 * carries its own `vaultId` is judged by that field alone, so removing "ab"
 * never touches records of an athlete "ab::x"; the "<vaultId>::" key prefix
 * decides only for records without one.
 */
export function belongsToAthlete(record: { vaultId?: unknown; key?: unknown }, vaultId: string): boolean {
  if (record.vaultId !== undefined && record.vaultId !== null) return record.vaultId === vaultId
  return typeof record.key === 'string' && record.key.startsWith(vaultId + '::')
}

/** Deletes the athlete and its records, one store call per deletion (no transaction spans them). */
export async function deleteAthlete(db: StoreHandle, vaultId: string): Promise<void> {
  for (const store of [STORES.entries, STORES.imports]) {
    const keys = await db.getAllKeysFromIndex(store, 'byVault', vaultId)
    for (const key of keys) await db.delete(store, key)
  }
  for (const store of [STORES.sections, STORES.analyses, STORES.setLogs, STORES.exerciseMap]) {
    const all = await db.getAll<{ key: Key; vaultId?: unknown }>(store)
    for (const rec of all) if (belongsToAthlete(rec, vaultId)) await db.delete(store, rec.key)
  }
  await db.delete(STORES.athletes, vaultId)
}
