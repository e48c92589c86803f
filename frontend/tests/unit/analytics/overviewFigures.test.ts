// The athlete overview's figures worked out in fewer passes: each session's
// load once for both daily series, the fitness by day without the chart's
// points, the weeks by day number, the days stepped on the calendar and the
// planned timeline made from its rows. Each against the way the figures
// were worked out before (kept here as the reference), to the last bit, on
// seeded random athletes with odd sessions among them and on edge days.
import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { addDays, isoDate, nextDay, parseIsoDate } from '../../../src/format/dates'
import { byStartedAt, dayKey, weekMonday } from '../../../src/analytics/documents'
import { buildPmc, cardioDailyLoads, dailyLoadSeries, dailyLoads, exerciseLoadAverages, pmcCtlByDay, strengthSessionLoad, type DailyLoad } from '../../../src/analytics/pmc'
import { monthGrid, overviewData, weeklyLoads } from '../../../src/analytics/athletePages'
import { summarizeCardio } from '../../../src/analytics/cardioSummary'
import { activityCalendar } from '../../../src/analytics/calendar'
import { entryFromOverview, overviewOfSummary, summarizeEntry } from '../../../src/analytics/entrySummary'
import { sessionLoad, type LoadSettings } from '../../../src/analytics/trainingLoad'
import type { TrainingEntry } from '../../../src/training/types'
import { muscleTonnageSeries, orderedGroups, strengthEntries, tonnageByGroup } from '../../../src/analytics/strengthProgress'
import { muscleGroupOf } from '../../../src/analytics/muscleMap'
import { sessionSets } from '../../../src/analytics/strengthLoad'
import { seeded } from '../../fixtures/vaultFixture'
import { overviewFigures as keptOverviewFigures } from '../../../src/analytics/overviewFigures'
import { trainingLoadSettings } from '../../../src/analytics/profile'
import { computeAcwr } from '../../../src/analytics/pmc'
import { vo2maxTrend } from '../../../src/analytics/vo2max'

const settingsCases: Array<[string, Partial<LoadSettings> | null]> = [
  ['no settings', null],
  ['overrides, female', { hrMaxOverride: 190, hrRestOverride: 48, sex: 'F', thresholdPaceSec: 280 }],
  ['age and level', { age: 52, level: 'beginner' }],
]

// ---- a seeded athlete with odd sessions ---------------------------------------------------

const EXERCISES = ['Squat', 'Panca piana', 'Rematore', 'Curl', 'Plank']

