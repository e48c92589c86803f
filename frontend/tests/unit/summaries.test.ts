// @vitest-environment node
import 'fake-indexeddb/auto'
import { gunzipSync } from 'node:zlib'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, describe, expect, it } from 'vitest'
import {
  STORES, deleteAthlete, entryRecord, getDb, getEntries, getSummaryEntries, getSummaryRecords, putEntries, resetDbHandle,
  saveSessionSetLogs, setAfterLargeWrite, summaryRecord, overviewRecord, getOverviewEntries, getOverviewRecords, loadAllSetLogs, loadSessionSetLogs, upsertAthlete, withSummaries, type StoreHandle, type TrainingEntry,
} from '../../src/db'
import { openBrowserDb } from '../../src/db/browser'
import { openSqlite } from '../../src/db/sqlite'
import { SUMMARY_VERSION } from '../../src/analytics/entrySummary'
import { addDays, todayUtc } from '../../src/analytics/documents'
import { trainingLoadSettings } from '../../src/analytics/profile'
import { buildPmc, cardioDailyLoads, computeAcwr, dailyLoads } from '../../src/analytics/pmc'
import { vo2maxTrend } from '../../src/analytics/vo2max'
import { bestEfforts } from '../../src/analytics/meanMax'
import { summarizeCardio } from '../../src/analytics/cardioSummary'
import {
  carriedRosterCard, cardioFilter, heatmapWeeks, longestBy, monthGrid, overviewData, pacePoints, rosterCard, rosterCardAndChart, weeklyLoads,
} from '../../src/analytics/athletePages'
import { exerciseAggregates, exerciseHistory, muscleDistribution, muscleTonnageSeries } from '../../src/analytics/strengthProgress'
import { latestWeeklyVolume, loadsCard, oneRmSeries, sessionBars, strengthOverviewFigures } from '../../src/analytics/strengthPages'
import { byStartedAt } from '../../src/analytics/documents'
import { entryFromOverview, entryFromSummary, OVERVIEW_VERSION, overviewOfSummary } from '../../src/analytics/entrySummary'
import { exercisesOf, num, payloadOf } from '../../src/analytics/documents'
import { sessionAvgHr, sessionCalories } from '../../src/analytics/session'
import { sportStyle } from '../../src/analytics/sport'
import { normalizeExerciseName } from '../../src/analytics/muscleMap'
import { buildTwinState } from '../../src/analytics/twin'
import { buildReportData, loadAthleteReportData, loadTriageData, readTriageSources } from '../../src/think/reportData'
import { buildTriageRow, triageFigures, triageRowOfFigures, triageRow } from '../../src/think/triage'
import type { SetLog } from '../../src/analytics/strengthLoad'
import { exportDashboard, restoreDashboard } from '../../src/imports/dashboardBackup'
import { estimateAnchors } from '../../src/analytics/anchors'
import { sessionLoad } from '../../src/analytics/trainingLoad'
import { seeded as rng } from '../fixtures/vaultFixture'

afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  resetDbHandle()
})

async function freshBrowserDb(): Promise<StoreHandle> {
  ;(globalThis as any).indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  resetDbHandle()
  return getDb()
}

// ---- seeded random athletes ------------------------------------------------------------


const SPORTS = ['run', 'run', 'run', 'walk', 'bike', 'cyclette', 'Trail Run', 'hike', 'swim', 'row', '', undefined, 42]
const EXERCISES = ['Squat', 'Panca piana', 'Rematore', 'Stacco', 'Military press', 'Curl']

function randomAthlete(seed: number, today: string) {
  const r = rng(seed)
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(r() * xs.length)]
  const chance = (p: number) => r() < p
  const n = 10 + Math.floor(r() * 40)
  const entries: TrainingEntry[] = []
  const logs: Record<string, SetLog[]> = {}
  const todayMs = Date.parse(`${today}T00:00:00Z`)
  for (let i = 0; i < n; i++) {
    const undated = chance(0.08)
    const start = todayMs - Math.floor(r() * 120) * 86_400_000 + Math.floor(r() * 20) * 3_600_000
    const startedAt = undated ? null : new Date(start).toISOString()
    const base = { id: `e${i}`, storageKey: `k${i}`, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: `h${i}` }
    if (chance(0.55)) {
      const elapsed = chance(0.1) ? undefined : Math.floor(30 + r() * 5400)
      const count = chance(0.15) ? Math.floor(r() * 5) : 20 + Math.floor(r() * 300)
      const withHr = chance(0.6)
      const samples: unknown[] = []
      let d = 0
      for (let k = 0; k < count; k++) {
        d += r() * 40
        const s: Record<string, unknown> = { t: k * (2 + Math.floor(r() * 10)), dM: chance(0.03) ? null : Math.round(d * 10) / 10 }
        if (withHr) s.hr = chance(0.05) ? 250 : 90 + Math.floor(r() * 100)
        samples.push(chance(0.02) ? null : s)
      }
      const payload: Record<string, unknown> = {
        sport: pick(SPORTS), mode: chance(0.5) ? 'live' : 'treadmill', distanceM: chance(0.1) ? undefined : Math.round(d),
        elapsedSec: elapsed, avgPaceSec: chance(0.3) ? undefined : Math.floor(200 + r() * 400), calories: Math.floor(r() * 800),
        avgHr: withHr && chance(0.7) ? 120 + Math.floor(r() * 40) : undefined, maxHr: withHr ? 160 + Math.floor(r() * 30) : undefined,
        samples: chance(0.1) ? undefined : samples,
      }
      if (chance(0.5)) {
        payload.gpsPoints = samples.map((_, k) => ({ lat: 45 + k * 1e-4, lng: 9 + k * 1e-4, alt: chance(0.3) ? null : 100 + Math.floor(r() * 50), ts: start + k * 5000 }))
      }
      entries.push({ ...base, kind: 'cardio', payload })
    } else {
      const plannedTimeline: unknown[] = []
      const secondsPerStep: number[] = []
      const exercises: unknown[] = []
      const names = EXERCISES.filter(() => chance(0.5))
      const events: unknown[] = []
      if (chance(0.3)) events.push({ type: 'step_started', cause: 'prep', blockName: 'Forza', exerciseName: null, durationMs: 10_000, note: 'x' })
      for (const name of names) {
        const sets = 1 + Math.floor(r() * 4)
        const load = chance(0.2) ? '' : chance(0.5) ? Math.round(20 + r() * 80) : `${Math.round(20 + r() * 80)}kg`
        exercises.push({ name, blockName: 'Forza', sets, reps: chance(0.5) ? 8 : '8-10', load, restSec: 90 })
        for (let set = 1; set <= sets; set++) {
          plannedTimeline.push({ type: 'work', exerciseName: name, duration: 40, load: typeof load === 'number' ? load : 42.5, totalReps: 8, set })
          plannedTimeline.push({ type: 'rest', exerciseName: name, duration: 90, set })
          secondsPerStep.push(30 + Math.floor(r() * 20), 90)
          const step = { blockName: chance(0.9) ? 'Forza' : 'Accessori', exerciseName: chance(0.1) ? name.toUpperCase() : name, round: 1, set }
          if (chance(0.9)) events.push({ type: 'step_started', cause: 'work', ...step, durationMs: chance(0.05) ? 'x' : 30_000 + Math.floor(r() * 20_000), at: start + set })
          if (chance(0.8)) events.push({ type: 'step_started', cause: 'rest', ...step, durationMs: 60_000 + Math.floor(r() * 60_000) })
          if (chance(0.2)) events.push({ type: 'paused', cause: 'user', at: start })
        }
      }
      if (chance(0.1)) plannedTimeline.push(null, { type: 'work', exerciseName: 'Curl', duration: 0, extra: [1, 2, 3] })
      const payload: Record<string, unknown> = {
        workoutName: chance(0.5) ? 'W' : 'V', exercises, plannedTimeline, secondsPerStep, events: chance(0.05) ? 'none' : events,
        activeDurationMs: chance(0.3) ? 900_000 : undefined, totalPausedMs: chance(0.3) ? 5000 : undefined, completedSteps: 4, plannedSteps: chance(0.5) ? 6 : 0,
        feedback: chance(0.5) ? { rpe: 5 + Math.floor(r() * 5) } : undefined,
        workoutElapsedSec: chance(0.2) ? undefined : secondsPerStep.reduce((a, b) => a + b, 0),
        samples: chance(0.4) ? Array.from({ length: 30 }, (_, k) => ({ t: k * 60, hr: 90 + Math.floor(r() * 60) })) : undefined,
        hrSource: chance(0.5) ? 'estimated' : 'measured', tonnage: Math.floor(r() * 5000),
      }
      entries.push({ ...base, kind: 'strength', payload })
      if (names.length > 0 && chance(0.4)) {
        logs[base.id] = names.slice(0, 2).map((exerciseName, k) => ({
          blockName: 'Forza', exerciseName, round: 1, set: k + 1, reps: chance(0.1) ? null : 5 + Math.floor(r() * 6),
          weightKg: chance(0.1) ? null : Math.round(30 + r() * 70) + (chance(0.3) ? 0.25 : 0), rpe: null,
        } as unknown as SetLog))
      }
    }
  }
  const settings = [
    { key: 'misc:app_settings', value: { sex: chance(0.5) ? 'F' : 'M', age: chance(0.3) ? undefined : 20 + Math.floor(r() * 40), weight: 70 } },
    {
      key: 'cardio',
      value: {
        hrMaxOverride: chance(0.5) ? 170 + Math.floor(r() * 30) : '', hrRestOverride: chance(0.5) ? 45 + Math.floor(r() * 20) : null,
        age: chance(0.5) ? String(20 + Math.floor(r() * 40)) : undefined, level: pick(['beginner', 'advanced', 'intermediate', undefined]),
        thresholdPaceSec: chance(0.5) ? 240 + Math.floor(r() * 120) : undefined,
      },
    },
  ]
  return { entries, logs, settings }
}

