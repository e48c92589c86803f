// @vitest-environment node
// Speed of the digital twin for an athlete with 3,000 sessions (the fixture
// vault scaled up, the last session yesterday): what the view recomputes on
// a lever change (scenario, projection, risks), on a phase change (proposal
// with its attempts, scenario, projection, risks) and on a horizon change of
// 12 weeks (baseline and proposal and scenario again), each against the
// bound of 50 ms; the lever change against one buildTwinState of the same
// athlete measured in the same run (bound: half of it) and against the floor
// of 4 weeks of fitness and fatigue stepped by hand.
// Run in frontend/: npx vitest bench --run bench/twin.bench.ts
import { bench, describe } from 'vitest'
import { fixtureInner } from '../tests/fixtures/vaultFixture'
import { normalizeVaultEntries } from '../src/vault/payload'
import { trainingLoadSettings } from '../src/analytics/profile'
import {
  assessRisk,
  buildTwinState,
  DEFAULT_LEVERS,
  projectTwin,
  proposeProgression,
  simulateBaseline,
  simulateScenario,
  type Phase,
} from '../src/analytics/twin'
import { medianCallMs } from './timing'

const BOUND_MS = 50
const LEVER_SHARE = 0.5
const TODAY = '2025-03-31'

const inner = fixtureInner('vault-bench-twin', { cardio: 1800, strength: 1200, samples: 120, lastDay: '2025-03-30' })
const entries = await normalizeVaultEntries(inner)
const settings = trainingLoadSettings(inner.settings)
const state = buildTwinState(entries, settings, TODAY)

const build = () => buildTwinState(entries, settings, TODAY)
let volume = 0
/** A lever moved: the scenario of the new levers, its projection and risks (the state and the baseline stay). */
const leverChange = () => {
  volume = volume >= 0.5 ? -0.5 : volume + 0.05
  const p = projectTwin(state, simulateScenario(state, { ...DEFAULT_LEVERS, volumeDelta: volume }, 4), 4)
  return assessRisk(p, state)
}
const PHASE_CYCLE: Phase[] = ['build', 'maintain', 'deload', 'return']
let phaseAt = 0
/** A phase chosen: the proposal (up to three attempts), the scenario it gives, its projection and risks. */
const phaseChange = () => {
  const proposal = proposeProgression(state, PHASE_CYCLE[phaseAt++ % 4], 4)
  const p = projectTwin(state, simulateBaseline(state, proposal.weeklyScale, 4), 4)
  return assessRisk(p, state)
}
/** A horizon of 12 weeks: the baseline, the proposal and the proposal's scenario, all again. */
const horizonChange = () => {
  const baseline = projectTwin(state, simulateScenario(state, DEFAULT_LEVERS, 12), 12)
  const proposal = proposeProgression(state, null, 12)
  const p = projectTwin(state, simulateBaseline(state, proposal.weeklyScale, 12), 12)
  return [baseline, assessRisk(p, state)]
}

/** Median milliseconds of one call, over rounds of at least 60 ms. */
const timeOf = (fn: () => unknown) => medianCallMs(fn, 11, 60)

// The floor of a lever change: the 4 weeks ahead stepped by hand from the
// last chart day, fitness and fatigue as 42- and 7-day averages of a load
// scaled by the lever (what any projection of the levers must compute).
const last = state.pmc[state.pmc.length - 1]
const meanLoad = state.pmc.slice(-28).reduce((a, p) => a + p.load, 0) / 28
const byHand = () => {
  volume = volume >= 0.5 ? -0.5 : volume + 0.05
  let ctl = last.ctl, atl = last.atl, low = Infinity
  for (let d = 0; d < 28; d++) {
    const load = meanLoad * (1 + volume)
    ctl += (load - ctl) / 42
    atl += (load - atl) / 7
    low = Math.min(low, ctl - atl)
  }
  return { ctl, atl, low }
}

const buildMs = timeOf(build)
const floorMs = timeOf(byHand)
const figures = [
  ['lever change', timeOf(leverChange)],
  ['phase change', timeOf(phaseChange)],
  ['horizon change (12 weeks)', timeOf(horizonChange)],
] as const
const leverShare = figures[0][1] / buildMs
console.log(
  [
    `digital twin over ${entries.length} sessions (${state.pmc.length} chart days)`,
    `  baseline: buildTwinState ${buildMs.toFixed(2)} ms`,
    ...figures.map(
      ([name, ms]) => `  ${name}: ${ms.toFixed(2)} ms, ${(ms / buildMs).toFixed(2)}x buildTwinState, bound ${BOUND_MS} ms: ${ms <= BOUND_MS ? 'within' : 'OVER'}`,
    ),
    `  lever change / buildTwinState: ${leverShare.toFixed(3)}, bound ${LEVER_SHARE}: ${leverShare <= LEVER_SHARE ? 'within' : 'OVER'}`,
    `  floor: 4 weeks of fitness and fatigue stepped by hand ${(floorMs * 1000).toFixed(2)} µs; lever change ${(figures[0][1] / floorMs).toFixed(0)}x that`,
  ].join('\n'),
)

let sink: unknown
const run = (fn: () => unknown) => () => {
  sink = fn()
}

describe('digital twin over 3,000 sessions', () => {
  bench('buildTwinState (baseline)', run(build))
  bench('lever change', run(leverChange))
  bench('phase change', run(phaseChange))
  bench('horizon change (12 weeks)', run(horizonChange))
})

export const lastResult = () => sink
