// Session and strength loads, daily loads, the performance-management chart,
// the acute:chronic ratio and the load bands, against worked examples and
// the published formulas computed here on their own.
import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import {
  banisterTrimp, defaultHrRest, estimateHrMax, hrTrimp, loadBand, sessionLoad, type LoadSettings,
} from '../../../src/analytics/trainingLoad'
import {
  buildPmc, cardioDailyLoads, computeAcwr, dailyLoads, effectiveSteps, exerciseClass, exerciseLoadAverages, loadFactor,
  simulatedStrengthLoad, stepIntensity, strengthDurationSec, strengthSessionLoad,
} from '../../../src/analytics/pmc'
import { seeded as mulberry } from '../../fixtures/vaultFixture'

const none: LoadSettings = { hrMaxOverride: null, hrRestOverride: null, age: null, level: null, thresholdPaceSec: null, sex: null }
const female: LoadSettings = { ...none, sex: 'F' }
const hrSamples = (hrs: unknown[], step = 60) => hrs.map((hr, k) => ({ t: k * step, hr }))
const cardio = (payload: Record<string, unknown>, startedAt: string | null = '2025-01-01T07:00:00.000Z') => ({ kind: 'cardio', startedAt, payload })
const strength = (payload: Record<string, unknown>, startedAt: string | null = '2025-01-01T18:00:00.000Z') => ({ kind: 'strength', startedAt, payload })

/** Banister's TRIMP in its published form, with the heart-rate reserve worked out here. */
function banister(minutes: number, avgHr: number, rest: number, max: number, female: boolean): number {
  const x = Math.min(1, Math.max(0, (avgHr - rest) / (max - rest)))
  return female ? minutes * x * 0.86 * Math.exp(1.67 * x) : minutes * x * 0.64 * Math.exp(1.92 * x)
}

describe('cardio session load', () => {
  it.each([
    ['45 min at 300 s/km, no threshold', { elapsedSec: 2700, avgPaceSec: 300 }, none, 108, 'pace'],
    ['45 min without pace', { elapsedSec: 2700 }, none, 37, 'duration'],
    ['pace faster than threshold / 1.3 caps IF at 1.3', { elapsedSec: 3600, avgPaceSec: 200 }, none, round(60 * 1.69 * 100 / 60), 'pace'],
    ['pace slower than threshold / 0.4 floors IF at 0.4', { elapsedSec: 3600, avgPaceSec: 1000 }, none, round(60 * 0.16 * 100 / 60), 'pace'],
    ['threshold from the settings', { elapsedSec: 3600, avgPaceSec: 300 }, { ...none, thresholdPaceSec: 300 }, 100, 'pace'],
    ['59 s is too short whatever its heart rate', { elapsedSec: 59, samples: hrSamples([150, 150, 150, 150, 150, 150], 10) }, none, null, 'too-short'],
    ['duration from the last sample', { samples: [{ t: 0 }, { t: 2700 }] }, none, 37, 'duration'],
    ['four usable heart rates fall back to pace', { elapsedSec: 2700, avgPaceSec: 300, samples: hrSamples([150, 150, 150, 150, 25, 230, null]) }, none, 108, 'pace'],
    ['four usable heart rates and no pace fall back to duration', { elapsedSec: 2700, samples: hrSamples([150, 150, 150, 150]) }, none, 37, 'duration'],
    ['60 min at a mean of 150 bpm', { elapsedSec: 3600, samples: hrSamples([140, 145, 150, 155, 160]) }, none, 88, 'hr-trimp'],
    ['the same, female constants', { elapsedSec: 3600, samples: hrSamples([140, 145, 150, 155, 160]) }, female, 99, 'hr-trimp'],
  ])('%s', (_name, payload, settings, value, source) => {
    expect(sessionLoad(cardio(payload), settings)).toEqual({ value, source })
  })

  it('counts heart rates of 30 and 220 bpm and ignores 25 and 230', () => {
    const used = hrTrimp(hrSamples([30, 220, 30, 220, 30, 25, 230]), 60, none)
    expect(used?.avgHr).toBe(round((30 * 3 + 220 * 2) / 5))
    expect(hrTrimp(hrSamples([30, 220, 30, 220, 25, 230]), 60, none)).toBeNull()
  })

  it('matches Banister TRIMP for both sexes over a table of sessions', () => {
    for (const [minutes, avg, settings] of [
      [60, 150, none], [45, 132, { ...none, age: 50 }], [90, 171, { ...none, hrMaxOverride: 195, hrRestOverride: 48 }],
      [30, 120, { ...none, level: 'beginner' }], [75, 165, { ...none, level: 'advanced', sex: 'F' }],
    ] as const) {
      const max = settings.hrMaxOverride ?? Math.max(120, 208 - 0.7 * (settings.age ?? 30))
      const rest = settings.hrRestOverride ?? ({ beginner: 70, sedentary: 70, advanced: 50 } as Record<string, number>)[settings.level ?? ''] ?? 60
      const expected = banister(minutes, avg, rest, max, settings.sex === 'F')
      expect(banisterTrimp(minutes, (avg - rest) / (max - rest), settings.sex)).toBeCloseTo(expected, 10)
      expect(hrTrimp(hrSamples([avg, avg, avg, avg, avg]), minutes, settings)).toEqual({ tss: round(expected * 0.83), avgHr: avg })
    }
    expect(banisterTrimp(60, (150 - 60) / 127, null)).toBeCloseTo(106.09, 2)
  })

  it('estimates the heart-rate bounds', () => {
    expect([estimateHrMax(null), estimateHrMax(40), estimateHrMax(200)]).toEqual([187, 180, 120])
    expect(['beginner', 'sedentary', 'advanced', 'other', null].map(defaultHrRest)).toEqual([70, 70, 50, 60, 60])
  })
})