function randomAthlete(seed: number, count: number): { whole: TrainingEntry[]; logs: unknown[][] } {
  const rand = seeded(seed)
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)]
  const day = () => addDays('2024-01-01', Math.floor(rand() * 400))
  const startedAt = () => {
    const r = rand()
    if (r < 0.05) return undefined
    if (r < 0.08) return ''
    if (r < 0.1) return 12345
    return `${day()}T${String(Math.floor(rand() * 24)).padStart(2, '0')}:00:00.000Z`
  }
  const whole: TrainingEntry[] = []
  const logs: unknown[][] = []
  for (let i = 0; i < count; i++) {
    const r = rand()
    if (r < 0.45) {
      // Cardio: with or without heart rate, too short, without time, with a pace or none.
      const n = pick([0, 3, 4, 5, 12, 30])
      // Now and then a heart rate below rest: a load of 0.
      const low = rand() < 0.15
      const samples = Array.from({ length: n }, (_, k) => ({ t: k * 10, hr: rand() < 0.1 ? null : low ? 40 : 100 + Math.floor(rand() * 90), dM: k * 30 }))
      const payload: Record<string, unknown> = { sport: pick(['run', 'running', 'bike', 'walking', undefined]), samples }
      if (rand() < 0.85) payload.elapsedSec = pick([30, 59, 60, 600, 1800 + Math.floor(rand() * 3600)])
      if (rand() < 0.5) payload.avgPaceSec = pick([0, 240, 300 + Math.floor(rand() * 200)])
      if (rand() < 0.7) payload.distanceM = Math.floor(rand() * 15000)
      if (rand() < 0.5) payload.calories = Math.floor(rand() * 800)
      if (rand() < 0.6) payload.avgHr = 120 + Math.floor(rand() * 40)
      whole.push({ kind: 'cardio', id: `c${i}`, startedAt: startedAt(), payload } as unknown as TrainingEntry)
      logs.push([])
    } else if (r < 0.9) {
      // Strength: with or without a timeline, heart rate, typed sets; zero-length sessions.
      const plannedTimeline: Record<string, unknown>[] = []
      const secondsPerStep: number[] = []
      if (rand() < 0.8) {
        for (const name of EXERCISES.slice(0, 1 + Math.floor(rand() * EXERCISES.length))) {
          for (let set = 1; set <= 3; set++) {
            const work: Record<string, unknown> = { type: 'work', exerciseName: name, duration: 40, set, totalReps: pick([3, 8, 12, '10', undefined]) }
            if (rand() < 0.8) work.load = pick([0, 20, 42.5, 60 + Math.floor(rand() * 40)])
            if (rand() < 0.2) work.reps = 6
            plannedTimeline.push(work, { type: 'rest', exerciseName: name, duration: 60, set })
            secondsPerStep.push(pick([0, 30, 41, 45]), 60)
          }
        }
      }
      const payload: Record<string, unknown> = {
        workoutName: 'A', plannedTimeline, secondsPerStep, exercises: EXERCISES.map((name) => ({ name, sets: 3, reps: '8', load: pick(['40kg', 60, '']) })),
      }
      if (rand() < 0.6) payload.workoutElapsedSec = pick([0, 30, 1200 + Math.floor(rand() * 2000)])
      if (rand() < 0.5) payload.samples = Array.from({ length: pick([0, 4, 20]) }, (_, k) => ({ t: k * 60, hr: 95 + Math.floor(rand() * 60) }))
      whole.push({ kind: 'strength', id: `s${i}`, startedAt: startedAt(), payload } as unknown as TrainingEntry)
      logs.push(rand() < 0.3 ? [{ exerciseName: pick(EXERCISES), weightKg: 50, reps: 8 }, { exerciseName: 'Curl', weightKg: 12, reps: null }] : [])
    } else {
      // Neither kind, or no payload.
      whole.push({ kind: pick(['video', undefined]), id: `x${i}`, startedAt: startedAt(), payload: rand() < 0.5 ? undefined : { elapsedSec: 900 } } as unknown as TrainingEntry)
      logs.push([])
    }
  }
  return { whole, logs }
}

/** The athlete as the overview reads it: through the summaries' overview parts and their stored text. */
function overviewEntries(whole: readonly TrainingEntry[], logs: readonly unknown[][]): TrainingEntry[] {
  const parts = whole.map((e, k) => {
    const s = summarizeEntry(e, logs[k])
    return overviewOfSummary(s.entry, s.facts)
  })
  return (JSON.parse(JSON.stringify(parts)) as Array<{ entry: unknown; facts: unknown }>).map((p) => entryFromOverview(p.entry, p.facts))
}

const athletes: Array<[string, TrainingEntry[], Record<string, unknown>]> = [11, 12, 13].flatMap((seed) => {
  const { whole, logs } = randomAthlete(seed, 400)
  const logsBySession = Object.fromEntries(whole.map((e, k) => [String(e.id), logs[k]]))
  return [[`whole entries, seed ${seed}`, whole, logsBySession], [`overview entries, seed ${seed}`, overviewEntries(whole, logs), {}]] as Array<
    [string, TrainingEntry[], Record<string, unknown>]
  >
})

// ---- the reference: the figures as they were worked out before ----------------------------------

function referenceDailyLoads(entries: readonly TrainingEntry[], settings: Partial<LoadSettings> | null): DailyLoad[] {
  const averages = exerciseLoadAverages(entries.filter((e) => e.kind === 'strength').map((e) => e.payload))
  const byDay = new Map<string, number>()
  for (const e of entries) {
    if (e.kind !== 'cardio' && e.kind !== 'strength') continue
    const day = dayKey(e)
    if (!day) continue
    const value = e.kind === 'cardio' ? sessionLoad(e, settings).value : strengthSessionLoad(e.payload, settings, averages).tss
    if (value != null && value > 0) byDay.set(day, (byDay.get(day) ?? 0) + value)
  }
  return [...byDay.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([day, load]) => ({ day, load }))
}