// ---- every figure of the pages ---------------------------------------------------------

/** Entries inside figures are named by kind and id (a summary's entry is slimmer than the whole one). */
function named(v: unknown): unknown {
  return JSON.parse(JSON.stringify(v, (_k, x) => {
    if (x && typeof x === 'object' && !Array.isArray(x) && 'payload' in x && 'kind' in x && 'id' in x) return `${x.kind}/${x.id}`
    if (x instanceof Map) return [...x.entries()]
    return x
  }))
}

function pageFigures(entries: TrainingEntry[], logs: Record<string, SetLog[]>, rawSettings: unknown, today: string) {
  const settings = trainingLoadSettings(rawSettings)
  const cardio = entries.filter((e) => e.kind === 'cardio')
  const strength = entries.filter((e) => e.kind === 'strength')
  const ov = overviewData(entries, settings, today)
  const cardioDaily = cardioDailyLoads(cardio, settings)
  const cardioPage: unknown[] = []
  for (const mode of ['all', 'live', 'tread'] as const) {
    for (const sport of ['all', 'run', 'walk'] as const) {
      const f = cardioFilter(cardio, mode, sport)
      cardioPage.push(summarizeCardio(f), pacePoints(f), f.map((e) => e.id))
    }
  }
  const d = new Date(`${today}T00:00:00Z`)
  const report = buildReportData({ vaultId: 'v', athlete: { vaultId: 'v' }, entries, settings: rawSettings, logsByEntryId: logs } as never, today)
  return named({
    roster: rosterCard(entries, settings, today),
    overview: {
      ...ov,
      acwr: computeAcwr(ov.cardioDaily), weekly: weeklyLoads(ov.cardioDaily), vo2: vo2maxTrend(cardio),
      tonnage: muscleTonnageSeries(entries, logs, {}), heat: heatmapWeeks(ov.calendar, ov.ctlByDay),
      month: monthGrid(d.getUTCFullYear(), d.getUTCMonth(), entries),
    },
    cardioPage,
    strengthPage: {
      aggregates: exerciseAggregates(strength, {}), distribution: muscleDistribution(strength, {}), tonnage: muscleTonnageSeries(strength, logs, {}),
      weekly: latestWeeklyVolume(strength), loads: loadsCard(strength, logs), bars: sessionBars(strength, logs),
      history: EXERCISES.map((x) => exerciseHistory(strength, x)), oneRm: EXERCISES.map((x) => oneRmSeries(strength, x, logs as never)),
    },
    loadPage: {
      cardioPmc: buildPmc(cardioDaily, today), combinedPmc: buildPmc(dailyLoads(entries, settings), today), acwr: computeAcwr(cardioDaily),
      efforts: bestEfforts(cardio, [1000, 1609, 5000, 10000]), vo2: vo2maxTrend(cardio),
      longestTime: longestBy(cardio, 'elapsedSec'), longestDistance: longestBy(cardio, 'distanceM'),
    },
    twin: buildTwinState(entries, settings, today, logs, {}, null, null),
    triage: triageRow(report, today),
    sessionAnchors: estimateAnchors(cardio),
  })
}

/**
 * A seeded random athlete stored: half the athletes have their sets typed
 * before their sessions are stored, half after.
 */
async function storeRandomAthlete(db: StoreHandle, seed: number, today: string) {
  const v = `athlete-${seed}`
  const a = randomAthlete(seed, today)
  await upsertAthlete(db, v, {})
  const typeSets = async () => { for (const [id, rows] of Object.entries(a.logs)) await saveSessionSetLogs(db, v, id, rows) }
  if (seed % 2 === 0) await typeSets()
  await putEntries(db, v, a.entries)
  if (seed % 2 === 1) await typeSets()
  return { v, a }
}

describe('summaries stand for the whole entries', () => {
  it('every figure of every page is the same from the summaries as from the entries, for seeded random athletes and settings', async () => {
    const db = await freshBrowserDb()
    const today = todayUtc()
    const seen = { threshold: 0, effort: 0, hrLoad: 0, logs: 0, undated: 0, events: 0 }
    for (let seed = 1; seed <= 12; seed++) {
      const { v, a } = await storeRandomAthlete(db, seed, today)
      const whole = await getEntries(db, v)
      const logs = await loadAllSetLogs(db, v)
      const slim = await getSummaryEntries(db, v)
      expect(slim.map((e) => e.id)).toEqual(whole.map((e) => e.id))
      expect(slim.some((e) => 'samples' in e.payload || 'gpsPoints' in e.payload)).toBe(false)
      // The same entries under other settings too: nothing in a summary depends on them. The
      // summaries carry the typed sets: the pages read them without the set logs.
      for (const s of [a.settings, randomAthlete(seed + 100, today).settings, []]) {
        const expected = pageFigures(whole, logs, s, today)
        expect(pageFigures(slim, {}, s, today), `seed ${seed}`).toEqual(expected)
        expect(pageFigures(slim, logs, s, today), `seed ${seed}`).toEqual(expected)
      }
      // Typing other sets for a session rebuilds its summary, and clearing them too.
      const typed = Object.keys(logs)[0]
      if (typed) {
        await saveSessionSetLogs(db, v, typed, [{ blockName: 'Forza', exerciseName: 'Squat', round: 2, set: 1, reps: 3, weightKg: 140 }])
        const after = await loadAllSetLogs(db, v)
        expect(pageFigures(await getSummaryEntries(db, v), {}, a.settings, today)).toEqual(pageFigures(whole, after, a.settings, today))
        await saveSessionSetLogs(db, v, typed, [])
        const cleared = await loadAllSetLogs(db, v)
        expect(pageFigures(await getSummaryEntries(db, v), {}, a.settings, today)).toEqual(pageFigures(whole, cleared, a.settings, today))
      }
      // The triage reads only what its row needs: the same row as from the whole bundle.
      const { putSection } = await import('../../src/db')
      await putSection(db, v, 'settings', a.settings)
      const athlete = (await db.get(STORES.athletes, v))!
      const triage = triageRow(await loadTriageData(db, athlete, today), today)
      expect(triage, `seed ${seed}`).toEqual(triageRow(await loadAthleteReportData(db, v, today), today))
      expect(triage, `seed ${seed}`).toEqual(triageRow(buildReportData({ vaultId: v, athlete, entries: whole, settings: a.settings } as never, today), today))
      const cardio = whole.filter((e) => e.kind === 'cardio')
      if (estimateAnchors(cardio).thresholdPaceSec != null) seen.threshold++
      if (Object.values(bestEfforts(cardio)).some((b) => b != null)) seen.effort++
      if (cardio.some((e) => sessionLoad(e, null).source === 'hr-trimp' && e.payload.elapsedSec === undefined)) seen.hrLoad++
      if (Object.keys(logs).length > 0) seen.logs++
      if (whole.some((e) => Array.isArray(e.payload.events) && e.payload.events.length > 2)) seen.events++
      if (whole.some((e) => e.startedAt === null)) seen.undated++
    }
    // The athletes exercise what summaries stand for.
    for (const [k, n] of Object.entries(seen)) expect(n, k).toBeGreaterThan(2)
  }, 120_000)

  it('a store written without summaries shows the same figures once they are rebuilt, and the rebuild is stored', async () => {
    const today = todayUtc()
    ;(globalThis as any).indexedDB = new IDBFactory()
    const raw = await openBrowserDb()
    const a = randomAthlete(7, today)
    // Written as the current release writes: entries and set logs only.
    await putEntries(raw, 'v', a.entries)
    for (const [id, rows] of Object.entries(a.logs)) await saveSessionSetLogs(raw, 'v', id, rows)
    expect(await raw.getAll(STORES.summaries)).toEqual([])
    expect(Object.keys(a.logs).length).toBeGreaterThan(0)
    const db = withSummaries(raw)
    const whole = await getEntries(db, 'v')
    const logs = await loadAllSetLogs(db, 'v')
    const slim = await getSummaryEntries(db, 'v')
    expect(pageFigures(slim, {}, a.settings, today)).toEqual(pageFigures(whole, logs, a.settings, today))
    const stored = await raw.getAll<{ key: string; version: number }>(STORES.summaries)
    expect(stored.map((s) => s.key)).toEqual(whole.map((e) => `v::${e.kind}::${e.id}`).sort())
    expect(stored.every((s) => s.version === SUMMARY_VERSION)).toBe(true)
    // An older summary is rebuilt; one whose entry is gone is dropped.
    const first = stored[0] as Record<string, unknown>
    await raw.put(STORES.summaries, { ...first, version: 0, entry: null })
    await raw.put(STORES.summaries, { ...first, key: 'v::cardio::gone' })
    const again = await getSummaryRecords(db, 'v')
    expect(again.map((s) => s.key)).toEqual(stored.map((s) => s.key))
    expect(again[0]).toEqual(stored[0])
    expect(await raw.get(STORES.summaries, 'v::cardio::gone')).toBeUndefined()
  })
})

