// The summary of a training entry: the entry without its per-point lists
// (samples and GPS track), and the few figures the athlete pages take from
// those lists, worked out once when the entry is written. Nothing in a
// summary depends on the athlete's settings: loads and anything else that
// does are computed from it when a page opens, with the same functions as
// from the whole entry.
import type { TrainingEntry } from '../training/types'
import { isRecord, list, num } from './documents'
import { THRESHOLD_WINDOW_SEC } from './anchors'
import { BEST_EFFORT_DISTANCES, bestPaceOver, fastestOver } from './meanMax'
import { registerSummaryFacts, type SampleFacts } from './sampleFacts'
import { typedSets } from './strengthLoad'

export type { SampleFacts } from './sampleFacts'

/** Changes whenever what a summary holds or how it is worked out changes; older summaries are rebuilt. */
export const SUMMARY_VERSION = 3

/** The payload fields a summary leaves out (long lists of points). */
export const SUMMARY_DROPPED_FIELDS = Object.freeze(['samples', 'gpsPoints'] as const)

/** The fields of a started step event the pages read (work sets, rests and preparation), past its type. */
const STEP_FIELDS = ['cause', 'blockName', 'exerciseName', 'round', 'set', 'durationMs'] as const
/** The fields of a planned timeline step the load of a session reads. */
const TIMELINE_FIELDS = ['type', 'exerciseName', 'totalReps', 'reps', 'set', 'duration', 'load'] as const

type Rec = Record<string, unknown>

/**
 * A record as a row: the mask of the fields it has (bit i for fields[i]),
 * then their values in that order. Rows are about half the size of the
 * records and come back as records with exactly the same fields.
 */
function toRow(rec: Rec, fields: readonly string[]): unknown[] {
  const row: unknown[] = [0]
  let mask = 0
  for (let i = 0; i < fields.length; i++) {
    if (!Object.prototype.hasOwnProperty.call(rec, fields[i])) continue
    mask |= 1 << i
    row.push(rec[fields[i]])
  }
  row[0] = mask
  return row
}

function fromRow(row: unknown[], fields: readonly string[], out: Rec): Rec {
  const mask = row[0] as number
  let at = 1
  for (let i = 0; i < fields.length; i++) if (mask & (1 << i)) out[fields[i]] = row[at++]
  return out
}

/** The fields of TIMELINE_FIELDS that each mask of a row has, in order (made on first sight of a mask). */
const timelineNames: string[][] = []

function timelineNamesOf(mask: number): string[] {
  let names = timelineNames[mask]
  if (!names) {
    names = TIMELINE_FIELDS.filter((_, i) => mask & (1 << i))
    timelineNames[mask] = names
  }
  return names
}

// The masks of the steps the capture app writes: a work step (type, exercise, total reps, set, duration, load) and a rest.
const WORK_STEP = 0b1110111
const REST_STEP = 0b0110011

/** `fromRow(row, TIMELINE_FIELDS, {})`: the same record, its fields in the same order. */
function timelineStepOf(row: unknown[]): Rec {
  // The bits that `fromRow` tests, as it reads them.
  const mask = (row[0] as number) & ((1 << TIMELINE_FIELDS.length) - 1)
  switch (mask) {
    case WORK_STEP: return { type: row[1], exerciseName: row[2], totalReps: row[3], set: row[4], duration: row[5], load: row[6] }
    case REST_STEP: return { type: row[1], exerciseName: row[2], set: row[3], duration: row[4] }
  }
  const names = timelineNamesOf(mask)
  const out: Rec = {}
  for (let j = 0; j < names.length; j++) out[names[j]] = row[j + 1]
  return out
}

/** The step events the pages read, as rows: the started steps, with only their read fields. */
function slimEvents(events: unknown): unknown {
  if (!Array.isArray(events)) return events
  return events.filter((e) => isRecord(e) && e.type === 'step_started').map((e) => toRow(e as Rec, STEP_FIELDS))
}

/** The planned timeline as rows of the read fields; a step that is not a record keeps its place as { v: step }. */
function slimTimeline(timeline: unknown): unknown {
  if (!Array.isArray(timeline)) return timeline
  return timeline.map((s) => (isRecord(s) ? toRow(s, TIMELINE_FIELDS) : { v: s }))
}

/** The events and the timeline of a summary's payload as the pages read them, in place (the events only when `events`). */
function expandPayload(payload: Rec, events = true): void {
  if (events && Array.isArray(payload.events)) {
    payload.events = payload.events.map((r) => (Array.isArray(r) ? fromRow(r, STEP_FIELDS, { type: 'step_started' }) : r))
  }
  if (Array.isArray(payload.plannedTimeline)) {
    payload.plannedTimeline = payload.plannedTimeline.map((r) => (Array.isArray(r) ? timelineStepOf(r) : isRecord(r) ? r.v : r))
  }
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
  if (isRecord(entry) && isRecord(entry.payload)) expandPayload(entry.payload)
  if (isRecord(entry) && isRecord(entry.payload) && isRecord(facts)) registerSummaryFacts(entry.payload, facts as unknown as SampleFacts)
  return entry as TrainingEntry
}

