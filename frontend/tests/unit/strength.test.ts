import { describe, expect, it } from 'vitest'
import {
  GROUP_KEYWORDS, MUSCLE_GROUPS, muscleGroupColor, muscleGroupOf, normalizeExerciseName,
} from '../../src/analytics/muscleMap'
import {
  bestOneRm, effectiveSets, estimateOneRm, planFirstSets, planSets, sessionSets, sumTonnage,
} from '../../src/analytics/strengthLoad'
import { strengthSessionSummary, strengthTimeline, workSets } from '../../src/analytics/strengthSession'
import {
  exerciseAggregates, exerciseHistory, muscleDistribution, muscleTonnageSeries, weeklyStrengthVolume,
} from '../../src/analytics/strengthProgress'
import { fixtureInner } from '../fixtures/vaultFixture'

describe('exercise names', () => {
  it.each([
    ['Pànca  Piana (manubri)', 'panca piana'],
    ['  LAT-Pulldown!! ', 'lat pulldown'],
    ['Stacco (rumeno) da terra', 'stacco da terra'],
    ['Crunch_inverso', 'crunch inverso'],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ])('%s → "%s"', (name, normal) => {
    expect(normalizeExerciseName(name)).toBe(normal)
  })
})

describe('muscle groups by keyword order', () => {
  it.each([
    ['Leg curl', 'gambe'],
    ['Leg extension', 'gambe'],
    ['Calf raise', 'gambe'],
    ['Polpacci in piedi', 'gambe'],
    ['Leg raise', 'core'],
    ['Lateral raise', 'spalle'],
    ['Estensioni laterali', 'spalle'],
    ['Lat machine', 'schiena'],
    ['Lat pulldown', 'schiena'],
    ['Bench dip', 'tricipiti'],
    ['Curl bicipiti', 'bicipiti'],
    ['Tricep pushdown', 'tricipiti'],
    ['Skull crusher', 'tricipiti'],
    ['Dips', 'tricipiti'],
    ['Panca piana', 'petto'],
    ['Bench press', 'petto'],
    ['Pec deck', 'petto'],
    ['Chest fly', 'petto'],
    ['Specchio', 'non-classificato'], // "pec" without a following space
    ['Back squat', 'gambe'],
    ['Romanian deadlift', 'gambe'],
    ['Glute bridge', 'gambe'],
    ['Overhead press', 'spalle'],
    ['Rear delt', 'spalle'],
    ['Rematore con bilanciere', 'schiena'],
    ['Pull up', 'schiena'],
    ['Chin up', 'schiena'],
    ['Hammer curl', 'bicipiti'],
    ['Crunch', 'core'],
    ['Plank', 'core'],
    ['Hanging abs', 'core'],
    ['Abs wheel', 'non-classificato'], // " abs" needs a space before it
    ['Burpee', 'full-body'],
    ['Power clean', 'full-body'],
    ['Thruster', 'full-body'],
    ['Hip thrust', 'non-classificato'],
    // Names that hide other keywords: the first keyword in the list wins, wherever it sits.
    ['Abductor machine', 'schiena'], // "ma-chin-e"
    ['Pushdown alla lat', 'tricipiti'], // pushdown comes before lat
    ['Medicine ball throw', 'schiena'], // "th-row"
    ['Box step on platform', 'schiena'], // "p-lat-form"
    ['Single leg press', 'gambe'],
    ['Dumbbell fly', 'petto'],
    ['Seated row machine', 'schiena'],
    ['Face pull raise', 'spalle'], // raise (spalle) comes before pull (schiena)
    ['', 'non-classificato'],
  ])('%s → %s', (name, group) => {
    expect(muscleGroupOf(name)).toBe(group)
  })

  it('keeps the keyword runs in their order', () => {
    const words = GROUP_KEYWORDS.map(([w]) => w)
    expect(words.indexOf('leg curl')).toBeLessThan(words.indexOf('curl'))
    expect(words.indexOf('bench dip')).toBeLessThan(words.indexOf('bench'))
    expect(words.indexOf('lat pulldown')).toBeLessThan(words.indexOf('pulldown'))
    expect(words.slice(-4)).toEqual(['burpee', 'clean', 'snatch', 'thruster'])
  })

  it('uses an override for the normalised name, even one that says unclassified', () => {
    const overrides = { 'panca piana': 'non-classificato', 'hip thrust': 'gambe' }
    expect(muscleGroupOf('Pànca PIANA (2)', overrides)).toBe('non-classificato')
    expect(muscleGroupOf('Hip-thrust', overrides)).toBe('gambe')
    expect(muscleGroupOf('toString', {})).toBe('non-classificato')
  })

  it('colours the groups and draws unknown ids as unclassified', () => {
    expect(MUSCLE_GROUPS.map(muscleGroupColor)).toEqual([
      '#ff6b35', '#4cc9f0', '#a78bfa', '#22d3ee', '#f472b6', '#34d399', '#fbbf24', '#94a3b8', '#64748b',
    ])
    expect(muscleGroupColor('glutei')).toBe('#64748b')
    expect(muscleGroupColor(undefined)).toBe('#64748b')
  })
})

