// RR measures, the HRV baseline and verdict, ln RMSSD variability, the day
// series and the readiness fall-through from HRV to the charts' form.
import { describe, expect, it } from 'vitest'
import { hrvBaseline, hrvVerdict, lnRmssdCv, meanHrSeries, rmssdSeries, rrMeasures } from '../../../src/analytics/hrv'
import { latestTsb, readinessOf, tsbVerdict } from '../../../src/analytics/readiness'
import type { PmcPoint } from '../../../src/analytics/pmc'

const TODAY = '2025-03-31'
const day = (n: number) => new Date(Date.UTC(2025, 2, 31 - n)).toISOString().slice(0, 10)
const m = (n: number, rmssd: unknown, extra: Record<string, unknown> = {}) => ({ id: day(n), rmssd, meanHr: 55, confidence: 0.9, ...extra })
const WINDOW = [50, 52, 48, 55, 47, 51, 49]
const week = (values = WINDOW) => values.map((v, k) => m(k + 1, v))

describe('RR measures', () => {
  it('follows the worked example', () => {
    const r = rrMeasures([800, 810, 790, 850, 800])!
    expect(r.rmssd).toBeCloseTo(40.62, 2)
    expect(r.sdnn).toBeCloseTo(20.98, 2)
    expect(r.pnn50).toBe(25)
    expect(r.meanHr).toBeCloseTo(74.07, 2)
    expect(r.meanRR).toBe(810)
    expect(r.lnRmssd).toBeCloseTo(Math.log(r.rmssd), 12)
  })

  it.each([
    ['one interval', [800], null],
    ['nothing', 'x', null],
  ])('%s gives null', (_n, rr, expected) => {
    expect(rrMeasures(rr)).toBe(expected)
  })

  it('drops intervals of 0 and below before the differences', () => {
    expect(rrMeasures([800, 0, -5, 'x', 900])).toMatchObject({ rmssd: 100, pnn50: 100, sdnn: 50, meanRR: 850 })
    expect(rrMeasures([800, 800, 800])!.lnRmssd).toBeNull()
  })
})

describe('baseline and verdict', () => {
  it('follows the worked example', () => {
    const b = hrvBaseline([...week(), m(0, 40)], TODAY)
    expect(b.n).toBe(7)
    expect(b.state).toBe('ready')
    expect(b.mean).toBeCloseTo(50.29, 2)
    expect(b.sigma).toBeCloseTo(2.49, 2)
    expect(b.sigmaEff).toBeCloseTo(2.51, 2)
    expect(b.sigmaEff).toBe(0.05 * b.mean)
    expect(b.hrvZ).toBeCloseTo(-4.09, 2)
    expect(b.usableForModulation).toBe(true)
    expect(hrvVerdict(b.hrvZ, b.state)).toEqual({ level: 'red', label: 'Affaticato' })
  })

  it('computes the z-score from the weighted mean and the plain spread', () => {
    const items = [...week(), m(0, 60)]
    items[0].confidence = 0.69
    const b = hrvBaseline(items, TODAY)
    const weights = WINDOW.map((_, k) => (k === 0 ? 0.3 : 1))
    const mean = WINDOW.reduce((a, v, k) => a + v * weights[k], 0) / weights.reduce((a, w) => a + w, 0)
    const plain = WINDOW.reduce((a, v) => a + v, 0) / 7
    const sigma = Math.sqrt(WINDOW.reduce((a, v) => a + (v - plain) ** 2, 0) / 7)
    expect(b.mean).toBeCloseTo(mean, 12)
    expect(b.sigma).toBeCloseTo(sigma, 12)
    expect(b.hrvZ).toBeCloseTo((60 - mean) / Math.max(sigma, 0.05 * mean), 12)
  })

  it('takes the seven days before today: today out, seven days back in, eight out', () => {
    const items = [m(0, 10), ...week(), m(8, 500)]
    const b = hrvBaseline(items, TODAY)
    expect(b.n).toBe(7)
    expect(b.mean).toBeCloseTo(WINDOW.reduce((a, v) => a + v, 0) / 7, 12)
    expect(hrvBaseline([...week().slice(0, 6), m(0, 40)], TODAY)).toMatchObject({ n: 6, state: 'building', hrvZ: undefined })
  })

  it('counts duplicate days and looks today up by its first item', () => {
    const b = hrvBaseline([...week().slice(0, 6), m(3, 50), m(0, 45), m(0, 99)], TODAY)
    expect(b.n).toBe(7)
    expect(b.todayEntry?.rmssd).toBe(45)
  })

  it.each([
    ['a flat window: z through the 5 % floor, not usable', week([50, 50, 50, 50, 50, 50, 50]), m(0, 45), -2, false],
    ['today without confidence', week(), m(0, 50, { confidence: undefined }), null, false],
    ['today with confidence below 0.5', week(), m(0, 50, { confidence: 0.4 }), null, false],
    ['today with confidence 0.5', week(), m(0, 50, { confidence: 0.5 }), null, true],
  ])('%s', (_n, window, today, z, usable) => {
    const b = hrvBaseline([...window, today], TODAY)
    if (z != null) expect(b.hrvZ).toBeCloseTo(z, 12)
    else expect(Number.isFinite(b.hrvZ)).toBe(true)
    expect(b.usableForModulation).toBe(usable)
  })

  it('gives the empty baseline without usable items', () => {
    expect(hrvBaseline([{ id: 5, rmssd: 40 }, { id: day(1), rmssd: '40' }, null], TODAY)).toEqual({
      n: 0, mean: 0, sigma: 0, sigmaEff: 0, state: 'building', todayEntry: undefined, hrvZ: undefined, confidence: undefined, usableForModulation: false,
    })
    expect(hrvBaseline('nope', TODAY).n).toBe(0)
    expect(hrvBaseline(week(), 'not a day').n).toBe(0)
  })

  it.each([
    [-0.5, 'ready', 'green'], [-0.50001, 'ready', 'amber'], [-1, 'ready', 'amber'], [-1.0001, 'ready', 'red'], [2, 'ready', 'green'],
    [undefined, 'ready', 'building'], [null, 'ready', 'building'], [1, 'building', 'building'],
  ])('verdict of z %s (%s) is %s', (z, state, level) => {
    expect(hrvVerdict(z, state).level).toBe(level)
  })
})

