// The digital twin, data confidence, graded from the history's length, density, break and loads.
import { describe, expect, it } from 'vitest'
import type { TrainingEntry } from '../../../../src/db/entries'
import { addDays } from '../../../../src/analytics/documents'
import { buildTwinState } from '../../../../src/analytics/twin/state'
import { TODAY, cardio, strength, bench } from './fixtures'

describe('data confidence', () => {
  it.each([
    // [name, days of history, sessions, gap, loaded share, level, reasons]
    ['short history', 20, 20, 0, true, 'low', ['short_history']],
    ['sparse', 70, 8, 0, true, 'low', ['sparse']],
    ['a break of three weeks', 70, 30, 21, true, 'low', ['stale']],
    ['nothing loaded on strength', 70, 30, 0, false, 'medium', ['no_loads']],
    ['between low and high', 40, 20, 0, true, 'medium', []],
  ] as const)('confidence: %s', (_n, span, sessions, gap, loaded, level, reasons) => {
    const last = addDays(TODAY, -gap)
    const entries: TrainingEntry[] = []
    for (let k = 0; k < sessions; k++) {
      const day = addDays(last, -Math.round((k * (span - 1)) / Math.max(1, sessions - 1)))
      // Without loads: squats logged loaded once, then always without a load.
      const squat = { name: 'Squat', sets: 3, reps: '8', ...(k === 0 ? { load: '90' } : {}) }
      entries.push(k % 2 === 0 ? strength(`s${k}`, day, [loaded ? bench('60') : squat]) : cardio(`c${k}`, day))
    }
    const c = buildTwinState(entries, {}, TODAY).confidence
    expect(c.level).toBe(level)
    expect(c.reasons).toEqual(reasons)
  })
})