// ---- the overview's parts ------------------------------------------------------------------

/** Everything the athlete overview shows from its entries: figures, charts, heatmap, calendar and recent sessions. */
function overviewFigures(entries: readonly TrainingEntry[], logs: Record<string, SetLog[]>, rawSettings: unknown, today: string, overrides: Record<string, string> = {}) {
  const settings = trainingLoadSettings(rawSettings)
  const data = overviewData(entries, settings, today)
  const sports = Object.entries(data.summary.bySport).map(([k, v]) => [k, v.distanceM] as const).filter(([, d]) => d > 0).sort((a, b) => a[1] - b[1])
  const d = new Date(`${today}T00:00:00Z`)
  const months = [0, -1, -2, -3].map((k) => monthGrid(new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + k, 1)).getUTCFullYear(), new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + k, 1)).getUTCMonth(), entries))
  return named({
    count: entries.length, ...data, acwr: computeAcwr(data.cardioDaily), weekly: weeklyLoads(data.cardioDaily),
    vo2: vo2maxTrend(entries.filter((e) => e.kind === 'cardio')), tonnage: muscleTonnageSeries(entries, logs, overrides), sports,
    heat: heatmapWeeks(data.calendar, data.ctlByDay),
    months, days: months.flat().map((c) => c?.sessions.map((e) => `${e.kind}/${e.id} ${sportStyle(e).dot}`)),
    recent: byStartedAt(entries).reverse().slice(0, 8).map((e) => {
      const p = payloadOf(e)
      return [e.kind, e.id, e.startedAt, p.workoutName, p.sport, num(p.activeDurationMs), num(p.distanceM), num(p.elapsedSec)]
    }),
  })
}

/** What the calendar's dialog writes of each session of a day (from the summaries, as the page showed it). */
function dayDetails(entries: readonly TrainingEntry[]) {
  return entries.map((e) => {
    const p = payloadOf(e)
    return [
      e.kind, e.id, String(e.startedAt ?? ''), sportStyle(e), p.workoutName, p.sport, num(p.activeDurationMs), num(p.durationMs), exercisesOf(p).length,
      num(p.tonnage), num(p.distanceM), num(p.elapsedSec), num(p.avgPaceSec), sessionAvgHr(p), p.hrSource, sessionCalories(p),
    ]
  })
}

