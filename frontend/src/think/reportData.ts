// The per-athlete bundle of the written reports and of the triage list: the
// athlete's sessions and sections read once, and the charts and aggregates
// that the briefs state as facts, all computed against one "today".
import { activityCalendar, type ActivityCalendar } from '../analytics/calendar'
import { loadEntryFromSummary } from '../analytics/entrySummary'
import { bodyProfile, isRecord, type BodyProfile } from '../analytics/documents'
import { buildPmc, cardioDailyLoads, computeAcwr, dailyLoads, type DailyLoad, type PmcPoint } from '../analytics/pmc'
import { trainingLoadSettings } from '../analytics/profile'
import { readinessOf, type Readiness } from '../analytics/readiness'
import { exerciseAggregates, type ExerciseAggregate } from '../analytics/strengthProgress'
import type { LoadSettings } from '../analytics/trainingLoad'
import { vo2maxTrend, type Vo2maxPoint } from '../analytics/vo2max'
import { weightSeries, type WeightPoint } from '../analytics/weight'
import {
  STORES, getSummaryEntries, getSummaryRecords, getSection, loadExerciseOverrides, type AthleteRecord, type StoreHandle, type TrainingEntry,
} from '../db'
import type { SetLog } from '../analytics/strengthLoad'

export interface AthleteReportData {
  vaultId: string
  name: string
  todayIso: string
  cardio: TrainingEntry[]
  strength: TrainingEntry[]
  entries: TrainingEntry[]
  daily: DailyLoad[]
  pmc: PmcPoint[]
  pmcCombined: PmcPoint[]
  readiness: Readiness
  acwrNow: number | null
  calendar: ActivityCalendar
  vo2maxTrend: Vo2maxPoint[]
  strengthAgg: ExerciseAggregate[]
  weight: WeightPoint[]
  vbt: unknown[] | null
  loadSettings: LoadSettings
  profile: BodyProfile | null
  trainingProfile: unknown
  logsByEntryId: Record<string, SetLog[]>
  exerciseOverrides: Record<string, string>
}

/** The name a report uses: the display name, else the name, else "—". */
export function athleteName(athlete: Partial<AthleteRecord> | null | undefined): string {
  const a = (athlete ?? {}) as Record<string, unknown>
  if (typeof a.displayName === 'string' && a.displayName.trim()) return a.displayName
  if (typeof a.name === 'string' && a.name.trim()) return a.name
  return '—'
}

export interface BundleSources {
  vaultId: string
  athlete: Partial<AthleteRecord> | null | undefined
  entries: readonly TrainingEntry[]
  hrv: unknown
  vbtAnalyses: unknown
  weightLog: unknown
  settings: unknown
  trainingProfile: unknown
  logsByEntryId?: Record<string, SetLog[]>
  exerciseOverrides?: Record<string, string>
}

/** What the triage row of an athlete is made from: a part of the report bundle. */
export type TriageData = Pick<AthleteReportData, 'vaultId' | 'name' | 'todayIso' | 'cardio' | 'strength' | 'entries' | 'daily' | 'pmc' | 'pmcCombined' | 'readiness' | 'acwrNow' | 'loadSettings'>

/** The documents the triage reads of an athlete. */
export type TriageSources = Pick<BundleSources, 'vaultId' | 'athlete' | 'entries' | 'hrv' | 'settings'>

/** The triage's part of the bundle from documents already read (pure); the bundle is made the same way. */
export function buildTriageData(src: TriageSources, todayIso: string): TriageData {
  const entries = (src.entries ?? []).filter((e) => isRecord(e)) as TrainingEntry[]
  const cardio = entries.filter((e) => e.kind === 'cardio')
  const strength = entries.filter((e) => e.kind === 'strength')
  const loadSettings = trainingLoadSettings(src.settings)
  const daily = cardioDailyLoads(cardio, loadSettings)
  const pmc = buildPmc(daily, todayIso)
  const pmcCombined = buildPmc(dailyLoads(entries, loadSettings), todayIso)
  const readiness = readinessOf({ hrv: src.hrv, pmcCardio: pmc, pmcCombined, hasStrength: strength.length > 0, todayIso })
  return {
    vaultId: src.vaultId,
    name: athleteName(src.athlete),
    todayIso,
    cardio,
    strength,
    entries,
    daily,
    pmc,
    pmcCombined,
    readiness,
    acwrNow: computeAcwr(daily, todayIso),
    loadSettings,
  }
}

/** The bundle from documents already read (pure). */
export function buildReportData(src: BundleSources, todayIso: string): AthleteReportData {
  const base = buildTriageData(src, todayIso)
  const { entries, cardio, strength } = base
  return {
    vaultId: base.vaultId,
    name: base.name,
    todayIso,
    cardio,
    strength,
    entries,
    daily: base.daily,
    pmc: base.pmc,
    pmcCombined: base.pmcCombined,
    readiness: base.readiness,
    acwrNow: base.acwrNow,
    calendar: activityCalendar(entries),
    vo2maxTrend: vo2maxTrend(cardio),
    strengthAgg: exerciseAggregates(strength, src.exerciseOverrides ?? {}),
    weight: weightSeries(src.weightLog),
    vbt: Array.isArray(src.vbtAnalyses) ? src.vbtAnalyses : null,
    loadSettings: base.loadSettings,
    profile: bodyProfile(src.settings),
    trainingProfile: src.trainingProfile ?? null,
    logsByEntryId: src.logsByEntryId ?? {},
    exerciseOverrides: src.exerciseOverrides ?? {},
  }
}

/** Reads the athlete's documents (nine reads at once) and builds the bundle. */
export async function loadAthleteReportData(db: StoreHandle, vaultId: string, todayIso: string): Promise<AthleteReportData> {
  // The summaries carry the sets typed for each session: no set log is read.
  const [athlete, entries, hrv, vbtAnalyses, weightLog, settings, trainingProfile, exerciseOverrides] = await Promise.all([
    db.get<AthleteRecord>(STORES.athletes, vaultId),
    getSummaryEntries(db, vaultId),
    getSection(db, vaultId, 'hrv'),
    getSection(db, vaultId, 'vbtAnalyses'),
    getSection(db, vaultId, 'weightLog'),
    getSection(db, vaultId, 'settings'),
    getSection(db, vaultId, 'trainingProfile'),
    loadExerciseOverrides(db, vaultId),
  ])
  return buildReportData(
    { vaultId, athlete: athlete ?? { vaultId }, entries, hrv, vbtAnalyses, weightLog, settings, trainingProfile, logsByEntryId: {}, exerciseOverrides },
    todayIso,
  )
}

/**
 * Reads what the triage row of `athlete` needs: its summaries, HRV and
 * settings (four store reads, where the whole bundle takes nine). The
 * sessions are made from the summaries for the load figures alone (their
 * step events are left as stored): they serve the triage row only.
 */
export async function readTriageSources(db: StoreHandle, athlete: AthleteRecord): Promise<TriageSources> {
  const vaultId = athlete.vaultId
  const [records, hrv, settings] = await Promise.all([
    getSummaryRecords(db, vaultId),
    getSection(db, vaultId, 'hrv'),
    getSection(db, vaultId, 'settings'),
  ])
  const entries = records.map((r) => loadEntryFromSummary(r.entry, r.facts))
  return { vaultId, athlete, entries, hrv, settings }
}

/** The triage's part of the bundle, from the reads of `readTriageSources`. */
export async function loadTriageData(db: StoreHandle, athlete: AthleteRecord, todayIso: string): Promise<TriageData> {
  return buildTriageData(await readTriageSources(db, athlete), todayIso)
}