describe('ln RMSSD variability and series', () => {
  it('covers today and the seven days before it', () => {
    const items = [m(0, 60), m(7, 40), m(8, 1000), m(3, 0), m(2, 'x')]
    const xs = [Math.log(60), Math.log(40)]
    const mean = (xs[0] + xs[1]) / 2
    const s = Math.sqrt(((xs[0] - mean) ** 2 + (xs[1] - mean) ** 2) / 2)
    expect(lnRmssdCv(items, TODAY)).toBeCloseTo((s / mean) * 100, 12)
    expect(lnRmssdCv([m(0, 60)], TODAY)).toBeNull()
    expect(lnRmssdCv([m(0, 1), m(1, 1)], TODAY)).toBe(0)
  })

  it('sorts by day and keeps equal days in input order', () => {
    const items = [m(1, 40, { meanHr: 50 }), m(3, 0, { meanHr: 'x' }), m(1, 41, { meanHr: 51 }), { id: 9, rmssd: 3 }]
    expect(rmssdSeries(items)).toEqual([
      { day: day(3), rmssd: 0, lnRmssd: null, meanHr: null },
      { day: day(1), rmssd: 40, lnRmssd: Math.log(40), meanHr: 50 },
      { day: day(1), rmssd: 41, lnRmssd: Math.log(41), meanHr: 51 },
    ])
    expect(meanHrSeries(items)).toEqual([{ day: day(1), meanHr: 50 }, { day: day(1), meanHr: 51 }])
  })
})

describe('readiness', () => {
  const pt = (d: string, tsb: number): PmcPoint => ({ day: d, load: 0, ctl: 0, atl: 0, tsb })
  const cardioChart = [pt(day(2), -5), pt(day(1), -15), pt(day(-1), -50)]
  const combinedChart = [pt(day(1), -25)]

  it.each([
    ['HRV when the baseline speaks', [...week(), m(0, 40)], true, 'hrv', 'red'],
    ['six measurements: the combined chart', [...week().slice(0, 6), m(0, 40)], true, 'tsb_strength', 'red'],
    ['no measurement today: the combined chart', week(), true, 'tsb_strength', 'red'],
    ['no strength: the cardio chart', week(), false, 'tsb_cardio', 'amber'],
    ['no HRV at all', [], false, 'tsb_cardio', 'amber'],
  ])('%s', (_n, hrv, hasStrength, method, level) => {
    const r = readinessOf({ hrv, pmcCardio: cardioChart, pmcCombined: combinedChart, hasStrength, todayIso: TODAY })
    expect(r).toMatchObject({ method, level })
    if (method === 'hrv') expect(r.tsb).toBeNull()
    else expect(r.hrvZ).toBeNull()
  })

  it('falls through an empty combined chart to the cardio chart, and to unknown without any', () => {
    expect(readinessOf({ hrv: null, pmcCardio: cardioChart, pmcCombined: [], hasStrength: true, todayIso: TODAY })).toEqual({
      method: 'tsb_cardio', level: 'amber', label: 'Cautela', hrvZ: null, tsb: -15,
    })
    expect(readinessOf({ hrv: null, pmcCardio: [], pmcCombined: [], hasStrength: true, todayIso: TODAY })).toEqual({
      method: 'tsb_cardio', level: 'unknown', label: '–', hrvZ: null, tsb: null,
    })
  })

  it.each([
    [-10, 'green'], [-10.01, 'amber'], [-20, 'amber'], [-20.01, 'red'], [5, 'green'], ['x', 'unknown'], [NaN, 'unknown'],
  ])('TSB %s is %s', (tsb, level) => {
    expect(tsbVerdict(tsb).level).toBe(level)
  })

  it('takes the last point not after today, every point when today is empty', () => {
    expect(latestTsb(cardioChart, TODAY)).toBe(-15)
    expect(latestTsb(cardioChart, '')).toBe(-50)
    expect(latestTsb([pt(day(1), 3), { day: day(0), tsb: null }], TODAY)).toBe(3)
    expect(latestTsb('x', TODAY)).toBeNull()
  })
})