function referenceOverview(entries: readonly TrainingEntry[], settings: Partial<LoadSettings> | null, today: string) {
  const cardio = entries.filter((e) => e.kind === 'cardio')
  const cardioDaily = cardioDailyLoads(cardio, settings)
  const combinedDaily = referenceDailyLoads(entries, settings)
  const loads = new Map(combinedDaily.map((d) => [d.day, d.load]))
  return {
    summary: summarizeCardio(entries),
    calendar: activityCalendar(entries, loads),
    ctlByDay: new Map(buildPmc(combinedDaily, today).map((p) => [p.day, p.ctl])),
    pmc: buildPmc(cardioDaily, today),
    cardioDaily,
    combinedDaily,
  }
}

function referenceTonnage(entries: readonly TrainingEntry[], logsBySession: Record<string, unknown>, overrides: Record<string, string>) {
  const seen = new Set<string>()
  const points: Array<{ entryId: unknown; day: string; startedAt: string | null; totals: Record<string, number> }> = []
  for (const entry of byStartedAt(strengthEntries(entries))) {
    const logs = typeof entry.id === 'string' && Object.prototype.hasOwnProperty.call(logsBySession, entry.id) ? logsBySession[entry.id] : []
    const totals = tonnageByGroup(sessionSets(entry, logs), (name) => muscleGroupOf(name, overrides), seen)
    if (!totals) continue
    const started = typeof entry.startedAt === 'string' ? entry.startedAt : null
    points.push({ entryId: entry.id, day: started ? started.slice(0, 10) : '', startedAt: started, totals })
  }
  return { groups: orderedGroups(seen), points }
}

function referencePmcDays(first: string, count: number): string[] {
  const out: string[] = []
  let day = first
  for (let k = 0; k < count; k++) {
    out.push(day)
    day = addDays(day, 1)
  }
  return out
}

function referenceWeeklyLoads(daily: readonly DailyLoad[], keep = 12) {
  const sums = new Map<string, number>()
  for (const d of daily) {
    if (!(d.load > 0)) continue
    const w = weekMonday(d.day)
    sums.set(w, (sums.get(w) ?? 0) + d.load)
  }
  return [...sums.entries()]
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .slice(-keep)
    .map(([week, load]) => ({ week, label: week.slice(5), load }))
}

function referenceMonthGrid(year: number, month: number, entries: readonly TrainingEntry[]) {
  const byDay = new Map<string, TrainingEntry[]>()
  for (const e of entries) {
    const d = dayKey(e)
    if (!d) continue
    const l = byDay.get(d) ?? []
    l.push(e)
    byDay.set(d, l)
  }
  const lead = (new Date(Date.UTC(year, month, 1)).getUTCDay() + 6) % 7
  const days = new Date(Date.UTC(year, month + 1, 0)).getUTCDate()
  const out: Array<{ day: string; date: number; sessions: TrainingEntry[] } | null> = Array.from({ length: lead }, () => null)
  for (let d = 1; d <= days; d++) {
    const day = `${year}-${String(month + 1).padStart(2, '0')}-${String(d).padStart(2, '0')}`
    out.push({ day, date: d, sessions: byStartedAt(byDay.get(day) ?? []) })
  }
  return out
}

/** Every number of a value, as the bits of its float (so that 0 and −0, or NaNs, are told apart too). */
const bits = (v: unknown): unknown =>
  JSON.stringify(v, (_k, x) => (typeof x === 'number' ? `#${Array.from(new Uint8Array(new Float64Array([x]).buffer)).join(',')}` : x instanceof Map ? [...x] : x))

// ---- the cases -----------------------------------------------------------------------------