describe('the overview parts stand for the whole entries on the overview', () => {
  it('every figure of the overview is the same from the overview parts as from the whole entries, for seeded random athletes and settings', async () => {
    const db = await freshBrowserDb()
    const today = todayUtc()
    for (let seed = 1; seed <= 12; seed++) {
      const { v, a } = await storeRandomAthlete(db, seed, today)
      const whole = await getEntries(db, v)
      const logs = await loadAllSetLogs(db, v)
      const parts = await getOverviewRecords(db, v)
      expect(parts.map((r) => r.key)).toEqual((await getSummaryRecords(db, v)).map((r) => r.key))
      expect(parts.every((r) => r.version === SUMMARY_VERSION && r.overview === OVERVIEW_VERSION)).toBe(true)
      const ov = await getOverviewEntries(db, v)
      expect(ov.map((e) => e.id)).toEqual(whole.map((e) => e.id))
      expect(ov.some((e) => 'events' in e.payload || 'samples' in e.payload || 'storageKey' in e)).toBe(false)
      const overrides: Record<string, string> = seed % 3 === 0 ? {} : { squat: 'petto', curl: 'core' }
      for (const s of [a.settings, randomAthlete(seed + 100, today).settings, []]) {
        const expected = overviewFigures(whole, logs, s, today, overrides)
        expect(overviewFigures(ov, {}, s, today, overrides), `seed ${seed}`).toEqual(expected)
      }
      // The calendar's dialog writes of each session what it wrote from the summaries.
      expect(dayDetails(ov), `seed ${seed}`).toEqual(dayDetails(await getSummaryEntries(db, v)))
      // A later visit finds the same entries (whose figures the page keeps), also now that the whole summaries are kept.
      expect(await getOverviewEntries(db, v)).toBe(ov)
      // Typing other sets for a session makes its part again, and so does clearing them.
      const typed = Object.keys(logs)[0]
      if (typed) {
        await saveSessionSetLogs(db, v, typed, [{ blockName: 'Forza', exerciseName: 'Squat', round: 2, set: 1, reps: 3, weightKg: 140 }])
        expect(overviewFigures(await getOverviewEntries(db, v), {}, a.settings, today)).toEqual(overviewFigures(whole, await loadAllSetLogs(db, v), a.settings, today))
        await saveSessionSetLogs(db, v, typed, [])
        expect(overviewFigures(await getOverviewEntries(db, v), {}, a.settings, today)).toEqual(overviewFigures(whole, await loadAllSetLogs(db, v), a.settings, today))
      }
    }
  }, 120_000)

  it('odd entries (no payload, a payload that is not a record, plan items that are not records, no kind) give the same figures from their parts', () => {
    const today = todayUtc()
    const odd: TrainingEntry[] = [
      { ...strengthEntry('p'), payload: null as never },
      { ...strengthEntry('q'), payload: 'text' as never },
      { ...strengthEntry('r'), payload: { ...strengthEntry('r').payload, exercises: [null, 'Squat', { name: 'Curl', load: 20, reps: 10, sets: 2, note: 'x' }, 7] } },
      { ...strengthEntry('s'), kind: undefined as never },
      { ...cardioEntry('t', 4000), startedAt: null },
      { ...cardioEntry('u', 4000), payload: { ...cardioEntry('u', 4000).payload, calories: undefined, totalCalories: 410, mode: 'live', avgHr: 140 } },
      // Durations from the first field that has one.
      { ...strengthEntry('w'), payload: { ...strengthEntry('w').payload, actualSeconds: [400, 90, 500], hrSource: 'estimated', tonnage: 1200 } },
      { ...strengthEntry('x'), payload: { ...strengthEntry('x').payload, durationMs: 1_500_000, elapsedSec: 999 } },
      { ...strengthEntry('y'), payload: { ...strengthEntry('y').payload, elapsedSec: 1400 } },
    ]
    for (let seed = 1; seed <= 20; seed++) {
      const a = randomAthlete(seed, today)
      const list = [...a.entries, ...odd]
      const stored = list.map((e) => JSON.parse(JSON.stringify(summaryRecord(entryRecord('v', e), a.logs[e.id] ?? []))))
      const slim = stored.map((r) => entryFromSummary(JSON.parse(JSON.stringify(r.entry)), r.facts))
      const parts = stored.map((r) => JSON.parse(JSON.stringify(overviewOfSummary(r.entry, r.facts))))
      // Each part is smaller than its summary.
      for (let i = 0; i < stored.length; i++) expect(JSON.stringify(parts[i]).length).toBeLessThan(JSON.stringify(stored[i]).length)
      const ov = parts.map((r) => entryFromOverview(r.entry, r.facts))
      for (const s of [a.settings, []]) expect(overviewFigures(ov, {}, s, today), `seed ${seed}`).toEqual(overviewFigures(slim, {}, s, today))
      expect(dayDetails(ov), `seed ${seed}`).toEqual(dayDetails(slim))
    }
  })

  it('a store whose overview parts are missing, older or left from gone entries has them made again and stored', async () => {
    const today = todayUtc()
    ;(globalThis as any).indexedDB = new IDBFactory()
    const raw = await openBrowserDb()
    const db = withSummaries(raw)
    const a = randomAthlete(5, today)
    await putEntries(db, 'v', a.entries)
    const parts = await raw.getAll<OverviewRecordLike>(STORES.overviews)
    expect(parts.map((r) => r.key)).toEqual((await raw.getAll<{ key: string }>(STORES.summaries)).map((r) => r.key))
    // As a store written before the parts were kept: none of them.
    for (const r of parts) await raw.delete(STORES.overviews, r.key)
    const whole = await getEntries(db, 'v')
    const expected = overviewFigures(whole, await loadAllSetLogs(db, 'v'), a.settings, today)
    expect(overviewFigures(await getOverviewEntries(db, 'v'), {}, a.settings, today)).toEqual(expected)
    expect(await raw.getAll(STORES.overviews)).toEqual(parts)
    // An older part is made again; one whose entry is gone is dropped.
    await raw.put(STORES.overviews, { ...parts[0], overview: 0, entry: null })
    await raw.put(STORES.overviews, { ...parts[1], version: 0 })
    await raw.put(STORES.overviews, { ...parts[0], key: 'v::cardio::gone' })
    expect((await getOverviewRecords(db, 'v')).map((r) => r.key)).toEqual(parts.map((r) => r.key))
    expect(await raw.getAll(STORES.overviews)).toEqual(parts)
    // Deleting the athlete's entries deletes their parts.
    await deleteAthlete(db, 'v')
    expect(await raw.getAll(STORES.overviews)).toEqual([])
  })

  it('a dashboard backup carries no overview parts, and its restore writes them with the entries', async () => {
    const db = await freshBrowserDb()
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', [cardioEntry('a', 5000), strengthEntry('b')])
    const { blob } = await exportDashboard(db, {})
    const bytes = new Uint8Array(await blob.arrayBuffer())
    const env = JSON.parse(gunzipSync(bytes).toString('utf8'))
    const payload = typeof env.payload === 'string' ? JSON.parse(env.payload) : env.payload
    expect(Object.keys(payload.stores)).not.toContain('overviews')
    const fresh = await freshBrowserDb()
    await restoreDashboard(fresh, bytes, {})
    const summaries = await fresh.getAll<SummaryRecordLike>(STORES.summaries)
    expect(await fresh.getAll(STORES.overviews)).toEqual(summaries.map((r) => overviewRecord(r as never)))
  })
})

describe('the overview read as its navigation starts', () => {
  it('entering the overview asks for the athlete\'s overview entries once; the page\'s own read shares it', async () => {
    const { createMemoryHistory, createRouter } = await import('vue-router')
    const { readOverviewAhead } = await import('../../src/app/guards')
    const db = await freshBrowserDb()
    await putEntries(db, 'v', [cardioEntry('a', 5000), strengthEntry('b')])
    const reads: string[] = []
    const read = db.getAllFromIndex
    db.getAllFromIndex = ((store: string, index: string, query: never) => { reads.push(store); return read(store, index, query) }) as typeof read
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/', component: { render: () => null } }, { name: 'overview', path: '/a/:vaultId', component: { render: () => null }, beforeEnter: readOverviewAhead }],
    })
    await router.push('/')
    await router.push('/a/v')
    for (let i = 0; i < 20 && reads.length === 0; i++) await new Promise((r) => setTimeout(r, 0))
    expect(reads).toEqual([STORES.overviews])
    const entries = await getOverviewEntries(db, 'v')
    expect(entries.map((e) => e.id)).toEqual(['a', 'b'])
    expect(reads).toEqual([STORES.overviews])
  })
})

type OverviewRecordLike = { key: string; version: number; overview: number }
type SummaryRecordLike = { key: string }

// ---- write paths ---------------------------------------------------------------------------

const strengthEntry = (id: string): TrainingEntry => ({
  kind: 'strength', id, storageKey: id, startedAt: '2026-01-03T07:00:00.000Z', endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: { workoutName: 'A', exercises: [{ name: 'Squat', blockName: 'B', sets: 2, reps: 5, load: 60 }], events: [{ type: 'step_started', cause: 'work', exerciseName: 'Squat', durationMs: 30_000, at: 1 }] },
})

const cardioEntry = (id: string, distanceM: number): TrainingEntry => ({
  kind: 'cardio', id, storageKey: id, startedAt: '2026-01-02T07:00:00.000Z', endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: { sport: 'run', distanceM, elapsedSec: 1800, samples: [{ t: 0, dM: 0, hr: 120 }, { t: 1800, dM: distanceM, hr: 150 }] },
})

async function summaryKeys(db: StoreHandle): Promise<string[]> {
  return (await db.getAll<{ key: string }>(STORES.summaries)).map((s) => s.key).sort()
}

async function entryKeys(db: StoreHandle): Promise<string[]> {
  return (await db.getAll<{ key: string }>(STORES.entries)).map((s) => s.key).sort()
}

describe('the strength overview in one walk', () => {
  // What the page showed when each figure was worked out on its own.
  const eachOnItsOwn = (list: TrainingEntry[], overrides: Record<string, string>) => {
    const aggregates = exerciseAggregates(list, overrides)
    return {
      sessions: list.length, weeklyVolume: latestWeeklyVolume(list), aggregates, totalSets: aggregates.reduce((a, x) => a + x.totalSets, 0),
      card: loadsCard(list), slices: muscleDistribution(list, overrides), tonnage: muscleTonnageSeries(list, {}, overrides),
      recent: byStartedAt(list).reverse().slice(0, 8), bars: sessionBars(list),
      trends: Object.fromEntries(aggregates.map((a) => [normalizeExerciseName(a.exerciseName), exerciseHistory(list, a.exerciseName).map((h) => Math.round(h.workMs / 1000))])),
    }
  }
  const oneWalk = (list: TrainingEntry[], overrides: Record<string, string>) => {
    const f = strengthOverviewFigures(list, overrides)
    return { ...f, trends: Object.fromEntries(f.trends) }
  }

  it('gives every figure as worked out on its own, in the same order and rounding, for seeded random athletes, whole and from their summaries', () => {
    const today = todayUtc()
    let typed = 0
    for (let seed = 1; seed <= 40; seed++) {
      const a = randomAthlete(seed, today)
      const whole = a.entries.filter((e) => e.kind === 'strength')
      // The summaries as stored and read back, with the sets typed for each session.
      const slim = whole.map((e) => {
        const r = JSON.parse(JSON.stringify(summaryRecord(entryRecord('v', e), a.logs[e.id] ?? [])))
        return entryFromSummary(r.entry, r.facts)
      })
      const overrides: Record<string, string> = seed % 3 === 0 ? {} : seed % 3 === 1 ? { squat: 'petto', curl: 'core' } : { 'panca piana': 'gambe' }
      // Days that do not parse, or at the ends of the four-digit years, among the others.
      const oddDays = slim.map((e, i) => (i % 4 === 0 ? { ...e, startedAt: ['not a day', '9999-12-31T23:00:00.000Z', '0001-01-01T00:00:00.000Z', 42][(i / 4 + seed) % 4] } : e)) as TrainingEntry[]
      // A day past them has no ISO week: the page fails either way.
      const farDay = slim.map((e, i) => (i === 0 ? { ...e, startedAt: '+010000-01-05T00:00:00.000Z' } : e)) as TrainingEntry[]
      if (farDay.length > 0) {
        expect(() => eachOnItsOwn(farDay, overrides)).toThrow(RangeError)
        expect(() => oneWalk(farDay, overrides)).toThrow(RangeError)
      }
      for (const list of [whole, slim, [...slim].reverse(), slim.slice(0, 3), oddDays, []]) {
        expect(named(oneWalk(list, overrides)), `seed ${seed}`).toEqual(named(eachOnItsOwn(list, overrides)))
      }
      if (Object.keys(a.logs).length > 0) typed++
    }
    expect(typed).toBeGreaterThan(5)
  })
})

