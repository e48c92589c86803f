// The store layer, the athlete-page walk-through data and the analytics the
// athlete pages run, bundled on their own for the window test and the page
// benchmark (the release bundle exposes no page hooks). Installs `__vtAthletes`.
import * as db from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'
import { todayUtc } from '../../src/analytics/documents'
import { trainingLoadSettings } from '../../src/analytics/profile'
import { computeAcwr } from '../../src/analytics/pmc'
import { vo2maxTrend } from '../../src/analytics/vo2max'
import { weightSeries } from '../../src/analytics/weight'
import { muscleTonnageSeries } from '../../src/analytics/strengthProgress'
import { heatmapWeeks, overviewData, rosterCard, weeklyLoads } from '../../src/analytics/athletePages'
import { keptRosterCards } from '../../src/composables/keptRosterCard'
import { keptTriageRows } from '../../src/composables/keptTriageRow'
import { athleteViewsAthletes, expectedFigures } from '../fixtures/athleteViewsData'
import { fixtureInner } from '../fixtures/vaultFixture'
import { normalizeVaultEntries } from '../../src/vault/payload'

/** One athlete of a large roster: half cardio, half strength sessions, a few samples each. */
async function seedLargeAthlete(h: db.StoreHandle, vaultId: string, displayName: string, sessions: number, lastDay: string): Promise<number> {
  const inner = fixtureInner(vaultId, { cardio: Math.ceil(sessions / 2), strength: Math.floor(sessions / 2), samples: 12, lastDay })
  const entries = await normalizeVaultEntries(inner)
  await db.upsertAthlete(h, vaultId, { displayName })
  await db.putEntries(h, vaultId, entries)
  const sections: Record<string, unknown> = {}
  for (const n of db.SECTION_NAMES) if (inner[n] !== undefined) sections[n] = inner[n]
  await db.putAllSections(h, vaultId, sections)
  return entries.length
}

/**
 * The floor of a page's reads: the stored summaries of the given athletes
 * alone, read side by side as the roster reads them (six at a time), and the
 * bytes they came to.
 */
async function summariesFloor(h: db.StoreHandle, ids: readonly string[]): Promise<{ readMs: number; chars: number }> {
  const t0 = performance.now()
  let chars = 0
  let next = 0
  const worker = async () => {
    while (next < ids.length) {
      const v = ids[next++]
      const rows = await h.getAllFromIndex(db.STORES.summaries, 'byVault', v)
      chars += rows.length
    }
  }
  await Promise.all(Array.from({ length: Math.min(6, ids.length) }, worker))
  return { readMs: performance.now() - t0, chars }
}

/** The floor of a session page: reading its entry alone. */
async function entryFloor(h: db.StoreHandle, v: string, kind: string, id: string): Promise<{ readMs: number }> {
  const t0 = performance.now()
  await db.getEntry(h, v, kind, id)
  return { readMs: performance.now() - t0 }
}

/** What the roster reads and computes, timed apart: store reads, then analytics. */
async function rosterWork(h: db.StoreHandle): Promise<{ readMs: number; analyticsMs: number; cards: number }> {
  let readMs = 0
  let analyticsMs = 0
  const t0 = performance.now()
  const athletes = (await db.listAthletes(h)).filter((a) => a.archived !== true)
  readMs += performance.now() - t0
  const today = todayUtc()
  for (const a of athletes) {
    const r = performance.now()
    const [entries, settings] = await Promise.all([db.getEntries(h, a.vaultId), db.getSection(h, a.vaultId, 'settings')])
    const c = performance.now()
    rosterCard(entries, trainingLoadSettings(settings), today)
    readMs += c - r
    analyticsMs += performance.now() - c
  }
  return { readMs, analyticsMs, cards: athletes.length }
}

/**
 * The roster cards as a program run on `day` kept them (the day before, say):
 * what a program started on a later day finds in the store.
 */
async function keepRosterCardsOf(h: db.StoreHandle, ids: readonly string[], day: string): Promise<number> {
  return (await keptRosterCards(h, ids, day)).length
}

/** The triage figures as a program run on `day` kept them, for the athletes the page lists. */
async function keepTriageFiguresOf(h: db.StoreHandle, day: string): Promise<number> {
  const athletes = (await db.listAthletes(h)).filter((a) => !a.archived)
  return (await keptTriageRows(h, athletes, day)).length
}

/** What one athlete's overview reads and computes, timed apart. */
async function overviewWork(h: db.StoreHandle, v: string): Promise<{ readMs: number; analyticsMs: number }> {
  const r = performance.now()
  await db.getAthlete(h, v)
  const [entries, settings, weightLog, overrides, logs] = await Promise.all([
    db.getEntries(h, v), db.getSection(h, v, 'settings'), db.getSection(h, v, 'weightLog'), db.loadExerciseOverrides(h, v), db.loadAllSetLogs(h, v),
  ])
  const c = performance.now()
  const data = overviewData(entries, trainingLoadSettings(settings), todayUtc())
  computeAcwr(data.cardioDaily)
  weeklyLoads(data.cardioDaily)
  vo2maxTrend(entries.filter((e) => e.kind === 'cardio'))
  weightSeries(weightLog)
  muscleTonnageSeries(entries, logs, overrides)
  heatmapWeeks(data.calendar, data.ctlByDay)
  return { readMs: c - r, analyticsMs: performance.now() - c }
}

;(globalThis as unknown as { __vtAthletes: unknown }).__vtAthletes = Object.freeze({
  ...db,
  openSqlite,
  todayUtc,
  athleteViewsAthletes,
  seedLargeAthlete,
  expectedFigures,
  rosterWork,
  overviewWork,
  summariesFloor,
  entryFloor,
  keepRosterCardsOf,
  keepTriageFiguresOf,
})
