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
}

// Whole entries are never registered: their figures come from their samples as always.
const factsByPayload = new WeakMap<object, SampleFacts>()

/** The facts that stand for the samples of a summary's payload; undefined for a whole entry's payload. */
export function summaryFacts(payload: unknown): SampleFacts | undefined {
  return isRecord(payload) ? factsByPayload.get(payload) : undefined
}

export function registerSummaryFacts(payload: object, facts: SampleFacts): void {
  factsByPayload.set(payload, facts)
}