describe('every write of entries keeps the summaries in step (browser store)', () => {
  it.each([
    ['put', async (db: StoreHandle) => { await db.put(STORES.entries, entryRecord('v', cardioEntry('a', 5000))) }, ['v::cardio::a']],
    ['add', async (db: StoreHandle) => { await db.add(STORES.entries, entryRecord('v', cardioEntry('a', 5000))) }, ['v::cardio::a']],
    ['a transaction', async (db: StoreHandle) => { await putEntries(db, 'v', [cardioEntry('a', 5000), cardioEntry('b', 3000)]) }, ['v::cardio::a', 'v::cardio::b']],
    ['a batch', async (db: StoreHandle) => {
      await db.batch([
        { store: STORES.entries, op: 'put', doc: entryRecord('v', cardioEntry('a', 5000)) },
        { store: STORES.athletes, op: 'put', doc: { vaultId: 'v' } },
        { store: STORES.entries, op: 'put', doc: entryRecord('v', cardioEntry('c', 1000)) },
      ])
    }, ['v::cardio::a', 'v::cardio::c']],
  ])('%s writes the summary with the entry', async (_name, write, keys) => {
    const db = await freshBrowserDb()
    await write(db)
    expect(await summaryKeys(db)).toEqual(keys)
    const s = await db.get(STORES.summaries, keys[0])
    expect(s).toEqual(summaryRecord(await db.get(STORES.entries, keys[0])))
    expect(s.entry.payload.samples).toBeUndefined()
    expect(s.facts.best[1000]).toBe(1800)
  })

  it('a replaced entry replaces its summary; deleting, in a transaction, in a batch or with the athlete, deletes it', async () => {
    const db = await freshBrowserDb()
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', [cardioEntry('a', 5000), cardioEntry('b', 3000), cardioEntry('c', 2000), cardioEntry('d', 1000)])
    await putEntries(db, 'v', [cardioEntry('a', 8000)])
    expect((await db.get(STORES.summaries, 'v::cardio::a')).entry.payload.distanceM).toBe(8000)
    await db.delete(STORES.entries, 'v::cardio::a')
    const tx = db.transaction(STORES.entries, 'readwrite')
    await Promise.all([tx.store.delete('v::cardio::b'), tx.done])
    await db.batch([{ store: STORES.entries, op: 'delete', key: 'v::cardio::c' }])
    expect(await summaryKeys(db)).toEqual(['v::cardio::d'])
    await deleteAthlete(db, 'v')
    expect(await summaryKeys(db)).toEqual([])
  })

  it('saving a session\'s typed sets rebuilds the summary of its strength entry in the same write; a cardio one stays as it is', async () => {
    const db = await freshBrowserDb()
    await putEntries(db, 'v', [cardioEntry('a', 5000), strengthEntry('a'), strengthEntry('b')])
    const before = await db.getAll(STORES.summaries)
    const rows = [{ blockName: 'B', exerciseName: 'Squat', round: 1, set: 1, reps: 5, weightKg: 80 }, { blockName: 'B', exerciseName: 'Squat', round: 1, set: 2, reps: null, weightKg: 82.5 }]
    await saveSessionSetLogs(db, 'v', 'a', rows)
    const after = await db.getAll(STORES.summaries)
    expect(after.map((s) => s.key)).toEqual(before.map((s) => s.key))
    expect(after.find((s) => s.key === 'v::cardio::a')).toEqual(before.find((s) => s.key === 'v::cardio::a'))
    expect(after.find((s) => s.key === 'v::strength::b')).toEqual(before.find((s) => s.key === 'v::strength::b'))
    expect(after.find((s) => s.key === 'v::strength::a').facts.sets).toEqual([['Squat', 80, 5], ['Squat', 82.5, null]])
    expect(after.find((s) => s.key === 'v::strength::a')).toEqual(summaryRecord(await db.get(STORES.entries, 'v::strength::a'), await loadSessionSetLogs(db, 'v', 'a')))
    // Deleting the logs one by one, or replacing the entry, keeps the summary in step too.
    for (const key of await db.getAllKeysFromIndex(STORES.setLogs, 'byVaultSession', ['v', 'a'])) await db.delete(STORES.setLogs, key)
    expect(await db.get(STORES.summaries, 'v::strength::a')).toEqual(before.find((s) => s.key === 'v::strength::a'))
    await saveSessionSetLogs(db, 'v', 'a', rows.slice(0, 1))
    await putEntries(db, 'v', [strengthEntry('a')])
    expect((await db.get(STORES.summaries, 'v::strength::a')).facts.sets).toEqual([['Squat', 80, 5]])
  })

  it('a dashboard backup carries no summaries nor kept roster cards, and its restore writes the summaries with the entries', async () => {
    const { keptRosterCard } = await import('../../src/composables/keptRosterCard')
    const db = await freshBrowserDb()
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', [cardioEntry('a', 5000), cardioEntry('b', 3000)])
    await keptRosterCard(db, 'v', todayUtc())
    expect(await db.get(STORES.meta, 'rosterCard::v')).toBeDefined()
    const { blob } = await exportDashboard(db, {})
    const bytes = new Uint8Array(await blob.arrayBuffer())
    const text = gunzipSync(bytes).toString('utf8')
    const env = JSON.parse(text)
    const payload = typeof env.payload === 'string' ? JSON.parse(env.payload) : env.payload
    expect(Object.keys(payload.stores)).not.toContain('summaries')
    expect(Object.keys(payload.stores)).toContain('entries')
    expect((payload.stores.meta ?? []).map((r: { key: string }) => r.key)).not.toContain('rosterCard::v')
    const fresh = await freshBrowserDb()
    await restoreDashboard(fresh, bytes, {})
    expect(await summaryKeys(fresh)).toEqual(['v::cardio::a', 'v::cardio::b'])
    expect(await fresh.get(STORES.summaries, 'v::cardio::a')).toEqual(summaryRecord(await fresh.get(STORES.entries, 'v::cardio::a')))
  })

  it('a failed write leaves neither the entry nor its summary', async () => {
    const db = await freshBrowserDb()
    await putEntries(db, 'v', [cardioEntry('a', 5000)])
    // The second record has no key: the whole transaction is refused.
    const bad = db.batch([
      { store: STORES.entries, op: 'put', doc: entryRecord('v', cardioEntry('b', 1000)) },
      { store: STORES.entries, op: 'put', doc: { vaultId: 'v', entry: cardioEntry('x', 1) } },
    ])
    await expect(bad).rejects.toBeTruthy()
    const tx = db.transaction(STORES.entries, 'readwrite')
    tx.store.put(entryRecord('v', cardioEntry('c', 1000)))
    tx.store.put({ vaultId: 'v' })
    await expect(tx.done).rejects.toBeTruthy()
    expect(await entryKeys(db)).toEqual(['v::cardio::a'])
    expect(await summaryKeys(db)).toEqual(['v::cardio::a'])
  })
})

