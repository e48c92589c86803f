import { describe, expect, it } from 'vitest'
import {
  compareDeltas, compareExercises, latestWeeklyVolume, listedReps, loadRows, loadsCard, oneRmSeries,
  previousSameWorkout, sessionBars, setLogsFromRows,
} from '../../src/analytics/strengthPages'
import type { SetLog } from '../../src/analytics/strengthLoad'

const step = (cause: string, exerciseName: string, round: number, set: number, durationMs: number, blockName = 'A') =>
  ({ type: 'step_started', cause, blockName, exerciseName, round, set, durationMs })

/** Squat twice and plank once, with rests; the plan lists reps but no loads. */
const payload = {
  workoutName: 'Full body',
  exercises: [
    { name: 'Squat', blockName: 'A', reps: 8, sets: 2, plannedSeconds: 40 },
    { name: 'Plank', blockName: 'A', reps: 'hold', sets: 1 },
    { name: 'Curl', blockName: 'B', reps: '10-12', sets: '3' },
  ],
  events: [
    step('work', 'Squat', 1, 1, 30_000), step('rest', 'Squat', 1, 1, 60_000),
    step('work', 'Squat', 1, 2, 34_000), step('rest', 'Squat', 1, 2, 60_000),
    step('work', 'Plank', 1, 1, 45_000),
  ],
  completedSteps: 4, plannedSteps: 5,
}

const log = (exerciseName: string, set: number, weightKg: number | null, reps: number | null): SetLog =>
  ({ blockName: 'A', exerciseName, round: 1, set, reps, weightKg, rpe: null })

describe('load rows', () => {
  it('makes one row per exercise in order, with its work sets and the target reps', () => {
    const rows = loadRows(payload, [])
    expect(rows.map((r) => [r.name, r.units, r.repsTarget, r.weightKg, r.reps])).toEqual([
      ['Squat', 2, 8, null, null],
      ['Plank', 1, null, null, null],
    ])
    expect(rows[0].instances).toEqual([{ block: 'A', round: 1, set: 1 }, { block: 'A', round: 1, set: 2 }])
  })
  it('pre-fills from the first log, else from the plan loads', () => {
    const planned = { ...payload, exercises: [{ ...payload.exercises[0], load: '60kg' }, payload.exercises[1]] }
    expect(loadRows(planned, [])[0]).toMatchObject({ weightKg: 60, reps: 8 })
    expect(loadRows(planned, [log('Squat', 1, 70, 6), log('Squat', 2, 75, 5)])[0]).toMatchObject({ weightKg: 70, reps: 6 })
  })
  it('saves one log per work set of each weighted row; a cleared row gives none; empty reps take the target', () => {
    const rows = loadRows(payload, [])
    rows[0].weightKg = 80
    rows[1].weightKg = 10
    expect(setLogsFromRows(rows)).toEqual([
      log('Squat', 1, 80, 8), log('Squat', 2, 80, 8), log('Plank', 1, 10, null),
    ])
    rows[0].weightKg = null
    expect(setLogsFromRows(rows).map((l) => l.exerciseName)).toEqual(['Plank'])
    rows[1].reps = 3
    expect(setLogsFromRows(rows)[0].reps).toBe(3)
  })
})

describe('the previous session of the same workout', () => {
  const s = (id: string, startedAt: string, workoutName = 'Full body', kind = 'strength') =>
    ({ id, kind, startedAt, payload: { workoutName } })
  const entries = [
    s('w1', '2024-03-01T08:00:00Z'), s('w2', '2024-03-08T08:00:00Z'), s('w3', '2024-03-15T08:00:00Z'),
    s('other', '2024-03-14T08:00:00Z', 'Upper'), s('run', '2024-03-14T09:00:00Z', 'Full body', 'run'),
  ]
  it.each([
    ['w3', 'w2'],
    ['w2', 'w1'],
    ['w1', null],
  ])('for %s is %s', (id, prev) => {
    expect(previousSameWorkout(entries, entries.find((e) => e.id === id)!)?.id ?? null).toBe(prev)
  })
})