function round(x: number) {
  return Math.round(x)
}

const work = (name: string, duration: number, extra: Record<string, unknown> = {}) => ({ type: 'work', exerciseName: name, duration, totalReps: 8, set: 1, ...extra })
const rest = (duration: number) => ({ type: 'rest', duration })

describe('strength session load', () => {
  it.each([
    ['Bridge hold', 'compound_light'], ['Rower', 'cardio_blend'], ['Upright row', 'compound_heavy'], ['Back Squat', 'compound_heavy'],
    ['Pull-up', 'compound_heavy'], ['pullup', 'compound_heavy'], ['KB snatch', 'cardio_blend'], ['kbsnatch', 'compound_heavy'],
    ['Mountain climber', 'cardio_blend'], ['Side plank', 'core_iso'], ['Bicep curl', 'isolation'], ['Overhead press', 'compound_light'],
    ['Farmer walk', 'mid'], [42, 'mid'],
  ])('classes %s as %s', (name, cls) => {
    expect(exerciseClass(name)).toBe(cls)
  })

  it.each([
    [work('Squat', 60), 0.7], [work('Squat', 60, { totalReps: 3 }), 0.7 * 0.95], [work('Squat', 60, { totalReps: null, reps: '12' }), 0.7 * 1.05],
    [work('Squat', 60, { totalReps: 20, set: 4 }), Math.min(1, 0.7 * 1.15 * 1.12)], [work('Squat', 60, { set: '2' }), 0.7 * 1.05],
    [work('Burpee', 60, { totalReps: 20, set: 3 }), Math.min(1, 0.75 * 1.15 * 1.1)], [rest(60), 0],
  ])('step intensity of %j', (step, expected) => {
    expect(stepIntensity(step)).toBeCloseTo(expected, 12)
  })

  it('simulates the worked example: two 300 s sets around a 120 s rest', () => {
    const payload = { plannedTimeline: [work('Squat', 300), rest(120), work('Squat', 300)] }
    const sim = simulatedStrengthLoad(payload, none)
    expect(sim.values).toHaveLength(720)
    expect(sim.avgHr).toBe(138)
    const meanHr = sim.values!.reduce((a, v) => a + v.hr, 0) / 720
    expect(meanHr).toBeCloseTo(137.9, 1)
    const fraction = (meanHr - 60) / 127
    expect(fraction).toBeCloseTo(0.6134, 3)
    expect(banisterTrimp(12, fraction, null)).toBeCloseTo(15.29, 2)
    expect(sim.tss).toBe(13)
    expect(strengthSessionLoad(payload, none)).toEqual({ tss: 13, source: 'strength-hr', avgHr: 138 })
  })

  it('a rest at the very start jumps to the floor', () => {
    const sim = simulatedStrengthLoad({ plannedTimeline: [rest(2)] }, none)
    expect(sim.values!.map((v) => v.hr)).toEqual([round(60 + 0.2 * 127), round(60 + 0.2 * 127)])
  })

  it.each([
    ['measured heart rate', { workoutElapsedSec: 3600, samples: hrSamples([140, 145, 150, 155, 160]) }, { tss: 88, source: 'strength-hr-real', avgHr: 150 }],
    ['estimated heart rate', { workoutElapsedSec: 3600, hrSource: 'estimated', samples: hrSamples([140, 145, 150, 155, 160]) }, { tss: 88, source: 'strength-hr-est', avgHr: 150 }],
    ['45 min with neither heart rate nor timeline', { activeDurationMs: 2_700_000 }, { tss: 19, source: 'strength-proxy' }],
    ['a timeline shorter than 60 s and no duration', { plannedTimeline: [work('Squat', 50)] }, { tss: 0, source: 'too-short' }],
    ['no duration and no timeline', {}, { tss: 0, source: 'too-short' }],
    ['a simulated load that rounds to 0 and no duration', { plannedTimeline: [rest(60)] }, { tss: 0, source: 'too-short' }],
  ])('%s', (_name, payload, expected) => {
    expect(strengthSessionLoad(payload, none)).toEqual(expected)
  })

  it('ignores the load factor in the duration proxy', () => {
    const heavy = { durationMs: 2_700_000, plannedTimeline: [{ ...work('Squat', 0), load: 200 }] }
    const averages = new Map([['Squat', { avgLoad: 100, n: 3 }]])
    expect(loadFactor(heavy, averages)).toBe(1.3)
    expect(strengthSessionLoad(heavy, none, averages)).toEqual({ tss: 19, source: 'strength-proxy' })
  })

  it('scales the load by sets heavier than usual, less for long sets', () => {
    const averages = exerciseLoadAverages([
      { plannedTimeline: [{ ...work('Squat', 40), load: 100 }, { ...work('Squat', 40), load: 120 }, { ...work('Curl', 40), load: 10 }] },
      { plannedTimeline: [{ ...work('Squat', 40), load: 80 }, { type: 'rest', exerciseName: 'Curl', load: 50 }] },
    ])
    expect([...averages]).toEqual([['Squat', { avgLoad: 90, n: 2 }], ['Curl', { avgLoad: 10, n: 1 }]])
    const session = (reps: number) => ({ plannedTimeline: [{ ...work('Squat', 60, { totalReps: reps }), load: 108 }, { ...work('Curl', 60), load: 30 }] })
    // Squat: ratio 1.2; Curl was seen in one session only, so its ratio is 1.
    expect(loadFactor(session(3), averages)).toBeCloseTo((1.1 + 1) / 2, 12)
    expect(loadFactor(session(12), averages)).toBeCloseTo((1 + 0.5 * 0.2 * 0.3 + 1) / 2, 12)
    expect(loadFactor(session(6), averages)).toBeCloseTo((1 + 0.5 * 0.2 * (1 - 0.7 / 3) + 1) / 2, 12)
    expect(exerciseLoadAverages([{ plannedTimeline: [work('Squat', 40), rest(60)] }, {}]).size).toBe(0)
  })

  it('reads the duration from the first field that has one', () => {
    expect(
      [
        { workoutElapsedSec: 10, activeDurationMs: 20_000 }, { activeDurationMs: 20_000, durationMs: 30_000 }, { durationMs: 30_000 },
        { secondsPerStep: [1, 'x', 2], actualSeconds: [9] }, { secondsPerStep: [] , elapsedSec: 5 }, { actualSeconds: [3, 4] }, { elapsedSec: 7 }, {},
      ].map(strengthDurationSec),
    ).toEqual([10, 20, 30, 3, 0, 7, 7, 0])
  })

  it('takes the seconds spent from secondsPerStep, over the shorter of the two lists', () => {
    const steps = effectiveSteps({ plannedTimeline: [work('A', 30), rest(20), work('B', 30)], secondsPerStep: [35, 0] })
    expect(steps.map((s) => [s.step.exerciseName, s.seconds])).toEqual([['A', 35]])
    expect(effectiveSteps({ plannedTimeline: [work('A', 30), 'junk', work('B', -1), work('C', 5)] }).map((s) => s.seconds)).toEqual([30, 5])
  })
})