describe('every write of entries keeps the summaries in step (desktop store)', () => {
  function desktop() {
    const calls: Array<[string, any]> = []
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    ;(globalThis as any).__VT_INVOKE__ = (cmd: string, args: any) => {
      calls.push([cmd, args])
      return Promise.resolve(cmd === 'db_get_all_keys_from_index' ? [] : null)
    }
    resetDbHandle()
    return calls
  }

  it.each([
    ['put', (db: StoreHandle) => db.put(STORES.entries, entryRecord('v', cardioEntry('a', 5000)))],
    ['delete', (db: StoreHandle) => db.delete(STORES.entries, 'v::cardio::a')],
    ['a transaction', (db: StoreHandle) => putEntries(db, 'v', [cardioEntry('a', 5000)])],
    ['a batch', (db: StoreHandle) => db.batch([{ store: STORES.entries, op: 'put', doc: entryRecord('v', cardioEntry('a', 5000)) }])],
  ])('%s is one db_tx holding the entry\'s, the summary\'s and its overview part\'s writes', async (name, write) => {
    const calls = desktop()
    const db = await getDb()
    await write(db)
    expect(calls.map(([c]) => c)).toEqual(['db_tx'])
    const ops = calls[0][1].ops as Array<{ store: string; op: string; key?: string; doc?: any }>
    // The athlete's kept roster card goes with the write.
    const op = name === 'delete' ? 'delete' : 'put'
    expect(ops.map((o) => `${o.store} ${o.op}`)).toEqual([`entries ${op}`, `summaries ${op}`, `overviews ${op}`, 'meta delete', 'meta delete'])
    expect(ops[3].key).toBe('rosterCard::v')
    expect(ops[4].key).toBe('triageFigures::v')
    if (name !== 'delete') {
      expect(ops[1].doc).toEqual(summaryRecord(ops[0].doc))
      expect(ops[2].doc).toEqual(overviewRecord(ops[1].doc))
    } else {
      expect(ops[1].key).toBe('v::cardio::a')
      expect(ops[2].key).toBe('v::cardio::a')
    }
  })

  it('writes of other collections go as they went', async () => {
    const calls = desktop()
    const db = await getDb()
    await db.put(STORES.sections, { key: 'v::settings', vaultId: 'v' })
    const tx = db.transaction(STORES.setLogs, 'readwrite')
    tx.store.put({ key: 'k', vaultId: 'v', sessionId: 's' })
    await tx.done
    // A write of set logs looks for the session's entries first (here none: no summary to rebuild) and drops the athlete's kept roster card and triage figures.
    expect(calls.filter(([c]) => c === 'db_put' || c === 'db_tx')).toEqual([
      ['db_put', { store: 'sections', doc: { key: 'v::settings', vaultId: 'v' } }],
      ['db_tx', { store: 'setLogs', ops: [{ store: 'setLogs', op: 'put', doc: { key: 'k', vaultId: 'v', sessionId: 's' } }, { store: 'meta', op: 'delete', key: 'rosterCard::v' }, { store: 'meta', op: 'delete', key: 'triageFigures::v' }] }],
    ])
    void openSqlite
  })
})

