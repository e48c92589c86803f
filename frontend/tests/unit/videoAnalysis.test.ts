import { describe, expect, it } from 'vitest'
import {
  barPath, errorCounts, fitLine, formCheckRows, formExerciseSummary, formScoreColor, latestFormCheck,
  loadVelocityPoints, vbtRows, velocityZone,
} from '../../src/analytics/videoAnalysis'

describe('velocity zones at their bounds', () => {
  it.each([
    [1.31, 'starting-strength'],
    [1.3, 'speed-strength'],
    [1.0, 'speed-strength'],
    [0.99, 'strength-speed'],
    [0.75, 'strength-speed'],
    [0.5, 'accelerative'],
    [0.49, 'max-strength'],
    [Number.NaN, 'unknown'],
    ['1.0', 'unknown'],
  ])('%s m/s → %s', (v, zone) => {
    expect(velocityZone(v)).toBe(zone)
  })
})

describe('load-velocity line', () => {
  it('fits a least-squares line', () => {
    const fit = fitLine([[60, 1.0], [80, 0.8], [100, 0.6]])
    expect(fit?.slope).toBeCloseTo(-0.01, 10)
    expect(fit?.intercept).toBeCloseTo(1.6, 10)
  })
  it.each([
    ['one point', [[60, 1.0]]],
    ['two analyses at the same load', [[80, 0.8], [80, 0.7]]],
  ] as const)('has no line with %s', (_, points) => {
    expect(fitLine(points as unknown as Array<[number, number]>)).toBeNull()
  })
  it('takes only the exercise rows that have a load and a velocity', () => {
    const rows = vbtRows([
      { id: 'a', exercise: 'squat', loadKg: 80, avgMcv: 0.8, timestamp: 0 },
      { id: 'b', exercise: 'squat', loadKg: 90, timestamp: 0 },
      { id: 'c', exercise: 'bench', loadKg: 60, avgMcv: 0.9, timestamp: 0 },
    ])
    expect(loadVelocityPoints(rows, 'squat')).toEqual([[80, 0.8]])
  })
})

describe('velocity rows', () => {
  it('reads the fields, drops elements without an id and puts the newest day first', () => {
    const rows = vbtRows([
      { id: 'old', timestamp: Date.UTC(2024, 0, 2, 23, 30), exercise: 'squat', loadKg: 100,
        reps: [{ peakVel: 0.9 }, { peakVel: 1.2 }, {}], estimated1RM: { kg: 140.4, predictedPct: 71 } },
      { id: '', exercise: 'x' },
      { exercise: 'y' },
      { id: 'new', timestamp: Date.UTC(2024, 5, 1), exercise: 7, avgMcv: '0.8' },
      'text',
    ])
    expect(rows.map((r) => r.id)).toEqual(['new', 'old'])
    expect(rows[1]).toMatchObject({ day: '2024-01-02', exercise: 'squat', loadKg: 100, peakVel: 1.2,
      est1RM: { kg: 140.4, predictedPct: 71 }, barTrajectory: [] })
    expect(rows[0]).toMatchObject({ exercise: 'unknown', avgMcv: null, peakVel: null, est1RM: null, reps: [] })
  })
  it('leaves the day empty without a numeric stamp', () => {
    expect(vbtRows([{ id: 'a', timestamp: '2024-01-01' }])[0].day).toBe('')
  })
  it('scales the bar path into a 100-unit square, clamped, skipping points without numbers', () => {
    expect(barPath([[0, 0.25, 0.5], [1, 1.4, -0.2], [2, 'x', 0.3], [3, 0.123]])).toEqual([[25, 50], [100, 0], ])
  })
})

describe('form checks', () => {
  const section = [
    { id: 'p1', exercise: 'pushup', endedAt: '2024-03-01T10:00:00Z', formScore: 79, repCount: 10, durationSec: 30,
      reps: [{ errors: ['hips_sag', 'elbows_flare'] }, { errors: ['hips_sag'] }, { errors: [3] }] },
    { id: 'p2', exercise: 'pushup', endedAt: '2024-03-05T10:00:00Z', repCount: 8 },
    { id: 'h1', exercise: 'plank', endedAt: '2024-03-04T10:00:00Z', formScore: 90,
      holdSummary: { goodFormPct: 85, brokenCount: 2, maxBodyLineDev: 12, avgBodyLineDev: 4 },
      reps: [{ errors: ['hips_sag'] }] },
    { id: 'a1', exercise: 'air squat', endedAt: '2024-03-02', formScore: 60, repCount: 5 },
    { exercise: 'no id' },
  ]
  const rows = formCheckRows(section)

  it('summarises each exercise, most analyses first and ties by name', () => {
    expect(formExerciseSummary(rows)).toEqual([
      { exercise: 'pushup', sessions: 2, avgForm: 79, best: 79, reps: 18, last: '2024-03-05' },
      { exercise: 'air squat', sessions: 1, avgForm: 60, best: 60, reps: 5, last: '2024-03-02' },
      { exercise: 'plank', sessions: 1, avgForm: 90, best: 90, reps: 0, last: '2024-03-04' },
    ])
  })
  it('takes the newest analysis as the latest', () => {
    expect(latestFormCheck(rows)?.id).toBe('p2')
    expect(latestFormCheck([])).toBeNull()
  })
  it('counts errors over the reps, most frequent first, and lists none for a hold', () => {
    expect(errorCounts(rows[0])).toEqual([{ code: 'hips_sag', count: 2 }, { code: 'elbows_flare', count: 1 }])
    const hold = rows.find((r) => r.id === 'h1')!
    expect(hold.isHold).toBe(true)
    expect(hold.holdSummary).toEqual({ goodFormPct: 85, brokenCount: 2, maxBodyLineDev: 12, avgBodyLineDev: 4 })
    expect(errorCounts(hold)).toEqual([])
  })
  it.each([
    [80, '#34d399'],
    [79, '#fbbf24'],
    [50, '#fbbf24'],
    [49, '#ef4444'],
    [null, '#ef4444'],
  ])('a score of %s colours the ring %s', (score, colour) => {
    expect(formScoreColor(score)).toBe(colour)
  })
})
