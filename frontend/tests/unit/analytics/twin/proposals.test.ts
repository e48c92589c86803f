// The digital twin, the progression proposal: week plans, limits, overrides and lowered ramps.
import { describe, expect, it } from 'vitest'
import { addDays } from '../../../../src/analytics/documents'
import { type DailyLoad } from '../../../../src/analytics/pmc'
import { phaseWeekPlan, proposeProgression } from '../../../../src/analytics/twin/proposals'
import { TODAY, stateOf, steadyDaily, r9 } from './fixtures'

const plan = (phase: 'build' | 'deload' | 'return' | 'maintain', weeks: number) =>
  phaseWeekPlan(phase, 0.1, 4, weeks).map((w) => (w.deload ? `${r9(w.scale)}d` : r9(w.scale)))
const reductions = () => {
  const p = proposeProgression(stateOf({ daily: steadyDaily(60, 10), cadence: { strengthPerWeek: 4, strengthLoadAvg: 100 } }), 'build', 4)
  return { ramps: p.attempts.map((a) => [r9(a.rampFrom), r9(a.rampTo)]), week: p.attempts[0].week, residual: p.residual[0] }
}
// Three sessions a week over 120 days, the last one on 1 March.

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['week plan: build, ramp 0.1, deload every 4, 8 weeks', () => plan('build', 8), [1.1, 1.21, 1.331, '0.6655d', 1.331, 1.4641, 1.61051, '0.805255d']],
  ['week plan: deload with the same limits', () => plan('deload', 8), ['0.5d', 0.75, 0.825, 0.9075, 0.99825, '0.499125d', 0.99825, 1.098075]],
  ['week plan: return opens at half load', () => plan('return', 3), [0.5, 0.55, 0.605]],
  ['week plan: maintain keeps the base', () => plan('maintain', 5), [1, 1, 1, '0.5d', 1]],
  ['reductions: 0.1 → 0.06 → 0.036, the flag left in the residual', reductions, { ramps: [[0.1, 0.06], [0.06, 0.036]], week: 1, residual: { week: 1, code: 'acwr_high' } }],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('progression proposal', () => {
  it.each([
    ['no age', null, 'high', 1, 4, 0.1, ['age_unknown']],
    ['age 50', 50, 'high', 1, 3, 0.1, ['age']],
    ['medium confidence', 35, 'medium', 1, 4, 0.085, ['confidence']],
    ['a break of 30 days', 35, 'high', 30, 4, 0.1, ['stale']],
  ] as const)('limits with %s', (_n, age, level, gap, every, ramp, reasons) => {
    const s = stateOf({ daily: steadyDaily(60, 30, addDays(TODAY, -gap)), age, level, gapDays: gap, cadence: { cardioPerWeek: 3, cardioLoadAvg: 30 } })
    const p = proposeProgression(s, null, 6)
    expect(p.limits.deloadEvery).toBe(every)
    expect(p.limits.maxWeeklyRamp).toBeCloseTo(ramp, 12)
    expect(p.limits.reasons.map((r) => r.code)).toEqual(reasons)
    if (gap >= 21) expect(p.suggested).toBe('return')
  })

  it.each([
    ['a break of 21 days', { gapDays: 21 }, 'return'],
    ['low form', { daily: [...steadyDaily(60, 20, addDays(TODAY, -8)), ...steadyDaily(7, 150)] as DailyLoad[] }, 'deload'],
    ['low reliability', { level: 'low' as const }, 'maintain'],
    ['a steady athlete', {}, 'build'],
  ] as const)('suggests a phase: %s', (_n, patch, phase) => {
    const s = stateOf({ daily: steadyDaily(60, 30), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 }, ...patch })
    expect(proposeProgression(s, 'nonsense', 4).suggested).toBe(phase)
  })

  it('opens a "return" override at half load for an athlete who trained yesterday', () => {
    const s = stateOf({ daily: steadyDaily(60, 30, addDays(TODAY, -1)), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 } })
    const p = proposeProgression(s, 'return', 4)
    expect(p.suggested).toBe('build')
    expect(p.phase).toBe('return')
    expect(p.weeklyScale[0]).toBe(0.5)
    expect(p.weeklyScale[1]).toBeCloseTo(0.55, 9)
  })

  it('lowers the ramp twice and keeps the flag it could not clear', () => {
    const s = stateOf({ daily: steadyDaily(60, 10), cadence: { strengthPerWeek: 4, strengthLoadAvg: 100 } })
    const p = proposeProgression(s, 'build', 4)
    expect(p.attempts).toHaveLength(2)
    expect(p.attempts[0]).toMatchObject({ rampFrom: 0.1, week: 1 })
    expect(p.attempts[0].rampTo).toBeCloseTo(0.06, 12)
    expect(p.attempts[1].rampTo).toBeCloseTo(0.036, 12)
    expect(p.attempts[0].flags).toEqual(['acwr_high', 'density_hard'])
    expect(p.residual[0]).toEqual({ week: 1, code: 'acwr_high' })
    expect(p.weeklyScale[0]).toBeCloseTo(1.036, 12)
    expect(p.limits.maxWeeklyRamp).toBe(0.1)
  })

  it('stops at the first attempt that raises nothing', () => {
    const s = stateOf({ daily: steadyDaily(90, 30), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 } })
    const p = proposeProgression(s, null, 4)
    expect(p).toMatchObject({ phase: 'build', attempts: [], residual: [] })
  })
})
