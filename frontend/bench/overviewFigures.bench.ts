// @vitest-environment node
// Speed of the athlete overview's figures for an athlete with 3,000 sessions
// (1,500 cardio, 1,500 strength; the fixture vault scaled up, the last
// session yesterday), from the overview parts as the page reads them: the
// parts' text is parsed and made into entries afresh for every run (making
// them changes them), then the page's figures are computed as it computes
// them on opening. Each stage is timed on the first run (the code still
// cold) and as the median over the runs, against a bare pass over the same
// entries reading the same fields, measured in the same runs.
// Run in frontend/: npx vitest bench --run bench/overviewFigures.bench.ts
import { bench, describe } from 'vitest'
import { fixtureInner } from '../tests/fixtures/vaultFixture'
import { normalizeVaultEntries } from '../src/vault/payload'
import { entryFromOverview, overviewOfSummary, summarizeEntry } from '../src/analytics/entrySummary'
import { trainingLoadSettings } from '../src/analytics/profile'
import { heatmapWeeks, monthGrid, overviewData, weeklyLoads } from '../src/analytics/athletePages'
import { computeAcwr } from '../src/analytics/pmc'
import { vo2maxTrend } from '../src/analytics/vo2max'
import { muscleTonnageSeries } from '../src/analytics/strengthProgress'
import { addDays, todayUtc } from '../src/analytics/documents'
import type { TrainingEntry } from '../src/training/types'

const RUNS = 40
const TODAY = todayUtc()

// ---- the athlete, as the overview reads it --------------------------------------------

const inner = fixtureInner('vault-bench-0000', { cardio: 1500, strength: 1500, samples: 12, lastDay: addDays(TODAY, -1) })
const whole = await normalizeVaultEntries(inner)
const settingsSection = inner.settings
const overrides = {}
const parts = whole.map((e) => {
  const s = summarizeEntry(e)
  return overviewOfSummary(s.entry, s.facts)
})
const text = JSON.stringify(parts)
const cardioCount = whole.filter((e) => e.kind === 'cardio').length

type Part = { entry: unknown; facts: unknown }
const parsed = () => JSON.parse(text) as Part[]
const entriesOf = (rows: Part[]) => rows.map((r) => entryFromOverview(r.entry, r.facts))

// ---- the workloads ----------------------------------------------------------------------

/** Baseline: one bare pass over the entries reading the fields the figures read (the floor). */
function barePass(entries: readonly TrainingEntry[]): number {
  let acc = 0
  for (const e of entries) {
    const p = e.payload as Record<string, unknown>
    if (typeof e.startedAt === 'string') acc += e.startedAt.length
    if (e.kind === 'cardio') {
      if (typeof p.distanceM === 'number') acc += p.distanceM
      if (typeof p.elapsedSec === 'number') acc += p.elapsedSec
      if (typeof p.calories === 'number') acc += p.calories
      if (typeof p.avgHr === 'number') acc += p.avgHr
      if (typeof p.maxHr === 'number') acc += p.maxHr
      if (typeof p.sport === 'string') acc += p.sport.length
    } else {
      if (typeof p.workoutElapsedSec === 'number') acc += p.workoutElapsedSec
      if (typeof p.activeDurationMs === 'number') acc += p.activeDurationMs
      const timeline = Array.isArray(p.plannedTimeline) ? (p.plannedTimeline as Array<Record<string, unknown>>) : []
      for (const s of timeline) if (typeof s.load === 'number') acc += s.load
      const exercises = Array.isArray(p.exercises) ? (p.exercises as Array<Record<string, unknown>>) : []
      for (const x of exercises) if (typeof x.name === 'string') acc += x.name.length
    }
  }
  return acc
}

/** What the page computes on opening, stage by stage. */
const stages: ReadonlyArray<[string, (entries: TrainingEntry[], keep: Record<string, unknown>) => unknown]> = [
  ['overviewData', (entries, keep) => (keep.data = overviewData(entries, trainingLoadSettings(settingsSection), TODAY))],
  ['computeAcwr + weeklyLoads', (_, keep) => {
    const data = keep.data as ReturnType<typeof overviewData>
    return [computeAcwr(data.cardioDaily), weeklyLoads(data.cardioDaily)]
  }],
  ['vo2maxTrend', (entries) => vo2maxTrend(entries.filter((e) => e.kind === 'cardio'))],
  ['muscleTonnageSeries', (entries) => muscleTonnageSeries(entries, {}, overrides)],
  ['heatmapWeeks + monthGrid', (entries, keep) => {
    const data = keep.data as ReturnType<typeof overviewData>
    const [y, m] = TODAY.split('-').map(Number)
    return [heatmapWeeks(data.calendar, data.ctlByDay), monthGrid(y, m - 1, entries)]
  }],
]

// ---- own timing, for the figures ------------------------------------------------------------

const names = ['bare pass (baseline)', 'entryFromOverview mapping', ...stages.map(([n]) => n), 'figures in all (after mapping)'] as const
const times: number[][] = names.map(() => [])
let sink: unknown
for (let run = 0; run < RUNS; run++) {
  const rows = parsed()
  let t0 = performance.now()
  const entries = entriesOf(rows)
  const mapMs = performance.now() - t0
  t0 = performance.now()
  sink = barePass(entries)
  times[0].push(performance.now() - t0)
  times[1].push(mapMs)
  const keep: Record<string, unknown> = {}
  let all = 0
  stages.forEach(([, fn], k) => {
    const t = performance.now()
    sink = fn(entries, keep)
    const ms = performance.now() - t
    all += ms
    times[2 + k].push(ms)
  })
  times[times.length - 1].push(all)
}

const median = (xs: readonly number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const bareFirst = times[0][0]
const bareMedian = median(times[0])
const lines = [
  `overview figures of ${whole.length} sessions (${cardioCount} cardio, ${whole.length - cardioCount} strength), ${RUNS} runs on fresh entries`,
  `  baseline: bare pass over the entries, first call ${bareFirst.toFixed(2)} ms, median ${bareMedian.toFixed(3)} ms`,
  ...names.slice(1).map((name, k) => {
    const xs = times[k + 1]
    const first = xs[0]
    const med = median(xs)
    return `  ${name}: first call ${first.toFixed(2)} ms (${(first / bareFirst).toFixed(1)}x the bare pass), ` +
      `median ${med.toFixed(2)} ms (${(med / bareMedian).toFixed(1)}x the bare pass)`
  }),
]
console.log(lines.join('\n'))

// ---- Vitest's own table --------------------------------------------------------------------

const fresh = () => entriesOf(parsed())
const figuresOf = (entries: TrainingEntry[]) => {
  const keep: Record<string, unknown> = {}
  for (const [, fn] of stages) sink = fn(entries, keep)
}

describe('overview figures of 3,000 sessions (parsing and mapping included)', () => {
  bench('JSON.parse + entryFromOverview + bare pass (baseline)', () => {
    sink = barePass(fresh())
  })
  bench('JSON.parse + entryFromOverview + figures', () => figuresOf(fresh()))
})

export const lastResult = () => sink