/**
 * The entry the load figures compute with, from a stored summary: as
 * `entryFromSummary`, but the step events stay as stored (rows of fields),
 * since no load, chart or readiness figure reads them. Only for figures of
 * that kind, from summaries read for them alone.
 */
export function loadEntryFromSummary(entry: unknown, facts: unknown): TrainingEntry {
  if (isRecord(entry) && isRecord(entry.payload)) expandPayload(entry.payload, false)
  if (isRecord(entry) && isRecord(entry.payload) && isRecord(facts)) registerSummaryFacts(entry.payload, facts as unknown as SampleFacts)
  return entry as TrainingEntry
}

// ---- the overview's part of a summary ----------------------------------------------

/**
 * The payload fields the athlete overview reads: its figures (totals, loads,
 * the performance-management chart, VO2max, tonnage by muscle group), its
 * calendar with the sessions of a day, and its recent sessions.
 */
export const OVERVIEW_FIELDS = Object.freeze([
  'distanceM', 'elapsedSec', 'calories', 'totalCalories', 'sport', 'mode', 'avgHr', 'maxHr', 'avgPaceSec', 'hrSource',
  'workoutName', 'workoutElapsedSec', 'activeDurationMs', 'durationMs', 'secondsPerStep', 'actualSeconds', 'plannedTimeline',
  'exercises', 'tonnage',
] as const)

/** The fields of a planned exercise the overview reads (the plan's sets). */
const OVERVIEW_EXERCISE_FIELDS = ['name', 'load', 'reps', 'sets'] as const

/** Changes whenever what the overview's part holds changes; older parts are made again from their summaries. */
export const OVERVIEW_VERSION = 1

/** What the overview's part keeps of a summary's facts: the heart-rate sum and count, the last sample's time, the typed sets. */
export type OverviewFacts = Pick<SampleFacts, 'lastT' | 'hrSum' | 'hrCount' | 'sets'>

/**
 * The overview's part of a stored summary (the entry and facts as stored,
 * the planned timeline still as rows): the entry's id, kind and start, the
 * payload fields of OVERVIEW_FIELDS (the planned exercises with only the
 * fields the plan's sets take) and the facts the loads read. Anything that
 * is not a record is kept as it is.
 */
export function overviewOfSummary(entry: unknown, facts: unknown): { entry: unknown; facts: OverviewFacts } {
  const f = isRecord(facts) ? facts : {}
  const kept: OverviewFacts = { lastT: f.lastT as number | null, hrSum: f.hrSum as number, hrCount: f.hrCount as number }
  if (Object.prototype.hasOwnProperty.call(f, 'sets')) kept.sets = f.sets as OverviewFacts['sets']
  if (!isRecord(entry)) return { entry, facts: kept }
  const out: Rec = {}
  for (const k of ['id', 'kind', 'startedAt']) if (Object.prototype.hasOwnProperty.call(entry, k)) out[k] = entry[k]
  if (Object.prototype.hasOwnProperty.call(entry, 'payload')) {
    const payload = entry.payload
    if (isRecord(payload)) {
      const slim: Rec = {}
      for (const k of OVERVIEW_FIELDS) {
        if (!Object.prototype.hasOwnProperty.call(payload, k)) continue
        slim[k] = k === 'exercises' && Array.isArray(payload[k])
          ? (payload[k] as unknown[]).map((x) => (isRecord(x) ? pick(x, OVERVIEW_EXERCISE_FIELDS) : x))
          : payload[k]
      }
      out.payload = slim
    } else out.payload = payload
  }
  return { entry: out, facts: kept }
}

function pick(rec: Rec, fields: readonly string[]): Rec {
  const out: Rec = {}
  for (const k of fields) if (Object.prototype.hasOwnProperty.call(rec, k)) out[k] = rec[k]
  return out
}

/**
 * The entry the overview computes with, from a stored overview part: as
 * `entryFromSummary`, with only what the overview reads. Only for the
 * overview's figures, calendar and recent sessions.
 */
export function entryFromOverview(entry: unknown, facts: unknown): TrainingEntry {
  if (isRecord(entry) && isRecord(entry.payload)) expandPayload(entry.payload, false)
  if (isRecord(entry) && isRecord(entry.payload) && isRecord(facts)) registerSummaryFacts(entry.payload, facts as unknown as SampleFacts)
  return entry as TrainingEntry
}
