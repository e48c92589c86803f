// The twin's present state as of today: fitness, fatigue and form, training
// rhythm, reference strength and aerobic level. Pure and deterministic: the
// caller passes today.
import type { TrainingEntry } from '../../training/types'
import { dayKey, dayNumber, isRecord, list, num } from '../documents'
import { muscleGroupOf, normalizeExerciseName, type ExerciseOverrides } from '../muscleMap'
import { buildPmc, computeAcwr, dailyLoads, exerciseLoadAverages, strengthSessionLoad } from '../pmc'
import { bestOneRm, sessionSets, type SetLog } from '../strengthLoad'
import { sessionLoad, type LoadSettingsInput } from '../trainingLoad'
import { vo2maxTrend } from '../vo2max'
import { CONFIDENCE, type OneRmRecord, type TrainingCadence, type TwinState } from './model'
import { dayText, finite, logsFor, weekdayOfNumber, withDuration } from './helpers'
import { dataConfidence } from './confidence'

type Rec = Record<string, unknown>

interface Aggregate {
  weekdayMix: number[]
  strength: number
  cardio: number
  strengthLoad: number
  cardioLoad: number
  tonnage: Record<string, number>
}

function aggregate(
  sample: readonly TrainingEntry[],
  loadOf: Map<TrainingEntry, number>,
  logsByEntryId: Record<string, SetLog[]>,
  overrides: ExerciseOverrides,
): Aggregate {
  const a: Aggregate = { weekdayMix: [0, 0, 0, 0, 0, 0, 0], strength: 0, cardio: 0, strengthLoad: 0, cardioLoad: 0, tonnage: {} }
  for (const e of sample) {
    const n = dayNumber(dayKey(e) ?? '')
    if (n != null) a.weekdayMix[weekdayOfNumber(n)] += 1
    if (e.kind === 'strength') {
      a.strength += 1
      a.strengthLoad += loadOf.get(e) ?? 0
      for (const s of sessionSets(e, logsFor(logsByEntryId, e.id))) {
        const w = num(s.weightKg)
        const r = num(s.reps)
        if (w == null || r == null || !(w > 0) || !(r > 0)) continue
        const g = muscleGroupOf(s.exerciseName, overrides)
        a.tonnage[g] = (a.tonnage[g] ?? 0) + w * r
      }
    } else if (e.kind === 'cardio') {
      a.cardio += 1
      a.cardioLoad += loadOf.get(e) ?? 0
    }
  }
  return a
}

/** Each history session's load, as the cadence counts it. */
function sessionLoads(history: readonly TrainingEntry[], loadSettings: LoadSettingsInput): Map<TrainingEntry, number> {
  const averages = exerciseLoadAverages(history.filter((e) => e.kind === 'strength').map((e) => e.payload))
  const loadOf = new Map<TrainingEntry, number>()
  for (const e of history) {
    let v: number | null = null
    if (e.kind === 'cardio') v = sessionLoad(e, loadSettings).value
    else if (e.kind === 'strength') v = strengthSessionLoad(withDuration(e.payload), loadSettings, averages).tss
    loadOf.set(e, finite(v) ? v : 0)
  }
  return loadOf
}

