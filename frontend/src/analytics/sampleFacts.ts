// What the athlete pages take from a session's samples, when the session was
// read as a summary (without its samples): the payloads of such entries are
// registered here with their facts, and the figures read the facts instead
// of the samples they stand for.
import { isRecord } from './documents'

export interface SampleFacts {
  /** `t` of the last sample when that sample is a record and `t` a number, else null. */
  lastT: number | null
  /** Sum and count of the heart rates from 30 to 220 bpm, in sample order. */
  hrSum: number
  hrCount: number
  /** Per best-effort distance, the fastest stretch covering it (seconds), null when none does. */
  best: Record<number, number | null>
  /** The highest heart rate of the samples (any finite number), null without one. */
  hrPeak: number | null
  /** The fastest pace held over the threshold window, with its mean heart rate; null when none. */
  threshold: { pace: number; hr: number | null } | null
  /** The sets typed for a strength session, as [exercise, kg, reps], when any was (absent otherwise). */
  sets?: Array<[string, number, number | null]>
}

// Whole entries are never registered: their figures come from their samples as always.
const factsByPayload = new WeakMap<object, SampleFacts>()

/** The facts that stand for the samples of a summary's payload; undefined for a whole entry's payload. */
export function summaryFacts(payload: unknown): SampleFacts | undefined {
  return isRecord(payload) ? factsByPayload.get(payload) : undefined
}

// The typed sets ride on the payload itself (not enumerable, so never written
// out): the strength pages hold their entries in reactive state, and a
// reactive view of a payload reads them through to the same value.
const TYPED_SETS = Symbol('typedSets')

export function registerSummaryFacts(payload: object, facts: SampleFacts): void {
  factsByPayload.set(payload, facts)
  if (facts.sets && !Object.prototype.hasOwnProperty.call(payload, TYPED_SETS)) {
    const sets = facts.sets.map(([exerciseName, weightKg, reps]) => ({ exerciseName, weightKg, reps }))
    Object.defineProperty(payload, TYPED_SETS, { value: sets, enumerable: false, configurable: true })
  }
}

/** The typed sets of a summary's payload (the pages then need not read the set logs); undefined otherwise. */
export function summaryTypedSets(payload: unknown): ReadonlyArray<{ exerciseName: string; weightKg: number; reps: number | null }> | undefined {
  return isRecord(payload) ? ((payload as Record<symbol, unknown>)[TYPED_SETS] as never) : undefined
}