describe('daily loads and the chart', () => {
  it('adds the loads of a day, cardio alone or with strength', () => {
    const entries = [
      cardio({ elapsedSec: 2700 }, '2025-01-02T07:00:00.000Z'),
      cardio({ elapsedSec: 2700, avgPaceSec: 300 }, '2025-01-02T19:00:00.000Z'),
      cardio({ elapsedSec: 30 }, '2025-01-01T07:00:00.000Z'),
      cardio({ elapsedSec: 2700 }, null),
      strength({ activeDurationMs: 2_700_000 }, '2025-01-01T18:00:00.000Z'),
      strength({}, '2025-01-03T18:00:00.000Z'),
      { kind: 'other', startedAt: '2025-01-04T00:00:00.000Z', payload: { elapsedSec: 3600 } },
    ]
    expect(cardioDailyLoads(entries, none)).toEqual([{ day: '2025-01-02', load: 145 }])
    expect(dailyLoads(entries, none)).toEqual([{ day: '2025-01-01', load: 19 }, { day: '2025-01-02', load: 145 }])
    expect(cardioDailyLoads([cardio({ elapsedSec: 60, avgPaceSec: 5000 })], none)).toEqual([{ day: '2025-01-01', load: 0 }])
    expect(dailyLoads([cardio({ elapsedSec: 60, avgPaceSec: 5000 })], none)).toEqual([])
    expect(dailyLoads([cardio({ elapsedSec: 2700 }, null)], none)).toEqual([])
  })

  it('follows the three-day worked example', () => {
    const pmc = buildPmc([{ day: '2025-01-01', load: 100 }], '2025-01-03')
    expect(pmc.map((p) => p.day)).toEqual(['2025-01-01', '2025-01-02', '2025-01-03'])
    expect(pmc.map((p) => p.load)).toEqual([100, 0, 0])
    pmc.forEach((p, i) => {
      expect(p.ctl).toBeCloseTo([100, 97.619, 95.295][i], 3)
      expect(p.atl).toBeCloseTo([100, 85.714, 73.469][i], 3)
      expect(p.tsb).toBeCloseTo([0, 0, 11.905][i], 3)
    })
  })

  it.each([
    ['an empty list', [], '2025-01-01', []],
    ['one day with today on it', [{ day: '2025-01-05', load: 40 }], '2025-01-05', [{ day: '2025-01-05', load: 40, ctl: 40, atl: 40, tsb: 0 }]],
    ['a last load day after today', [{ day: '2025-01-05', load: 40 }], '2025-01-01', [{ day: '2025-01-05', load: 40, ctl: 40, atl: 40, tsb: 0 }]],
    ['today that is not a date', [{ day: '2025-01-05', load: 40 }], 'soon', [{ day: '2025-01-05', load: 40, ctl: 40, atl: 40, tsb: 0 }]],
  ])('charts %s', (_name, daily, today, expected) => {
    expect(buildPmc(daily, today)).toEqual(expected)
  })

  it('steps CTL + (load − CTL)/42 and ATL + (load − ATL)/7 across months and a leap day', () => {
    const rand = mulberry(7)
    const daily: { day: string; load: number }[] = []
    for (let t = Date.UTC(2024, 1, 10); t < Date.UTC(2024, 4, 1); t += 86_400_000) {
      if (rand() < 0.6) daily.push({ day: new Date(t).toISOString().slice(0, 10), load: Math.round(rand() * 150) })
    }
    const shuffled = [...daily].sort(() => rand() - 0.5)
    const pmc = buildPmc(shuffled, '2024-05-10')
    // The published recursion, on dates built here.
    const first = Date.parse(`${daily[0].day}T00:00:00Z`)
    const last = Date.parse(`${daily[daily.length - 1].day}T00:00:00Z`)
    const byDay = new Map(daily.map((d) => [d.day, d.load]))
    const seed = daily.reduce((a, d) => a + d.load, 0) / ((last - first) / 86_400_000 + 1)
    let ctl = seed
    let atl = seed
    const expected: { day: string; load: number; ctl: number; atl: number; tsb: number }[] = []
    for (let t = first; t <= Date.parse('2024-05-10T00:00:00Z'); t += 86_400_000) {
      const day = new Date(t).toISOString().slice(0, 10)
      const load = byDay.get(day) ?? 0
      const tsb = ctl - atl
      ctl += (load - ctl) / 42
      atl += (load - atl) / 7
      expected.push({ day, load, ctl, atl, tsb })
    }
    expect(pmc.map((p) => p.day)).toContain('2024-02-29')
    expect(pmc).toHaveLength(expected.length)
    pmc.forEach((p, i) => {
      expect(p.day).toBe(expected[i].day)
      expect(p.load).toBe(expected[i].load)
      expect(p.ctl).toBeCloseTo(expected[i].ctl, 9)
      expect(p.atl).toBeCloseTo(expected[i].atl, 9)
      expect(p.tsb).toBeCloseTo(expected[i].tsb, 9)
    })
  })

  it('the chart of no sessions is empty', () => {
    const undated = fc.record({
      kind: fc.constantFrom('cardio', 'strength', 'other'),
      startedAt: fc.constantFrom(undefined, null, '', 42, '2025-01'),
      payload: fc.oneof(fc.constant(undefined), fc.record({ elapsedSec: fc.integer({ min: 0, max: 10_000 }), avgPaceSec: fc.integer() })),
    })
    const day = fc.date({ min: new Date('2000-01-01'), max: new Date('2100-01-01'), noInvalidDate: true }).map((d) => d.toISOString().slice(0, 10))
    fc.assert(
      fc.property(fc.array(undated), fc.option(day), (entries, today) => {
        expect(buildPmc(dailyLoads(entries, none), today)).toEqual([])
        expect(buildPmc(cardioDailyLoads(entries, none), today)).toEqual([])
      }),
    )
  })
})