describe('the kept roster card', () => {
  it('the roster\'s cards: every kept card and setting asked for before any summary is read, the rest worked out in roster order', async () => {
    const { keptRosterCards } = await import('../../src/composables/keptRosterCard')
    const { getSection, putSection } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']
    for (const [i, v] of ids.entries()) {
      const a = randomAthlete(20 + i, today)
      await upsertAthlete(db, v, {})
      await putEntries(db, v, a.entries)
      await putSection(db, v, 'settings', a.settings)
    }
    const expected = await Promise.all(ids.map(async (v) => rosterCard(await getEntries(db, v), trainingLoadSettings(await getSection(db, v, 'settings')), today)))
    // Kept: none; some, first and last not; all.
    for (const kept of [[], ['b', 'c', 'e', 'f', 'g'], ids]) {
      for (const v of ids) if (!kept.includes(v)) await db.delete(STORES.meta, `rosterCard::${v}`)
      const reads: string[] = []
      const watched: StoreHandle = {
        ...db,
        get: (store, key) => { reads.push(`get ${store}`); return db.get(store, key) },
        getAll: (store) => { reads.push(`get ${store}`); return db.getAll(store) },
        getAllFromIndex: (store, index, query) => { reads.push(`index ${store}`); return db.getAllFromIndex(store, index, query) },
      }
      const seen: number[] = []
      const cards = await keptRosterCards(watched, ids, today, (ready) => {
        expect(ready).toEqual(expected.slice(0, ready.length))
        seen.push(ready.length)
      }, 3)
      expect(cards).toEqual(expected)
      expect(seen.at(-1)).toBe(ids.length)
      expect(seen).toEqual([...seen].sort((x, y) => x - y))
      // One read round: the kept cards and every athlete's settings.
      expect(reads.slice(0, ids.length + 1).sort()).toEqual(['get meta', ...ids.map(() => 'get sections')])
      expect(reads.filter((r) => r === 'index summaries').length).toBe(ids.length - kept.length)
      for (const v of ids) expect((await db.get(STORES.meta, `rosterCard::${v}`))?.value?.card).toEqual(expected[ids.indexOf(v)])
    }
  })

  it('holds for the day and settings it was made with, and goes with every write of the athlete\'s entries or set logs', async () => {
    const { keptRosterCard } = await import('../../src/composables/keptRosterCard')
    const { putSection } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const a = randomAthlete(3, today)
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', a.entries)
    await putSection(db, 'v', 'settings', a.settings)
    const figures = async (day: string) => rosterCard(await getEntries(db, 'v'), trainingLoadSettings(a.settings), day)
    const kept = async () => (await db.get(STORES.meta, 'rosterCard::v'))?.value?.card
    expect(await keptRosterCard(db, 'v', today)).toEqual(await figures(today))
    expect(await kept()).toEqual(await figures(today))
    // A kept card holds on its day and, carried on, on later days; it is worked out again for other settings and after a write.
    const genuine = (await db.get(STORES.meta, 'rosterCard::v')).value
    await db.put(STORES.meta, { key: 'rosterCard::v', value: { ...genuine, card: { ...genuine.card, sessionCount: -1 } } })
    expect((await keptRosterCard(db, 'v', today)).sessionCount).toBe(-1)
    expect((await keptRosterCard(db, 'v', '2030-01-01')).sessionCount).toBe(-1)
    await db.put(STORES.meta, { key: 'rosterCard::v', value: genuine })
    expect(await keptRosterCard(db, 'v', '2030-01-01')).toEqual(await figures('2030-01-01'))
    // A card of an older version, or without where its chart stood, is worked out again.
    for (const stale of [{ ...genuine, version: `1/${SUMMARY_VERSION}`, card: { ...genuine.card, sessionCount: -1 } }, { ...genuine, chart: undefined, card: { ...genuine.card, sessionCount: -1 } }]) {
      await db.put(STORES.meta, { key: 'rosterCard::v', value: stale })
      expect(await keptRosterCard(db, 'v', today)).toEqual(await figures(today))
    }
    await db.put(STORES.meta, { key: 'rosterCard::v', value: { ...genuine, card: { ...genuine.card, sessionCount: -1 } } })
    await putSection(db, 'v', 'settings', [])
    expect(await keptRosterCard(db, 'v', '2030-01-01')).toEqual(rosterCard(await getEntries(db, 'v'), trainingLoadSettings([]), '2030-01-01'))
    await putEntries(db, 'v', [cardioEntry('new', 12_000)])
    expect(await kept()).toBeUndefined()
    expect((await keptRosterCard(db, 'v', today)).cardio.totalDistanceM).toBe(rosterCard(await getEntries(db, 'v'), trainingLoadSettings([]), today).cardio.totalDistanceM)
    await saveSessionSetLogs(db, 'v', 'e1', [{ blockName: 'B', exerciseName: 'Squat', round: 1, set: 1, reps: 5, weightKg: 80 }])
    expect(await kept()).toBeUndefined()
  })

  it('a card carried on to a later day is the card worked out on that day, for random athletes and gaps (longer than the chart\'s windows too)', () => {
    const today = '2026-03-15'
    let carried = 0
    for (let seed = 1; seed <= 40; seed++) {
      const r = rng(1000 + seed)
      const a = randomAthlete(seed, today)
      const settings = trainingLoadSettings(a.settings)
      // Kept on a day among the entries, before them or after them; carried on by 0 to 1,500 days, in one step and in two.
      const kept = addDays(today, Math.floor(r() * 160) - 140)
      const from = rosterCardAndChart(a.entries, settings, kept)
      expect(from.card).toEqual(rosterCard(a.entries, settings, kept))
      for (const gap of [0, 1, 6, 7, 8, 41, 42, 43, 120, 1500, Math.floor(r() * 400)]) {
        const day = addDays(kept, gap)
        const fresh = rosterCardAndChart(a.entries, settings, day)
        const once = carriedRosterCard(from.card, from.chart, day)
        expect(once).toEqual(fresh)
        const half = carriedRosterCard(from.card, from.chart, addDays(kept, Math.floor(gap / 2)))
        expect(half && carriedRosterCard(half.card, half.chart, day)).toEqual(fresh)
        carried++
      }
      // An earlier day: the same card only when the chart ended on its last load anyway, else none (worked out afresh).
      const earlier = addDays(kept, -1 - Math.floor(r() * 30))
      const back = carriedRosterCard(from.card, from.chart, earlier)
      if (back !== null) expect(back).toEqual(rosterCardAndChart(a.entries, settings, earlier))
      else expect(from.chart && from.chart.day > from.chart.lastLoadDay).toBe(true)
    }
    expect(carried).toBe(40 * 11)
    // Without any load: no chart, the same card every day; a chart that does not fit its card is not carried.
    const none = rosterCardAndChart([], trainingLoadSettings([]), today)
    expect(none.chart).toBeNull()
    expect(carriedRosterCard(none.card, none.chart, '2031-01-01')).toEqual(none)
    expect(carriedRosterCard({ ...none.card, ctl: 3 }, null, '2031-01-01')).toBeNull()
    expect(carriedRosterCard(none.card, { day: '2026-01-01', lastLoadDay: '2026-01-02', ctl: 1, atl: 1 }, '2031-01-01')).toBeNull()
  })

  it('a kept card is carried on to a later day without reading the summaries; other settings have it worked out again', async () => {
    const { keptRosterCard } = await import('../../src/composables/keptRosterCard')
    const { putSection } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const a = randomAthlete(7, today)
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', a.entries)
    await putSection(db, 'v', 'settings', a.settings)
    const reads: string[] = []
    const watched: StoreHandle = { ...db, getAllFromIndex: (store, index, query) => { reads.push(store); return db.getAllFromIndex(store, index, query) } }
    await keptRosterCard(watched, 'v', today)
    expect(reads).toEqual([STORES.summaries])
    for (const gap of [1, 30, 400]) {
      const day = addDays(today, gap)
      expect(await keptRosterCard(watched, 'v', day)).toEqual(rosterCard(await getEntries(db, 'v'), trainingLoadSettings(a.settings), day))
    }
    expect(reads).toEqual([STORES.summaries])
    const other = [{ key: 'misc:app_settings', value: { sex: 'F', age: 61, weight: 50 } }]
    await putSection(db, 'v', 'settings', other)
    const day = addDays(today, 3)
    expect(await keptRosterCard(watched, 'v', day)).toEqual(rosterCard(await getEntries(db, 'v'), trainingLoadSettings(other), day))
    expect(reads).toEqual([STORES.summaries, STORES.summaries])
  })

  it('a large write has its athletes\' cards worked out once it is committed; a smaller one leaves them to the next visit; a later write wins', async () => {
    const { keepCardsAfterLargeWrite } = await import('../../src/composables/keptRosterCard')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const kept = async (v: string) => (await db.get(STORES.meta, `rosterCard::${v}`))?.value
    const many = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => cardioEntry(`${prefix}${i}`, 1000 + i))
    const calls: Array<{ ids: readonly string[]; during: Array<unknown>; done: Promise<void> }> = []
    let meanwhile: ((db: StoreHandle) => Promise<unknown>) | null = null
    setAfterLargeWrite((h, ids) => {
      // Called after the write: its entries are stored and no card is left.
      const call = { ids, during: [] as unknown[], done: Promise.resolve() }
      const slowed: StoreHandle = {
        ...h,
        getAllFromIndex: async (store, index, query) => {
          const next = store === STORES.summaries ? meanwhile : null
          if (next) {
            meanwhile = null
            await next(h)
          }
          return h.getAllFromIndex(store, index, query)
        },
      }
      call.done = Promise.all(ids.map(async (v) => { call.during.push((await getEntries(h, v)).length, await kept(v)) })).then(() => keepCardsAfterLargeWrite(slowed, ids))
      calls.push(call)
      return call.done
    })
    try {
      for (const v of ['a', 'b', 'gone']) await upsertAthlete(db, v, {})
      await putEntries(db, 'a', many('x', 10))
      await putEntries(db, 'b', many('y', 49))
      expect(calls).toEqual([])
      // One write of 50 entries or more: a restore of two athletes, with one not listed.
      await deleteAthlete(db, 'gone')
      await db.batch([...many('z', 40).map((e) => ({ store: STORES.entries, op: 'put' as const, doc: entryRecord('a', e) })),
        ...many('w', 20).map((e) => ({ store: STORES.entries, op: 'put' as const, doc: entryRecord('b', e) })),
        { store: STORES.entries, op: 'put', doc: entryRecord('gone', cardioEntry('g', 5)) }])
      expect(calls.map((c) => [...c.ids].sort())).toEqual([['a', 'b', 'gone']])
      await calls[0].done
      expect(calls[0].during).toEqual([50, undefined, 69, undefined, 1, undefined])
      for (const v of ['a', 'b']) {
        expect((await kept(v))?.card).toEqual(rosterCard(await getEntries(db, v), trainingLoadSettings(undefined), today))
        expect((await kept(v))?.today).toBe(today)
      }
      expect(await kept('gone')).toBeUndefined()
      // A write that comes while the cards are worked out wins: no card made before it is kept.
      meanwhile = (h) => putEntries(h, 'a', [cardioEntry('late', 7777)])
      await putEntries(db, 'a', many('u', 50))
      await calls[1].done
      expect(await kept('a')).toBeUndefined()
      expect((await getEntries(db, 'a')).length).toBe(101)
      // A hook that fails loses nothing: the write stands.
      setAfterLargeWrite(() => Promise.reject(new Error('no')))
      await putEntries(db, 'b', many('v', 60))
      expect((await getEntries(db, 'b')).length).toBe(129)
    } finally {
      setAfterLargeWrite(null)
    }
  })
})

// ---- the kept triage figures ------------------------------------------------------------

/** A daily HRV series from `from` for `days` days, with a gap now and then. */
function hrvSeries(seed: number, from: string, days: number) {
  const r = rng(seed)
  const out: unknown[] = []
  for (let i = 0; i < days; i++) if (r() > 0.1) out.push({ id: addDays(from, i), rmssd: 30 + Math.round(r() * 400) / 10, confidence: r() < 0.2 ? 0.3 : 0.9 })
  return out
}