/** The training rhythm of the last four weeks (magnitudes from the last twelve sessions when those weeks are empty). */
function trainingCadence(
  history: readonly TrainingEntry[],
  loadOf: Map<TrainingEntry, number>,
  todayIso: string,
  logs: Record<string, SetLog[]>,
  overrides: ExerciseOverrides,
): TrainingCadence {
  const t = dayNumber(todayIso)
  const windowEntries =
    t == null
      ? []
      : history.filter((e) => {
          const n = dayNumber(dayKey(e)!)
          return n != null && n >= t - CONFIDENCE.windowDays && n <= t
        })
  const win = aggregate(windowEntries, loadOf, logs, overrides)
  let sample = win
  let spanWeeks = 4
  let magnitudesFrom: TrainingCadence['magnitudesFrom'] = 'window'
  if (win.strength === 0 && win.cardio === 0 && history.length > 0) {
    const lastTwelve = history.slice(-12)
    const first = dayNumber(dayKey(lastTwelve[0])!) ?? 0
    const lastN = dayNumber(dayKey(lastTwelve[lastTwelve.length - 1])!) ?? 0
    spanWeeks = Math.max(1, (Math.round(lastN - first) + 1) / 7)
    sample = aggregate(lastTwelve, loadOf, logs, overrides)
    magnitudesFrom = 'fallback'
  }
  const tonnageByGroupPerWeek: Record<string, number> = {}
  for (const [g, v] of Object.entries(sample.tonnage)) tonnageByGroupPerWeek[g] = v / spanWeeks
  return {
    strengthPerWeek: win.strength / 4,
    cardioPerWeek: win.cardio / 4,
    strengthLoadAvg: sample.strength > 0 ? sample.strengthLoad / sample.strength : 0,
    cardioLoadAvg: sample.cardio > 0 ? sample.cardioLoad / sample.cardio : 0,
    weekdayMix: sample.weekdayMix,
    tonnageByGroupPerWeek,
    magnitudesFrom,
  }
}

/** The best estimated 1RM of each exercise over the history, keyed by its normalized name. */
function oneRmRecords(history: readonly TrainingEntry[], logs: Record<string, SetLog[]>, overrides: ExerciseOverrides): Record<string, OneRmRecord> {
  const oneRm: Record<string, OneRmRecord> = {}
  for (const e of history) {
    if (e.kind !== 'strength') continue
    const sets = sessionSets(e, logsFor(logs, e.id))
    const names = new Set<string>()
    for (const s of sets) if (typeof s.exerciseName === 'string') names.add(s.exerciseName)
    for (const name of names) {
      const v = bestOneRm(sets, name)
      if (v == null) continue
      const key = normalizeExerciseName(name)
      const kept = oneRm[key]
      if (!kept || v > kept.oneRm) oneRm[key] = { exerciseName: name, group: muscleGroupOf(name, overrides), oneRm: v }
    }
  }
  return oneRm
}

/** The athlete's present state as of `todayIso`. */
export function buildTwinState(
  entries: readonly TrainingEntry[],
  loadSettings: LoadSettingsInput,
  todayIso: string,
  logsByEntryId: Record<string, SetLog[]> = {},
  exerciseOverrides: ExerciseOverrides = {},
  profile: TwinState['profile'] = null,
  trainingProfile: Rec | null = null,
): TwinState {
  const all = (list(entries) as TrainingEntry[]).filter(isRecord)
  const logs = logsByEntryId ?? {}
  const overrides = exerciseOverrides ?? {}
  const history = all.filter((e) => dayKey(e) != null)
  history.sort((a, b) => (dayText(a) < dayText(b) ? -1 : dayText(a) > dayText(b) ? 1 : 0))

  const daily = dailyLoads(all, loadSettings)
  const pmc = buildPmc(daily, todayIso)
  const last = pmc.length > 0 ? pmc[pmc.length - 1] : null
  const current = last
    ? { ctl: last.ctl, atl: last.atl, tsb: last.tsb, acwr: computeAcwr(daily, todayIso) }
    : { ctl: 0, atl: 0, tsb: 0, acwr: null }
  const cadence = trainingCadence(history, sessionLoads(history, loadSettings), todayIso, logs, overrides)
  const trend = vo2maxTrend(history.filter((e) => e.kind === 'cardio'))
  const aerobic = { vo2max: trend.length > 0 ? trend[trend.length - 1].vo2max : null }

  return {
    todayIso,
    daily,
    pmc,
    current,
    cadence,
    oneRm: oneRmRecords(history, logs, overrides),
    aerobic,
    confidence: dataConfidence(history, todayIso, logs),
    profile: isRecord(profile) ? profile : null,
    trainingProfile: isRecord(trainingProfile) ? trainingProfile : null,
  }
}