describe('acute:chronic ratio and bands', () => {
  const d = (day: string, load: number) => ({ day, load })
  it.each([
    ['an empty list', [], undefined, null],
    ['loads only older than 28 days', [d('2025-01-01', 50)], '2025-01-29', null],
    ['load on the 28th day back counts', [d('2025-01-02', 50)], '2025-01-29', 0],
    ['no load in the last 7 days', [d('2025-01-10', 50)], '2025-01-29', 0],
    ['the last load day as reference', [d('2025-01-01', 40), d('2025-01-20', 40)], undefined, 40 / (80 / 4)],
    ['days after the reference are ignored', [d('2025-01-20', 40), d('2025-01-25', 400)], '2025-01-20', 4],
    ['the 7-day window', [d('2025-01-13', 10), d('2025-01-14', 20), d('2025-01-20', 30)], '2025-01-20', 50 / (60 / 4)],
  ])('%s', (_name, daily, ref, expected) => {
    expect(computeAcwr(daily, ref)).toBe(expected)
  })

  it.each([
    [0, undefined, 0], [null, 10, 0], [-3, 10, 0], [25, undefined, 1], [25.1, null, 2], [50, 0, 2], [90, undefined, 3], [91, undefined, 4],
    [15, 5, 1], [30, 5, 2], [52.5, 5, 3], [52.6, 5, 4], [40, 40, 1], [80, 40, 2], [140, 40, 3], [141, 40, 4],
  ])('band of load %s against %s is %s', (load, ref, band) => {
    expect(loadBand(load, ref)).toBe(band)
  })
})