describe('overview figures', () => {
  it('counts listed reps × sets, skipping reps without a leading number', () => {
    expect(listedReps(payload)).toBe(8 * 2 + 10 * 3)
  })
  it('shows no tonnage or 1RM without typed or planned loads', () => {
    const card = loadsCard([{ kind: 'strength', payload: { ...payload, feedback: { rpe: 7 } } }, { kind: 'strength', payload: { feedback: { rpe: 8.5 } } }])
    expect(card).toEqual({ tonnageQ: null, best1rmKg: null, totalReps: 46, avgRpe: 7.8, hasPlanLoads: false })
  })
  it('takes the typed loads of a session over its planned ones, and the plan of an untyped session', () => {
    const planned = { exercises: [{ name: 'Squat', load: 72.5, reps: 8, sets: 3 }] }
    const entries = [{ id: 't', kind: 'strength', startedAt: '2024-02-01', payload: planned }, { id: 'u', kind: 'strength', startedAt: '2024-02-02', payload: planned }]
    const logs = { t: [log('Squat', 1, 100, 5)] }
    const card = loadsCard(entries, logs)
    expect(card.tonnageQ).toBe((500 + 72.5 * 8 * 3) / 100)
    expect(card.best1rmKg).toBe(115)
    expect(sessionBars(entries, logs).map((b) => b.value)).toEqual([500, 1740])
    expect(oneRmSeries(entries, 'squat', logs)).toEqual([115, Math.round((72.5 * (1 + 8 / 30) + (72.5 * 36) / 29) / 2)])
  })
  it('reads plan loads as quintals and the best estimate', () => {
    const card = loadsCard([{ kind: 'strength', payload: { exercises: [{ name: 'Squat', load: 100, reps: 5, sets: 3 }] } }])
    expect(card.tonnageQ).toBe(15)
    expect(card.best1rmKg).toBe(Math.round((100 * (1 + 5 / 30) + (100 * 36) / 32) / 2))
    expect(card.avgRpe).toBeNull()
  })
  it('takes the weekly volume of the last week with sessions, however long ago', () => {
    const e = (startedAt: string) => ({ kind: 'strength', startedAt, payload })
    expect(latestWeeklyVolume([e('2023-01-02T08:00:00Z'), e('2023-06-05T08:00:00Z'), e('2023-06-06T08:00:00Z')]))
      .toBe(Math.round((2 * 109_000) / 60_000))
    expect(latestWeeklyVolume([])).toBe(0)
  })
  it('bars plan tonnage in kg, else listed reps, in time order', () => {
    expect(sessionBars([
      { startedAt: '2024-02-02T08:00:00Z', payload },
      { startedAt: '2024-02-01T08:00:00Z', payload: { exercises: [{ name: 'Squat', load: 50, reps: 5, sets: 2 }] } },
    ])).toEqual([{ label: '2024-02-01', value: 500 }, { label: '2024-02-02', value: 46 }])
  })
})

describe('session comparison', () => {
  const b = {
    ...payload,
    events: [step('work', 'Squat', 1, 1, 40_000), step('rest', 'Squat', 1, 1, 40_000), step('work', 'Deadlift', 1, 1, 20_000)],
    completedSteps: 5,
  }
  it('gives B − A of work, density and completion', () => {
    const d = compareDeltas(payload, b)
    expect(d.workSec).toBe(60 - 109)
    expect(d.density).toBeCloseTo(60 / 40 - 109 / 120, 10)
    expect(d.completion).toBeCloseTo(0.2, 10)
    expect(compareDeltas(payload, {}).density).toBeNull()
  })
  it('lists every exercise of either session by name', () => {
    expect(compareExercises(payload, b)).toEqual([
      { exercise: 'Deadlift', aSets: 0, bSets: 1, deltaWorkSec: 20 },
      { exercise: 'Plank', aSets: 1, bSets: 0, deltaWorkSec: -45 },
      { exercise: 'Squat', aSets: 2, bSets: 1, deltaWorkSec: -24 },
    ])
  })
})

describe('1RM series of one exercise', () => {
  it('keeps a gap for a listed session without typed or planned loads and skips sessions that do not list it', () => {
    const entries = [
      { id: 's2', kind: 'strength', startedAt: '2024-01-08', payload },
      { id: 's1', kind: 'strength', startedAt: '2024-01-01', payload },
      { id: 's3', kind: 'strength', startedAt: '2024-01-15', payload: { exercises: [{ name: 'Row' }] } },
      { id: 's4', kind: 'strength', startedAt: '2024-01-22', payload: { exercises: [{ name: 'curl 10%' }] } },
    ]
    const logs = { s1: [log('Squat', 1, 100, 5)], s4: [log('Curl 10%', 1, 20, 10)] }
    expect(oneRmSeries(entries, 'squat', logs)).toEqual([Math.round((100 * (1 + 5 / 30) + (100 * 36) / 32) / 2), null])
    expect(oneRmSeries(entries, 'Curl 10%', logs)).toEqual([Math.round((20 * (1 + 10 / 30) + (20 * 36) / 27) / 2)])
  })
})
