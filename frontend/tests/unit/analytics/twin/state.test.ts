// The digital twin, present state: zeros without entries, the fallback cadence and the best 1RM.
import { describe, expect, it } from 'vitest'
import type { TrainingEntry } from '../../../../src/db/entries'
import { addDays } from '../../../../src/analytics/documents'
import { DEFAULT_LEVERS } from '../../../../src/analytics/twin/model'
import { buildTwinState } from '../../../../src/analytics/twin/state'
import { simulateBaseline, simulatePlans, simulateScenario } from '../../../../src/analytics/twin/simulation'
import { projectTwin } from '../../../../src/analytics/twin/projections'
import { TODAY, cardio, strength, bench } from './fixtures'

describe('present state and data confidence', () => {
  it('gives an athlete without entries a state of zeros and low confidence', () => {
    const s = buildTwinState([], {}, TODAY)
    expect(s.current).toEqual({ ctl: 0, atl: 0, tsb: 0, acwr: null })
    expect(s.confidence).toEqual({ level: 'low', days: 0, sessions: 0, density: 0, gapDays: 999, loggedLoadPct: 1, reasons: ['short_history', 'sparse', 'stale'] })
    expect(s.pmc).toEqual([])
    expect(simulateScenario(s, DEFAULT_LEVERS, 4)).toEqual([])
    expect(simulateBaseline(s, null, 4)).toEqual([])
    expect(simulatePlans(s, {}, 4)).toEqual([])
    expect(projectTwin(s, [], 4)).toEqual({ form: [], weeks: expect.any(Array), strength: { oneRm: [], volumeByGroup: [] }, aerobic: [] })
  })

  it('falls back on the last 12 sessions when the 28-day window is empty', () => {
    // Two sessions a week for six weeks, the last one 40 days ago.
    const entries: TrainingEntry[] = []
    for (let k = 0; k < 12; k++) {
      const day = addDays(TODAY, -40 - 3 * k)
      entries.push(k % 2 === 0 ? strength(`s${k}`, day, [bench('80')]) : cardio(`c${k}`, day))
    }
    const s = buildTwinState(entries, {}, TODAY)
    expect(s.cadence.magnitudesFrom).toBe('fallback')
    expect(s.cadence.strengthPerWeek).toBe(0)
    expect(s.cadence.cardioPerWeek).toBe(0)
    expect(s.cadence.cardioLoadAvg).toBe(49) // 60 minutes on the duration proxy
    // 6 sessions × 3 sets × 8 × 80 kg over a span of 34 days.
    expect(s.cadence.tonnageByGroupPerWeek.petto).toBeCloseTo((6 * 3 * 8 * 80) / (34 / 7), 6)
    expect(s.confidence.reasons).toContain('stale')
    expect(s.confidence.gapDays).toBe(40)
    expect(simulateScenario(s, DEFAULT_LEVERS, 4)).toEqual([])
    expect(simulateBaseline(s, [1, 1, 1, 1], 4)).toEqual([])
    const moved = simulateScenario(s, { strengthPerWeek: 1 }, 4)
    expect(moved).toHaveLength(4)
    expect(moved[0].groups.petto).toBeCloseTo(s.cadence.tonnageByGroupPerWeek.petto, 6)
  })

  it('keeps the earlier record of two equal best 1RM values and grades the confidence', () => {
    const entries: TrainingEntry[] = []
    for (let k = 0; k < 30; k++) entries.push(cardio(`c${k}`, addDays(TODAY, -2 * k)))
    entries.push(strength('a', addDays(TODAY, -20), [bench('100', '5')]))
    entries.push(strength('b', addDays(TODAY, -10), [{ ...bench('100', '5'), name: 'PANCA PIANA' }]))
    const s = buildTwinState(entries, {}, TODAY)
    expect(s.oneRm['panca piana'].exerciseName).toBe('Panca piana')
    expect(s.confidence).toMatchObject({ level: 'high', days: 59, sessions: 32, gapDays: 0 })
  })

})