describe('the overview figures in fewer passes', () => {
  const cases = athletes.flatMap(([name, entries]) => settingsCases.map(([s, settings]) => [`${name}, ${s}`, entries, settings] as const))

  it.each(cases)('both daily series in one pass equal the two functions (%s)', (_name, entries, settings) => {
    const { cardio, combined } = dailyLoadSeries(entries, settings)
    expect(bits(cardio)).toBe(bits(cardioDailyLoads(entries.filter((e) => e.kind === 'cardio'), settings)))
    expect(bits(combined)).toBe(bits(referenceDailyLoads(entries, settings)))
    expect(bits(dailyLoads(entries, settings))).toBe(bits(combined))
    // The athletes do have sessions of load 0, sessions without a load and sessions without a day.
    const values = entries.filter((e) => e.kind === 'cardio' && dayKey(e) != null).map((e) => sessionLoad(e, settings).value)
    expect([values.includes(0), values.includes(null), entries.some((e) => dayKey(e) == null)]).toStrictEqual([true, true, true])
  })

  it.each(cases)('overviewData equals the figures worked out one by one (%s)', (_name, entries, settings) => {
    for (const today of ['2025-03-31', '2024-06-01', '2030-01-01']) {
      const got = overviewData(entries, settings, today)
      expect(bits(got)).toBe(bits(referenceOverview(entries, settings, today)))
      expect(bits(weeklyLoads(got.cardioDaily))).toBe(bits(referenceWeeklyLoads(got.cardioDaily)))
      expect(bits(weeklyLoads(got.combinedDaily, 0))).toBe(bits(referenceWeeklyLoads(got.combinedDaily, 0)))
    }
  })

  it.each(athletes)('the tonnage by muscle group equals that of the sessions\' sets (%s)', (_name, entries, logsBySession) => {
    for (const overrides of [{}, { squat: 'core' }] as Array<Record<string, string>>) {
      const got = muscleTonnageSeries(entries, logsBySession, overrides)
      expect(bits(got)).toBe(bits(referenceTonnage(entries, logsBySession, overrides)))
      expect(got.points.length).toBeGreaterThan(50)
    }
  })

  it.each(athletes)('the month grid equals the grid of all days (%s)', (_name, entries) => {
    for (const [y, m] of [[2024, 0], [2024, 1], [2024, 11], [2025, 1], [2023, 5]]) {
      expect(monthGrid(y, m, entries)).toStrictEqual(referenceMonthGrid(y, m, entries))
    }
  })

  it.each([
    ['no load', [] as DailyLoad[], '2025-01-01'],
    ['one day, today later', [{ day: '2024-02-27', load: 50 }], '2024-03-05'],
    ['across a leap day and a year end', [{ day: '2023-12-20', load: 30 }, { day: '2024-03-02', load: 0 }, { day: '2024-01-01', load: 80 }], '2023-01-01'],
    ['odd days and loads', [{ day: 'not a day', load: 9 }, { day: '2025-02-30', load: 40 }, { day: '2025-03-04', load: NaN }], 'x'],
    ['years 100 and 9998', [{ day: '0100-12-30', load: 10 }, { day: '0101-01-02', load: 5 }], '0101-01-03'],
  ])('the fitness by day equals the chart\'s (%s)', (_name, daily, today) => {
    expect(bits(pmcCtlByDay(daily, today))).toBe(bits(new Map(buildPmc(daily, today).map((p) => [p.day, p.ctl]))))
  })

  it('the weeks of odd and far days equal those by the Monday of each day, and an unreadable day still throws', () => {
    const far = ['0100-03-01', '0999-12-31', '1969-12-29', '1970-01-01', '1970-01-04', '2024-02-29', '2025-13-40', '9999-12-31'].map((day, k) => ({ day, load: k + 0.1 }))
    expect(weeklyLoads(far, 20)).toStrictEqual(referenceWeeklyLoads(far, 20))
    expect(() => weeklyLoads([{ day: '2025-1-01', load: 3 }])).toThrow(RangeError)
    expect(weeklyLoads([{ day: '2025-1-01', load: 0 }])).toStrictEqual([])
  })
})

describe('the overview figures kept for their entries', () => {
  const [, entries] = athletes[0]
  const fresh = (list: readonly TrainingEntry[], settings: unknown, overrides: Record<string, string>, today: string) => {
    const data = overviewData(list, trainingLoadSettings(settings), today)
    return {
      data, acwr: computeAcwr(data.cardioDaily), weekly: weeklyLoads(data.cardioDaily),
      vo2: vo2maxTrend(list.filter((e) => e.kind === 'cardio')), tonnage: muscleTonnageSeries(list, {}, overrides),
    }
  }

  it('come back for the same entries, settings, groups and day, and are worked out again when any of them changes', () => {
    const settings = { hrMaxOverride: 190, hrRestOverride: 48 }
    const first = keptOverviewFigures(entries, settings, {}, '2025-03-31')
    expect(bits(first)).toBe(bits(fresh(entries, settings, {}, '2025-03-31')))
    expect(keptOverviewFigures(entries, { ...settings }, {}, '2025-03-31')).toBe(first)
    const cases: Array<[string, readonly TrainingEntry[], unknown, Record<string, string>, string]> = [
      ['other settings', entries, { hrMaxOverride: 180 }, {}, '2025-03-31'],
      ['other groups', entries, settings, { squat: 'core' }, '2025-03-31'],
      ['another day', entries, settings, {}, '2025-04-01'],
      ['other entries', entries.slice(1), settings, {}, '2025-03-31'],
    ]
    for (const [name, list, s, overrides, today] of cases) {
      const got = keptOverviewFigures(list, s, overrides, today)
      expect(got, name).not.toBe(first)
      expect(bits(got), name).toBe(bits(fresh(list, s, overrides, today)))
    }
  })
})