describe('sets, tonnage and 1RM', () => {
  it('reads loads and reps from their leading characters and copies the sets', () => {
    const payload = {
      exercises: [
        { name: 'Squat', load: '40', reps: '8-10', sets: 3 },
        { name: 'Panca', load: 62.5, reps: 5, sets: '2' },
        { name: 'Curl', load: '12kg', reps: '10', sets: 'tre' },
        { name: 'Plank', load: '', reps: 1, sets: 3 },
        { name: 'Dip', load: 10, reps: 0, sets: 3 },
        { name: '', load: 50, reps: 5 },
        { load: 50, reps: 5 },
      ],
    }
    expect(planSets(payload)).toEqual([
      { exerciseName: 'Squat', weightKg: 40, reps: 8 },
      { exerciseName: 'Squat', weightKg: 40, reps: 8 },
      { exerciseName: 'Squat', weightKg: 40, reps: 8 },
      { exerciseName: 'Panca', weightKg: 62.5, reps: 5 },
      { exerciseName: 'Panca', weightKg: 62.5, reps: 5 },
      { exerciseName: 'Curl', weightKg: 12, reps: 10 },
    ])
    expect([...planFirstSets(payload)]).toEqual([
      ['Squat', { weightKg: 40, reps: 8 }],
      ['Panca', { weightKg: 62.5, reps: 5 }],
      ['Curl', { weightKg: 12, reps: 10 }],
    ])
    expect(planSets(null)).toEqual([])
  })

  it('takes what was typed for a session over its plan, the plan when nothing was typed', () => {
    const typed = [{ exerciseName: 'Squat', weightKg: 100, reps: 5 }]
    const loaded = { exercises: [{ name: 'Squat', load: '72.5', reps: '8', sets: 3 }] }
    const empty = { exercises: [{ name: 'Squat', load: '', reps: '8', sets: 4 }] }
    const cases: Array<[string, unknown, unknown, number]> = [
      ['typed loads replace the planned ones', loaded, typed, 500],
      ['untyped session keeps the plan', loaded, [], 72.5 * 8 * 3],
      ['typed loads on a plan without loads', empty, typed, 500],
      ['neither typed nor planned', empty, [], 0],
      ['logs that are not a list count as none', loaded, 'not a list', 72.5 * 8 * 3],
      ['a log without a weight is not a typed set', loaded, [{ exerciseName: 'Squat', weightKg: null, reps: 5 }], 72.5 * 8 * 3],
      ['a typed set without reps adds no tonnage', empty, [{ exerciseName: 'Squat', weightKg: 80, reps: null }], 0],
    ]
    for (const [what, payload, logs, kg] of cases) {
      expect(sumTonnage(sessionSets({ payload }, logs)), what).toBe(kg)
      expect(sumTonnage(effectiveSets(payload, logs)), what).toBe(kg)
    }
    expect(sessionSets({ payload: loaded }, typed)).toEqual([{ exerciseName: 'Squat', weightKg: 100, reps: 5 }])
    expect(bestOneRm(sessionSets({ payload: loaded }, typed), 'squat')).toBeCloseTo(114.58, 2)
    expect(sessionSets(null, [])).toEqual([])
  })

  it('sums tonnage over sets whose two values are numbers', () => {
    expect(sumTonnage([
      { weightKg: 50, reps: 10 }, { weightKg: '50', reps: 10 }, { weightKg: 20, reps: null }, { weightKg: 2.5, reps: 4 },
    ])).toBe(510)
  })

  it('reads the fixture session plan: loaded items only', () => {
    const inner = fixtureInner('athlete-001') as { entries: Array<{ kind: string; payload: unknown }> }
    const strength = inner.entries.find((e) => e.kind === 'strength')!
    expect(sumTonnage(planSets(strength.payload))).toBe(4 * 42.5 * 8 + 3 * 60 * 8)
  })

  it.each([
    [100, 1, 101.67],
    [100, 5, 114.58],
    [100, 10, 133.33],
    [100, 36, 1910],
    [60, 8, 75.24],
  ])('1RM of %i kg × %i is %f', (w, r, expected) => {
    expect(estimateOneRm(w, r)).toBeCloseTo(expected, 2)
  })

  it.each([
    [100, 37], [100, 0], [100, 0.5], [0, 5], [-10, 5], ['100', 5], [100, '5'], [null, 5],
  ])('1RM of %s × %s is null', (w, r) => {
    expect(estimateOneRm(w, r)).toBeNull()
  })

  it('finds the best estimate of an exercise under any spelling', () => {
    const sets = [
      { exerciseName: 'Panca Piana', weightKg: 80, reps: 5 },
      { exerciseName: 'pànca piana (fermo)', weightKg: 90, reps: 2 },
      { exerciseName: 'Squat', weightKg: 140, reps: 3 },
    ]
    expect(bestOneRm(sets, 'PANCA PIANA')).toBeCloseTo(94.29, 2)
    expect(bestOneRm(sets, 'Stacco')).toBeNull()
  })
})