describe('the kept triage figures', () => {
  it('the row from figures worked out on one day is the row built from every session on that day and the later ones, for random athletes, HRV and gaps', () => {
    const today = '2026-03-15'
    let compared = 0
    for (let seed = 1; seed <= 40; seed++) {
      const r = rng(2000 + seed)
      const a = randomAthlete(seed, today)
      // Made on a day after the entries (the usual case), or among them or before them; HRV for half the athletes around those days.
      const made = addDays(today, seed % 3 === 0 ? Math.floor(r() * 160) - 140 : Math.floor(r() * 30))
      const hrv = seed % 2 === 0 ? hrvSeries(seed, addDays(made, -10), 60) : undefined
      const src = { vaultId: `v${seed}`, athlete: { vaultId: `v${seed}`, name: `A ${seed}` }, entries: a.entries, hrv, settings: a.settings }
      const figures = triageFigures(src, made)
      expect(figures).not.toBeNull()
      // As kept in the store.
      const kept = JSON.parse(JSON.stringify(figures))
      for (const gap of [0, 1, 6, 7, 8, 27, 28, 29, 41, 42, 43, 120, 1500, Math.floor(r() * 400)]) {
        const day = addDays(made, gap)
        const row = triageRowOfFigures(kept, src, day)
        // None only after the day they were made and before the last day of a chart (sessions later than that day).
        expect(row === null).toBe(gap > 0 && [kept.cardio?.day, kept.combined?.day].some((d) => d != null && d > day))
        if (row === null) continue
        expect(row).toEqual(buildTriageRow(src, day))
        compared++
      }
      // An earlier day is never answered from the figures.
      expect(triageRowOfFigures(kept, src, addDays(made, -1))).toBeNull()
    }
    expect(compared).toBeGreaterThan(40 * 14 * 0.6)
    // Without any session: the same empty row every day.
    const none = { vaultId: 'n', athlete: { vaultId: 'n' }, entries: [], hrv: undefined, settings: undefined }
    expect(triageRowOfFigures(triageFigures(none, today)!, none, '2031-01-01')).toEqual(buildTriageRow(none, '2031-01-01'))
  })

  it('the page\'s rows from kept figures stay those of every summary after writes of entries, set logs, settings and HRV; the summaries are read only where figures are missing', async () => {
    const { keptTriageRows } = await import('../../src/composables/keptTriageRow')
    const { listAthletes, putSection } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const ids = ['a', 'b', 'c', 'd', 'e', 'f']
    const data = ids.map((v, i) => randomAthlete(60 + i, today))
    for (const [i, v] of ids.entries()) {
      await upsertAthlete(db, v, { name: `Atleta ${v}` })
      await putEntries(db, v, data[i].entries)
      await saveSessionSetLogsOf(db, v, data[i].logs)
      await putSection(db, v, 'settings', data[i].settings)
      if (i % 2 === 0) await putSection(db, v, 'hrv', hrvSeries(i, addDays(today, -12), 20))
    }
    const reads: string[] = []
    const watched: StoreHandle = { ...db, getAllFromIndex: (store, index, query) => { if (store === STORES.summaries) reads.push(query as string); return db.getAllFromIndex(store, index, query) } }
    const expected = async (day: string) => Promise.all((await listAthletes(db)).map(async (a) => buildTriageRow(await readTriageSources(db, a), day)))
    const rows = async (day: string) => keptTriageRows(watched, await listAthletes(db), day)
    const kept = async (v: string) => (await db.get(STORES.meta, `triageFigures::${v}`))?.value

    expect(await rows(today)).toEqual(await expected(today))
    expect(reads.sort()).toEqual(ids)
    for (const v of ids) expect((await kept(v))?.figures?.made).toBe(today)
    // Rows are made from the kept figures (a changed one shows); figures of another version or shape are worked out again.
    const genuine = await kept('a')
    const marked = (v: any) => ({ ...v, figures: { ...v.figures, lastActivityDay: '2000-01-01' } })
    await db.put(STORES.meta, { key: 'triageFigures::a', value: marked(genuine) })
    expect((await rows(today)).find((r) => r.vaultId === 'a')?.lastActivityDay).toBe('2000-01-01')
    for (const stale of [{ ...genuine, version: '0/0' }, { ...genuine, figures: { ...genuine.figures, tail: [[1, 2]] } }, { ...genuine, figures: { ...genuine.figures, cardio: { day: 'x' } } }]) {
      await db.put(STORES.meta, { key: 'triageFigures::a', value: marked(stale) })
      expect(await rows(today)).toEqual(await expected(today))
    }
    // Later visits, today and on later days, read no summary.
    reads.length = 0
    for (const day of [today, addDays(today, 1), addDays(today, 30), addDays(today, 400)]) expect(await rows(day)).toEqual(await expected(day))
    expect(reads).toEqual([])

    // Each write, then the rows of today and of a later day; the summaries read again only for the athlete concerned (or none).
    const strengthOf = (i: number) => data[i].entries.find((e) => e.kind === 'strength')!.id
    const writes: Array<[string, () => Promise<unknown>, string[], boolean]> = [
      ['an entry', () => putEntries(db, 'a', [cardioEntry('new', 12_000)]), ['a'], false],
      ['a deleted entry', () => db.delete(STORES.entries, `b::${data[1].entries[0].kind}::${data[1].entries[0].id}`), ['b'], false],
      ['set logs', () => saveSessionSetLogs(db, 'c', strengthOf(2), [{ blockName: 'Forza', exerciseName: 'Squat', round: 1, set: 1, reps: 5, weightKg: 120 }]), ['c'], false],
      ['settings', () => putSection(db, 'd', 'settings', [{ key: 'misc:app_settings', value: { sex: 'F', age: 61, weight: 50 } }]), ['d'], true],
      ['HRV', () => putSection(db, 'e', 'hrv', hrvSeries(99, addDays(today, -9), 9)), [], true],
      ['a renamed athlete', () => upsertAthlete(db, 'f', { name: 'Altro nome' }), [], true],
    ]
    for (const [what, write, reread, stays] of writes) {
      await write()
      for (const v of reread) if (!stays) expect(await kept(v), what).toBeUndefined()
      reads.length = 0
      expect(await rows(today), what).toEqual(await expected(today))
      expect(reads, what).toEqual(reread)
      expect(await rows(addDays(today, 9)), what).toEqual(await expected(addDays(today, 9)))
      expect(reads, what).toEqual(reread)
    }
    // A dashboard backup leaves the kept figures out.
    const { blob } = await exportDashboard(db, {})
    const env = JSON.parse(gunzipSync(new Uint8Array(await blob.arrayBuffer())).toString('utf8'))
    const payload = typeof env.payload === 'string' ? JSON.parse(env.payload) : env.payload
    expect((payload.stores.meta ?? []).filter((r: { key: string }) => r.key.startsWith('triageFigures::'))).toEqual([])
  })

  it('a write that comes while a row is worked out wins: its figures are not kept', async () => {
    const { keptTriageRows } = await import('../../src/composables/keptTriageRow')
    const { listAthletes } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    const a = randomAthlete(5, today)
    await upsertAthlete(db, 'v', {})
    await putEntries(db, 'v', a.entries)
    let meanwhile: (() => Promise<unknown>) | null = () => putEntries(db, 'v', [cardioEntry('late', 7777)])
    const slowed: StoreHandle = {
      ...db,
      getAllFromIndex: async (store, index, query) => {
        const rows = await db.getAllFromIndex(store, index, query)
        const next = store === STORES.summaries ? meanwhile : null
        if (next) {
          meanwhile = null
          await next()
        }
        return rows
      },
    }
    await keptTriageRows(slowed, await listAthletes(db), today)
    expect(await db.get(STORES.meta, 'triageFigures::v')).toBeUndefined()
    const fresh = buildTriageRow(await readTriageSources(db, (await listAthletes(db))[0]), today)
    expect(await keptTriageRows(db, await listAthletes(db), today)).toEqual([fresh])
    expect((await db.get(STORES.meta, 'triageFigures::v'))?.value?.figures?.made).toBe(today)
  })
})

describe('the kept triage figures after a large write', () => {
  it('the listed athletes among those written have their figures worked out for today; archived or unknown ones none', async () => {
    const { keepTriageAfterLargeWrite } = await import('../../src/composables/keptTriageRow')
    const { listAthletes } = await import('../../src/db')
    const db = await freshBrowserDb()
    const today = todayUtc()
    for (const [v, archived] of [['a', false], ['b', true], ['c', false]] as const) {
      await upsertAthlete(db, v, {})
      if (archived) await upsertAthlete(db, v, { archived })
      await putEntries(db, v, randomAthlete(v.charCodeAt(0), today).entries)
    }
    await keepTriageAfterLargeWrite(db, ['a', 'b', 'gone'])
    expect((await db.get(STORES.meta, 'triageFigures::a'))?.value?.figures?.made).toBe(today)
    for (const v of ['b', 'c', 'gone']) expect(await db.get(STORES.meta, `triageFigures::${v}`)).toBeUndefined()
    const a = (await listAthletes(db)).find((x) => x.vaultId === 'a')!
    const { keptTriageRows } = await import('../../src/composables/keptTriageRow')
    expect(await keptTriageRows(db, [a], today)).toEqual([buildTriageRow(await readTriageSources(db, a), today)])
  })
})

async function saveSessionSetLogsOf(db: StoreHandle, vaultId: string, logs: Record<string, SetLog[]>) {
  for (const [sessionId, rows] of Object.entries(logs)) await saveSessionSetLogs(db, vaultId, sessionId, rows)
}
