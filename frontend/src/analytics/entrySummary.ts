// The summary of a training entry: the entry without its per-point lists
// (samples and GPS track), and the few figures the athlete pages take from
// those lists, worked out once when the entry is written. Nothing in a
// summary depends on the athlete's settings: loads and anything else that
// does are computed from it when a page opens, with the same functions as
// from the whole entry.
import type { TrainingEntry } from '../db/entries'
import { isRecord, list, num } from './documents'
import { THRESHOLD_WINDOW_SEC } from './anchors'
import { BEST_EFFORT_DISTANCES, bestPaceOver, fastestOver } from './meanMax'
import { registerSummaryFacts, type SampleFacts } from './sampleFacts'
import { typedSets } from './strengthLoad'

export type { SampleFacts } from './sampleFacts'

/** Changes whenever what a summary holds or how it is worked out changes; older summaries are rebuilt. */
export const SUMMARY_VERSION = 2

/** The payload fields a summary leaves out (long lists of points). */
export const SUMMARY_DROPPED_FIELDS = Object.freeze(['samples', 'gpsPoints'] as const)

/** The fields of a step event the pages read (work sets, rests and preparation). */
const STEP_FIELDS = ['type', 'cause', 'blockName', 'exerciseName', 'round', 'set', 'durationMs'] as const
/** The fields of a planned timeline step the load of a session reads. */
const TIMELINE_FIELDS = ['type', 'exerciseName', 'totalReps', 'reps', 'set', 'duration', 'load'] as const

function pick(rec: Record<string, unknown>, fields: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const f of fields) if (Object.prototype.hasOwnProperty.call(rec, f)) out[f] = rec[f]
  return out
}

/** The step events the pages read: the started steps, with only their read fields. */
function slimEvents(events: unknown): unknown {
  if (!Array.isArray(events)) return events
  return events.filter((e) => isRecord(e) && e.type === 'step_started').map((e) => pick(e as Record<string, unknown>, STEP_FIELDS))
}

/** The planned timeline with only the read fields of each step (steps keep their places: seconds are matched by index). */
function slimTimeline(timeline: unknown): unknown {
  if (!Array.isArray(timeline)) return timeline
  return timeline.map((s) => (isRecord(s) ? pick(s, TIMELINE_FIELDS) : s))
}

/** The facts of a sample list, with the scans the figures themselves run. */
export function sampleFacts(samples: unknown): SampleFacts {
  const ss = list(samples)
  const last = ss.length > 0 ? ss[ss.length - 1] : undefined
  let hrSum = 0
  let hrCount = 0
  for (let i = 0; i < ss.length; i++) {
    const s = ss[i]
    const hr = s == null ? undefined : (s as Record<string, unknown>).hr
    if (typeof hr === 'number' && hr >= 30 && hr <= 220) {
      hrSum += hr
      hrCount++
    }
  }
  const best: Record<number, number | null> = {}
  for (const d of BEST_EFFORT_DISTANCES) best[d] = fastestOver(ss, d)
  let hrPeak: number | null = null
  for (const s of ss) {
    const n = isRecord(s) ? num(s.hr) : null
    if (n != null && (hrPeak == null || n > hrPeak)) hrPeak = n
  }
  return { lastT: isRecord(last) ? num(last.t) : null, hrSum, hrCount, best, hrPeak, threshold: bestPaceOver(ss, THRESHOLD_WINDOW_SEC) }
}

/** What a summary stores: the slim entry and the facts of its samples. */
export interface EntrySummary {
  entry: TrainingEntry
  facts: SampleFacts
}

/**
 * The summary of an entry (anything that is not a record is kept as it is,
 * with empty facts). `logs` are the sets typed for the session: when they
 * give any set, the facts keep the sets the session had, so that pages need
 * not read the set logs.
 */
export function summarizeEntry(entry: unknown, logs: unknown = []): { entry: unknown; facts: SampleFacts } {
  if (!isRecord(entry)) return { entry, facts: sampleFacts(undefined) }
  const payload = entry.payload
  if (!isRecord(payload)) return { entry: { ...entry }, facts: sampleFacts(undefined) }
  const slim: Record<string, unknown> = {}
  for (const k of Object.keys(payload)) {
    if ((SUMMARY_DROPPED_FIELDS as readonly string[]).includes(k)) continue
    slim[k] = k === 'events' ? slimEvents(payload[k]) : k === 'plannedTimeline' ? slimTimeline(payload[k]) : payload[k]
  }
  const facts = sampleFacts(payload.samples)
  const typed = typedSets(logs)
  if (typed.length > 0) facts.sets = typed.map((s) => [s.exerciseName, s.weightKg, s.reps])
  return { entry: { ...entry, payload: slim }, facts }
}

/**
 * The entry a page computes with, from a stored summary: the slim entry whose
 * payload stands for the whole one in every figure of the athlete pages.
 */
export function entryFromSummary(entry: unknown, facts: unknown): TrainingEntry {
  if (isRecord(entry) && isRecord(entry.payload) && isRecord(facts)) registerSummaryFacts(entry.payload, facts as unknown as SampleFacts)
  return entry as TrainingEntry
}