const ev = (cause: string, exerciseName: string, round: number, set: number, durationMs?: unknown, blockName = 'A') =>
  ({ type: 'step_started', cause, blockName, exerciseName, round, set, durationMs })

const session = {
  activeDurationMs: 600_000,
  totalPausedMs: 5_000,
  completedSteps: 9,
  plannedSteps: 12,
  status: 'completed',
  exercises: [
    { name: 'Squat', blockName: 'A', plannedSeconds: 40, reps: 8 },
    { name: 'Panca', blockName: 'A', plannedSeconds: '30' },
  ],
  events: [
    ev('prep', '', 0, 0, 10_000),
    ev('work', 'Squat', 1, 1, 45_000),
    ev('rest', 'Squat', 1, 1, 60_000),
    ev('work', 'Squat', 1, 2, 35_000),
    ev('rest', 'Squat', 1, 2, 'x'),
    { type: 'paused', cause: 'user' },
    ev('work', 'Panca', 2, 1),
    ev('rest', 'Stacco', 2, 1, 90_000), // no work set of its own
    { type: 'step_finished', cause: 'work', exerciseName: 'Squat', durationMs: 1 },
  ],
}

describe('one strength session', () => {
  it('pairs work steps with their rest and planned seconds', () => {
    expect(workSets(session)).toEqual([
      { blockName: 'A', exerciseName: 'Squat', round: 1, set: 1, workMs: 45_000, restMs: 60_000, plannedSec: 40 },
      { blockName: 'A', exerciseName: 'Squat', round: 1, set: 2, workMs: 35_000, restMs: 0, plannedSec: 40 },
      { blockName: 'A', exerciseName: 'Panca', round: 2, set: 1, workMs: 0, restMs: 0, plannedSec: null },
    ])
  })

  it('summarises the session', () => {
    expect(strengthSessionSummary(session)).toEqual({
      activeDurationMs: 600_000, pausedMs: 5_000, workMs: 80_000, restMs: 60_000, prepMs: 10_000,
      densityWorkRest: 80 / 60, plannedWorkSec: 80, actualWorkSec: 80, adherence: 1, exercises: 2, sets: 3, steps: 3,
      rounds: 2, completedSteps: 9, plannedSteps: 12, completionRate: 0.75, status: 'completed',
    })
  })

  it('gives the empty summary for a session without work steps', () => {
    expect(strengthSessionSummary({ events: [ev('rest', 'Squat', 1, 1, 30_000)], plannedSteps: 0, completedSteps: 3 })).toMatchObject({
      sets: 0, steps: 0, workMs: 0, restMs: 0, densityWorkRest: null, adherence: null, rounds: 0, completionRate: null,
      activeDurationMs: null, pausedMs: 0, status: null, exercises: 0,
    })
    expect(strengthSessionSummary(null).sets).toBe(0)
  })

  it('lays the steps on a timeline', () => {
    const t = strengthTimeline(session)
    expect(t.map((s) => [s.kind, s.exerciseName, s.ms, s.startOffsetMs])).toEqual([
      ['prep', '', 10_000, 0],
      ['work', 'Squat', 45_000, 10_000],
      ['rest', 'Squat', 60_000, 55_000],
      ['work', 'Squat', 35_000, 115_000],
      ['rest', 'Squat', 0, 150_000],
      ['work', 'Panca', 0, 150_000],
      ['rest', 'Stacco', 90_000, 150_000],
    ])
  })
})

const entry = (id: string, startedAt: string | undefined, payload: unknown, kind: string | undefined = 'strength') =>
  ({ kind, id, startedAt, payload }) as never

