// The training records that the store keeps and the analytics read: the
// sessions, the sets the coach typed and the exercise-group overrides. Both
// floors above (db, analytics) take these shapes from here.

/** A normalised session; the content of `payload` depends on `kind`. */
export interface TrainingEntry {
  kind: 'cardio' | 'strength' | string
  id: string
  storageKey: string
  startedAt: string | null
  endedAt: string | null
  updatedAt: string | null
  deletedAt: string | null
  hash: string
  payload: Record<string, unknown>
}

/** A set typed by the coach for a session (stored in `setLogs`). */
export interface SetLog {
  blockName: string
  exerciseName: string
  round: number | null
  set: number | null
  reps: number | null
  weightKg: number | null
  rpe: number | null
  [extra: string]: unknown
}

/** Normalised exercise name → group id, as the coach chose it. */
export type ExerciseOverrides = Record<string, string>
