// @vitest-environment node
// Speed of the training analytics over the fixture vault scaled to 3,000
// sessions (1,800 cardio sessions of 360 samples, 30 minutes at 5 s, and
// 1,200 strength sessions with their timelines): the performance chart
// (daily loads, then the chart), the best efforts and readiness, each
// against the bound of 20 ms and against a bare pass over the same samples
// measured in the same run; and the altitude lookup on a profile of 100,000
// points against one of 1,000 points (same number of lookups on each).
// Run in frontend/: npx vitest bench --run
import { bench, describe } from 'vitest'
import { fixtureInner } from '../tests/fixtures/vaultFixture'
import { normalizeVaultEntries } from '../src/vault/payload'
import { buildPmc, cardioDailyLoads, dailyLoads } from '../src/analytics/pmc'
import { bestEfforts } from '../src/analytics/meanMax'
import { readinessOf } from '../src/analytics/readiness'
import { trainingLoadSettings } from '../src/analytics/profile'
import { altitudeAt, elevationProfile, type ProfilePoint } from '../src/analytics/trainingLoad'
import { medianCallMs } from './timing'

const BOUND_MS = 20
const LOOKUP_BOUND = 3
const TODAY = '2025-03-31'

// ---- the scaled vault ----------------------------------------------------------

const inner = fixtureInner('vault-bench-0001', { cardio: 1800, strength: 1200, samples: 360, lastDay: '2025-03-30' })
for (const el of inner.entries as Array<{ kind: string; payload: Record<string, unknown> }>) {
  if (el.kind !== 'cardio') continue
  // 360 samples, one every 5 s: 30 minutes.
  const samples = el.payload.samples as Array<Record<string, number>>
  let dM = 0
  samples.forEach((s, k) => {
    s.t = k * 5
    dM += ((s.vKmh as number) / 3.6) * 5
    s.dM = Math.round(dM)
  })
  el.payload.elapsedSec = 1800
  el.payload.distanceM = Math.round(dM)
}
const entries = await normalizeVaultEntries(inner)
const settings = trainingLoadSettings(inner.settings)
const hrv = inner.hrv
const cardioCount = entries.filter((e) => e.kind === 'cardio').length
const strengthCount = entries.length - cardioCount
const sampleCount = entries.reduce((a, e) => a + (Array.isArray(e.payload.samples) ? e.payload.samples.length : 0), 0)

// ---- the workloads -------------------------------------------------------------

/** Baseline: one bare pass over every sample of every session (the least any of these must read). */
function bareScan(): number {
  let acc = 0
  for (const e of entries) {
    const s = e.payload.samples as Array<Record<string, unknown>> | undefined
    if (!s) continue
    for (const x of s) if (typeof x.hr === 'number') acc += x.hr
  }
  return acc
}

const chart = () => buildPmc(dailyLoads(entries, settings), TODAY)
const efforts = () => bestEfforts(entries)
const pmcCardio = buildPmc(cardioDailyLoads(entries, settings), TODAY)
const pmcCombined = chart()
const readiness = () => readinessOf({ hrv, pmcCardio, pmcCombined, hasStrength: strengthCount > 0, todayIso: TODAY })

/** The elevation profile of a hilly track of n points, 3.7 m apart. */
function profileOf(n: number): readonly ProfilePoint[] {
  const points = Array.from({ length: n }, (_, k) => ({ lat: 45 + k * 0.0000333, lng: 9, alt: 100 + 20 * Math.sin(k / 50), ts: k * 1000 }))
  return elevationProfile(points)
}
const small = profileOf(1_000)
const large = profileOf(100_000)
const LOOKUPS = 2_000
/** Lookup distances spread over each profile (the same fractions on both). */
const spread = (p: readonly ProfilePoint[]) => Array.from({ length: LOOKUPS }, (_, k) => (((k * 7919) % LOOKUPS) / LOOKUPS) * p[p.length - 1].distM)
const dSmall = spread(small)
const dLarge = spread(large)
const lookups = (p: readonly ProfilePoint[], ds: number[]) => () => {
  let acc = 0
  for (const d of ds) acc += altitudeAt(p, d) as number
  return acc
}

// ---- own timing, for the figures ---------------------------------------------------

/** Median milliseconds of one call, over rounds of at least 40 ms. */
const timeOf = (fn: () => unknown) => medianCallMs(fn, 15, 40)

const bare = timeOf(bareScan)
const figures = [
  ['performance chart (dailyLoads + buildPmc)', timeOf(chart)],
  ['best efforts (bestEfforts)', timeOf(efforts)],
  ['readiness (readinessOf, HRV baseline)', timeOf(readiness)],
] as const
const oneSmall = timeOf(lookups(small, dSmall)) / LOOKUPS
const oneLarge = timeOf(lookups(large, dLarge)) / LOOKUPS
const lookupRatio = oneLarge / oneSmall

const lines = [
  `analytics over ${entries.length} sessions (${cardioCount} cardio, ${strengthCount} strength, ${sampleCount} samples)`,
  `  baseline: bare pass over the samples ${bare.toFixed(2)} ms`,
  ...figures.map(
    ([name, ms]) =>
      `  ${name}: ${ms.toFixed(2)} ms, ${(ms / bare).toFixed(2)}x the bare pass, bound ${BOUND_MS} ms: ${ms <= BOUND_MS ? 'within' : 'OVER'}`,
  ),
  `  altitudeAt: one lookup ${(oneLarge * 1e6).toFixed(0)} ns on 100,000 points, ${(oneSmall * 1e6).toFixed(0)} ns on 1,000 points: ` +
    `${lookupRatio.toFixed(2)}x, bound ${LOOKUP_BOUND}x: ${lookupRatio <= LOOKUP_BOUND ? 'within' : 'OVER'}`,
]
console.log(lines.join('\n'))

// ---- Vitest's own table --------------------------------------------------------------

// Results go to a sink so that no call can be dropped as unused.
let sink: unknown
const run = (fn: () => unknown) => () => {
  sink = fn()
}

describe('analytics over 3,000 sessions', () => {
  bench('bare pass over the samples (baseline)', run(bareScan))
  bench('dailyLoads + buildPmc', run(chart))
  bench('bestEfforts', run(efforts))
  bench('readinessOf', run(readiness))
})

describe('altitudeAt, 2,000 lookups', () => {
  bench('profile of 1,000 points', run(lookups(small, dSmall)))
  bench('profile of 100,000 points', run(lookups(large, dLarge)))
})

export const lastResult = () => sink
