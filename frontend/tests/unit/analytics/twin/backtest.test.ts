// The digital twin, the backtest: when it is available, and the forecast against the chart.
import { describe, expect, it } from 'vitest'
import type { TrainingEntry } from '../../../../src/db/entries'
import { addDays } from '../../../../src/analytics/documents'
import { backtestTwin } from '../../../../src/views/twin/backtestTwin'
import { cardio } from './fixtures'

const BT_LAST = '2026-03-01'
const btEntries: TrainingEntry[] = []
for (let k = 0; k < 120; k++) if (k % 7 === 0 || k % 7 === 2 || k % 7 === 4) btEntries.push(cardio(`c${k}`, addDays(BT_LAST, -k), 40 + (k % 3) * 10))
const available = (asOfDay: string | null) => backtestTwin(btEntries, {}, { asOfDay, horizonDays: 30 }).ok

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['backtest: no as-of day', () => available(null), false],
  ['backtest: no history before the as-of day', () => available('2025-01-01'), false],
  ['backtest: 27 days of history before the as-of day', () => available(addDays(BT_LAST, -119 + 27)), false],
  ['backtest: 28 days of history before the as-of day', () => available(addDays(BT_LAST, -119 + 28)), true],
  ['backtest: as-of day minus latest day is 14', () => available(addDays(BT_LAST, 14)), true],
  ['backtest: as-of day minus latest day is 15 (greater than 14)', () => available(addDays(BT_LAST, 15)), false],
  ['backtest: as-of day 30 days before the latest day', () => available(addDays(BT_LAST, -30)), true],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('backtest', () => {
  it('compares the forecast with the actual chart over the horizon', () => {
    const r = backtestTwin(btEntries, {}, { asOfDay: addDays(BT_LAST, -30), horizonDays: 30 })
    expect(r.points.length).toBeGreaterThan(20)
    expect(r.points[0].day).toBe(addDays(BT_LAST, -29))
    const mae = r.points.reduce((a, p) => a + Math.abs(p.predictedCtl - p.actualCtl), 0) / r.points.length
    expect(r.ctlMae).toBeCloseTo(mae, 9)
    expect(r.ctlMae!).toBeLessThan(5)
    expect(backtestTwin([], {}, { asOfDay: BT_LAST })).toEqual({ asOfDay: BT_LAST, horizonDays: 30, points: [], ctlMae: null, ctlBias: null, ok: false })
  })
})