describe('strength sessions together', () => {
  const s1 = entry('s1', '2024-12-30T18:00:00.000Z', {
    exercises: [{ name: 'Squat', reps: 8, plannedSeconds: 40, load: '', sets: 2 }],
    events: [ev('work', 'Squat', 1, 1, 40_000), ev('work', 'squat', 1, 2, 50_000), ev('work', 'Curl', 1, 1, 30_000)],
  })
  const s2 = entry('s2', '2025-01-06T07:00:00.000Z', {
    exercises: [{ name: 'SQUAT (box)', reps: 10, load: '60', sets: 1 }, { name: 'Curl', load: 10, reps: 12, sets: 2 }],
    events: [ev('work', 'SQUAT (box)', 1, 1, 60_000)],
  })
  const s3 = entry('s3', '2024-12-29T23:30:00.000+01:00', {
    exercises: [],
    events: [ev('work', 'Panca', 1, 1, 45_000)],
  })
  const cardio = entry('c1', '2025-01-01T07:00:00.000Z', { events: [ev('work', 'Squat', 1, 1, 99_000)] }, 'cardio')
  const noKind = entry('n1', 'not a time', { events: [ev('work', 'Crunch', 1, 1, 15_000)] }, undefined)
  const all = [s1, s2, s3, cardio, noKind, { kind: 'strength', id: 'x' } as never]

  it('aggregates exercises across sessions under their normalised names', () => {
    const aggs = exerciseAggregates(all, { curl: 'core' })
    expect(aggs).toEqual([
      { exerciseName: 'SQUAT (box)', group: 'gambe', sessions: 2, totalSets: 3, totalWorkMs: 150_000,
        lastPerformedIso: '2025-01-06T07:00:00.000Z', typicalReps: 10, typicalPlannedSec: 40 },
      { exerciseName: 'Crunch', group: 'core', sessions: 1, totalSets: 1, totalWorkMs: 15_000,
        lastPerformedIso: 'not a time', typicalReps: null, typicalPlannedSec: null },
      { exerciseName: 'Curl', group: 'core', sessions: 1, totalSets: 1, totalWorkMs: 30_000,
        lastPerformedIso: '2024-12-30T18:00:00.000Z', typicalReps: null, typicalPlannedSec: null },
      { exerciseName: 'Panca', group: 'petto', sessions: 1, totalSets: 1, totalWorkMs: 45_000,
        lastPerformedIso: '2024-12-29T23:30:00.000+01:00', typicalReps: null, typicalPlannedSec: null },
    ])
  })

  it('gives the history of one exercise by day', () => {
    expect(exerciseHistory([s2, s1, cardio], 'squat')).toEqual([
      { day: '2024-12-30', workMs: 90_000, sets: 2, repsTarget: 8 },
      { day: '2025-01-06', workMs: 60_000, sets: 1, repsTarget: 10 },
    ])
  })

  it('counts weekly volume in ISO weeks of the UTC date', () => {
    expect(weeklyStrengthVolume(all)).toEqual([
      { weekIso: '2024-W52', sessions: 1, workMin: 1, sets: 1 }, // 2024-12-29 22:30 UTC, a Sunday
      { weekIso: '2025-W01', sessions: 1, workMin: 2, sets: 3 }, // 2024-12-30 belongs to 2025's first week
      { weekIso: '2025-W02', sessions: 1, workMin: 1, sets: 1 },
    ])
  })

  it('sums tonnage by group per session, from plan loads or logs', () => {
    const logs = { s1: [{ exerciseName: 'Squat', weightKg: 100, reps: 5 }, { exerciseName: 'Leg curl', weightKg: 30, reps: 0 }],
      s3: [{ exerciseName: 'Panca', weightKg: 70, reps: 6 }] }
    const series = muscleTonnageSeries([s2, s1, s3, cardio], logs, { curl: 'braccia' })
    expect(series).toEqual({
      groups: ['gambe', 'petto', 'braccia'],
      points: [
        { entryId: 's3', day: '2024-12-29', startedAt: '2024-12-29T23:30:00.000+01:00', totals: { petto: 420 } },
        { entryId: 's1', day: '2024-12-30', startedAt: '2024-12-30T18:00:00.000Z', totals: { gambe: 500 } },
        { entryId: 's2', day: '2025-01-06', startedAt: '2025-01-06T07:00:00.000Z', totals: { gambe: 600, braccia: 240 } },
      ],
    })
    expect(muscleTonnageSeries([s1]).points).toEqual([])
  })

  it('splits work time by group', () => {
    expect(muscleDistribution([s1, s3, cardio])).toEqual([
      { group: 'gambe', workMs: 90_000, pct: (90 / 165) * 100 },
      { group: 'petto', workMs: 45_000, pct: (45 / 165) * 100 },
      { group: 'bicipiti', workMs: 30_000, pct: (30 / 165) * 100 },
    ])
    expect(muscleDistribution([entry('z', 'x', { events: [ev('work', 'Squat', 1, 1, 0)] })])).toEqual([
      { group: 'gambe', workMs: 0, pct: 0 },
    ])
  })
})
