// The coach's muscle-group choices per exercise, kept in `exerciseMap`: one
// record for every athlete ("*") and, from older choices, per athlete.
import { normalizeExerciseName } from '../training/exerciseName'
import type { ExerciseOverrides } from '../training/types'
import { STORES } from './names'
import type { StoreHandle } from './types'

export const ALL_ATHLETES = '*'

export interface ExerciseMapRecord {
  key: string
  vaultId: string
  exerciseName: string
  group: string
}

export function exerciseMapKey(vaultId: string, exerciseName: unknown): string {
  return `${vaultId}::${normalizeExerciseName(exerciseName)}`
}

/** The overrides that apply to one athlete: the shared ones, replaced by the athlete's own. */
export async function loadExerciseOverrides(db: StoreHandle, vaultId: string): Promise<ExerciseOverrides> {
  const all = await db.getAll<Partial<ExerciseMapRecord>>(STORES.exerciseMap)
  const out: ExerciseOverrides = {}
  const apply = (owner: string) => {
    for (const r of all) {
      if (!r || r.vaultId !== owner || typeof r.exerciseName !== 'string' || r.exerciseName === '') continue
      if (typeof r.group !== 'string') continue
      out[normalizeExerciseName(r.exerciseName)] = r.group
    }
  }
  apply(ALL_ATHLETES)
  if (vaultId !== ALL_ATHLETES) apply(vaultId)
  return out
}

/** Stores the group for every athlete and drops the athlete's own older choice for that name. */
export async function saveExerciseGroup(db: StoreHandle, vaultId: string, exerciseName: string, group: string): Promise<void> {
  const rec: ExerciseMapRecord = { key: exerciseMapKey(ALL_ATHLETES, exerciseName), vaultId: ALL_ATHLETES, exerciseName, group }
  await db.put(STORES.exerciseMap, rec)
  if (vaultId && vaultId !== ALL_ATHLETES) {
    const own = exerciseMapKey(vaultId, exerciseName)
    if ((await db.get(STORES.exerciseMap, own)) !== undefined) await db.delete(STORES.exerciseMap, own)
  }
}
