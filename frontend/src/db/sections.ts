// The athletes' named sections: one record of `sections` per athlete and
// name, keyed "<vaultId>::<name>", each value stored whole.
import { STORES } from './names'
import type { StoreHandle } from './types'

export interface SectionRecord {
  key: string
  vaultId: string
  name: string
  value: unknown
}

/** The nineteen sections an export writes, in its order. */
export const SECTION_NAMES = Object.freeze([
  'gamificationState', 'trainingProfile', 'activePlanStrength', 'activePlanCardio', 'treadmillStride', 'weightLog',
  'formCheckSessions', 'hrv', 'vbtAnalyses', 'settings', 'workouts', 'plannedRoutes', 'radios', 'schedules',
  'cardioProgramsCustom', 'coachChatThread', 'coachSettings', 'circumferencesLog', 'recoveryTestLog',
] as const)

export type SectionName = (typeof SECTION_NAMES)[number]

/** Top-level keys of a vault payload that are not sections. */
export const NOT_SECTIONS: ReadonlySet<string> = new Set(['manifest', 'entries', 'reports'])

export function sectionKey(vaultId: string, name: string): string {
  return `${vaultId}::${name}`
}

export async function putSection(db: StoreHandle, vaultId: string, name: string, value: unknown): Promise<void> {
  await db.put(STORES.sections, { key: sectionKey(vaultId, name), vaultId, name, value } satisfies SectionRecord)
}

/** The stored value, or undefined when the athlete has none. */
export async function getSection<T = unknown>(db: StoreHandle, vaultId: string, name: string): Promise<T | undefined> {
  const r = await db.get<SectionRecord>(STORES.sections, sectionKey(vaultId, name))
  return r == null ? undefined : (r.value as T)
}

/**
 * Writes every section of a vault payload, in the payload's order: each
 * top-level key but manifest, entries and reports whose value is not null.
 * Resolves to the names written.
 */
export async function putAllSections(db: StoreHandle, vaultId: string, inner: Record<string, unknown>): Promise<string[]> {
  const written: string[] = []
  for (const [name, value] of Object.entries(inner)) {
    if (NOT_SECTIONS.has(name) || value === null || value === undefined) continue
    await putSection(db, vaultId, name, value)
    written.push(name)
  }
  return written
}