describe('days stepped on the calendar', () => {
  const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/
  const byRegex = (text: unknown) => {
    const m = typeof text === 'string' ? ISO_DATE.exec(text) : null
    return m ? { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) } : null
  }

  it('parses exactly the texts of four, two and two digits', () => {
    for (const t of ['2025-03-31', '0000-00-00', '9999-99-99', '2025-03-3', '2025-03-311', ' 2025-03-31', '2025-03-31\n', '2025/03/31', '２025-03-31', '2025-0a-31', 20250331, null]) {
      expect(parseIsoDate(t)).toStrictEqual(byRegex(t))
    }
    fc.assert(fc.property(fc.stringMatching(/^[0-9\-a ]{8,12}$/), (t) => JSON.stringify(parseIsoDate(t)) === JSON.stringify(byRegex(t))))
  })

  it('the next day is the day addDays gives, over five centuries and at the edges', () => {
    const days = referencePmcDays('1890-12-25', 200_000)
    let day = days[0]
    for (let k = 1; k < days.length; k++) {
      day = nextDay(day)
      if (day !== days[k]) expect(day).toBe(days[k])
    }
    for (const d of ['0099-12-31', '0100-02-28', '0999-12-31', '1000-02-28', '1900-02-28', '2000-02-28', '2000-02-29', '2024-13-01', '2024-02-30', '2024-04-31', '2024-00-00', '9998-12-31', '9999-12-31']) {
      expect(nextDay(d)).toBe(addDays(d, 1))
    }
    expect(() => nextDay('10000-01-01')).toThrow(RangeError)
    expect(isoDate(2025, 1, 2)).toBe('2025-01-02')
  })
})

describe('the planned timeline from its rows', () => {
  const FIELDS = ['type', 'exerciseName', 'totalReps', 'reps', 'set', 'duration', 'load'] as const

  it('every set of fields comes back with the same values, in the fields\' order', () => {
    const values: Record<string, unknown> = { type: 'work', exerciseName: 'Squat', totalReps: 8, reps: '8-10', set: 2, duration: 40, load: 42.5 }
    const steps = Array.from({ length: 1 << FIELDS.length }, (_, mask) => {
      // Written in the reverse order, one field set to undefined when there are two or more.
      const step: Record<string, unknown> = {}
      const kept = FIELDS.filter((_, i) => mask & (1 << i))
      for (const f of [...kept].reverse()) step[f] = kept.length > 1 && f === kept[1] ? undefined : values[f]
      return step
    })
    const entry = { kind: 'strength', id: 's', startedAt: '2025-01-01T10:00:00Z', payload: { plannedTimeline: [...steps, 7, null] } }
    const s = summarizeEntry(entry)
    const part = JSON.parse(JSON.stringify(overviewOfSummary(s.entry, s.facts))) as { entry: unknown; facts: unknown }
    const back = (entryFromOverview(part.entry, part.facts).payload as Record<string, unknown>).plannedTimeline as unknown[]
    const expected = steps.map((step) => {
      const out: Record<string, unknown> = {}
      for (const f of FIELDS) if (Object.prototype.hasOwnProperty.call(step, f)) out[f] = step[f] === undefined ? null : step[f]
      return out
    })
    expect(back.slice(0, -2)).toStrictEqual(expected)
    expect(back.slice(0, -2).map((x) => Object.keys(x as object))).toStrictEqual(expected.map((x) => Object.keys(x)))
    expect(back.slice(-2)).toStrictEqual([7, null])
  })
})
