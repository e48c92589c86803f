// Session analysis (speed classes, cleaning, route colours, splits,
// calories, heart rate), sport classes, the activity calendar and its
// streaks, the cardio summary, the weight series and the profile readers.
import { describe, expect, it } from 'vitest'
import {
  cleanSpeedSeries, kmSplits, paceClassesPresent, paceClassOf, paceColors, paceLabelKeys, sessionAvgHr, sessionCalories, sessionSeries,
  speedColoredRoute,
} from '../../../src/analytics/session'
import { sportClass, sportColor, sportStyle } from '../../../src/analytics/sport'
import { activityCalendar } from '../../../src/analytics/calendar'
import { summarizeCardio } from '../../../src/analytics/cardioSummary'
import { weightSeries } from '../../../src/analytics/weight'
import { athleteProfile, hasProfileData, trainingLoadSettings } from '../../../src/analytics/profile'

describe('speed classes and cleaning', () => {
  it.each([
    [0.3, null], [0.31, 'walk_slow'], [3.99, 'walk_slow'], [4, 'walk_fast'], [6.49, 'walk_fast'], [6.5, 'run_slow'], [8.99, 'run_slow'], [9, 'run_fast'],
    [null, null], ['9', null],
  ])('%s km/h is %s', (v, cls) => {
    expect(paceClassOf(v)).toBe(cls)
  })

  it('names the classes by their text keys and colours', () => {
    expect(paceLabelKeys).toEqual({ walk_slow: 'paceWalkSlow', walk_fast: 'paceWalkFast', run_slow: 'paceRunSlow', run_fast: 'paceRunFast' })
    expect(paceColors.run_fast).toBe('#ef4444')
  })

  it('caps the warm-up at the settled speed and flattens isolated spikes', () => {
    const times = [0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80]
    const speeds = [25, 18, 10, 10, 10, 10, 10, 10, 30, 10, 10, null, 10, 10, 10, 10, 12]
    const out = cleanSpeedSeries(times, speeds)
    expect(out.slice(0, 4)).toEqual([10, 10, 10, 10])
    expect(out[8]).toBe(10)
    expect(out[11]).toBeNull()
    expect(out[16]).toBe(12)
  })

  it('changes nothing without a usable speed between 20 and 80 s', () => {
    const times = [0, 5, 10, 15, 80, 85]
    const speeds = [25, 18, 10, 10, 40, 10]
    expect(cleanSpeedSeries(times, speeds)).toEqual(speeds)
    expect(cleanSpeedSeries([], [])).toEqual([])
  })

  it('builds the chart series, one value per sample', () => {
    const s = sessionSeries({ samples: [{ t: 0, hr: 100, paceSec: 360, vKmh: 10, cadence: 160, alt: 5, dM: 0 }, { t: 5, hr: 'x' }] })
    expect(s).toEqual({ t: [0, 5], hr: [100, null], pace: [360, null], speedKmh: [10, null], cadence: [160, null], alt: [5, null], distM: [0, null] })
  })
})

describe('speed-coloured route', () => {
  const track = (n: number, ts = true) => Array.from({ length: n }, (_, k) => ({ lat: 45 + k * 0.001, lng: 9, ...(ts ? { ts: 1_700_000_000_000 + k * 10_000 } : {}) }))

  it('colours from the samples nearest in time, sharing boundary points', () => {
    const samples = [0, 10, 20, 30, 40].map((t, k) => ({ t, vKmh: [3, 3, 8, 8, 8][k] }))
    const route = speedColoredRoute(track(5), samples)!
    expect(route.map((s) => [s.color, s.latlngs.length])).toEqual([[paceColors.walk_slow, 2], [paceColors.run_slow, 4]])
    expect(route[0].latlngs[1]).toEqual(route[1].latlngs[0])
    expect(paceClassesPresent(route)).toEqual(['walk_slow', 'run_slow'])
  })

  it('falls back to the track: 111.19 m in 10 s is 40 km/h', () => {
    const route = speedColoredRoute(track(4), [])!
    expect(route).toHaveLength(1)
    expect(route[0]).toMatchObject({ color: paceColors.run_fast })
    expect(route[0].latlngs).toHaveLength(4)
  })

  it('has no route without time stamps and samples, or with fewer than two points', () => {
    expect(speedColoredRoute(track(5, false), [])).toBeNull()
    expect(speedColoredRoute(track(1), [{ t: 0, vKmh: 3 }, { t: 1, vKmh: 3 }])).toBeNull()
    expect(paceClassesPresent(null)).toEqual([])
  })
})

describe('splits, calories, heart rate', () => {
  it('follows the splits worked example', () => {
    const splits = kmSplits({ samples: [{ t: 0, dM: 0 }, { t: 250, dM: 900 }, { t: 300, dM: 1100 }, { t: 560, dM: 2050 }] })
    expect(splits.map((s) => [s.index, s.distM, s.paceSecPerKm])).toEqual([[0, 1000, 275], [1, 1000, 271]])
    expect(splits[0].durationSec).toBe(275)
    expect(splits[1].durationSec).toBeCloseTo(271.32, 2)
  })

  it.each([
    [999, {}, 0], [2050, {}, 2], [2050, { everyMeters: 500 }, 4], [2050, { everyMeters: 0 }, 2],
  ])('a session of %s m with %j has %s splits', (dist, opts, count) => {
    expect(kmSplits({ samples: [{ t: 0, dM: 0 }, { t: dist / 3, dM: dist }] }, opts)).toHaveLength(count)
  })

  it.each([
    [{ calories: 0, totalCalories: 500 }, null], [{ totalCalories: 500 }, 500], [{ calories: 320, totalCalories: 500 }, 320], [{ calories: '300' , totalCalories: 200 }, 200], [{}, null],
  ])('calories of %j', (p, c) => {
    expect(sessionCalories(p)).toBe(c)
  })

  it.each([
    [{ avgHr: 141.5 }, 142], [{ avgHr: 0, samples: [{ hr: 140 }, { hr: 0 }, { hr: 145 }] }, 143], [{ samples: [] }, null],
  ])('average heart rate of %j', (p, hr) => {
    expect(sessionAvgHr(p)).toBe(hr)
  })
})

describe('sport classes', () => {
  const c = (sport: unknown, mode?: string) => ({ kind: 'cardio', payload: { sport, mode } })
  it.each([
    [c('Cycling', 'live'), 'bike'], [c('CYCLette'), 'cyclette'], [c('bike', 'treadmill'), 'cyclette'], [c('walking', 'live'), 'walkLive'],
    [c('walk'), 'walkTread'], [c(undefined, 'live'), 'runLive'], [c('running'), 'runTread'], [{ kind: 'strength', payload: {} }, 'strength'],
    [{ kind: 'yoga', payload: {} }, 'other'], [{ kind: 'yoga', payload: { sport: 'walk' } }, 'walkTread'], [null, 'other'],
  ])('%j is %s', (entry, key) => {
    expect(sportClass(entry)).toBe(key)
  })

  it('gives colours, icon and badge', () => {
    expect(sportColor({ kind: 'strength' })).toBe('#a78bfa')
    expect(sportStyle(c('run', 'live'))).toEqual({
      key: 'runLive', icon: 'run', text: '#34d399', dot: '#34d399',
      badge: { color: '#34d399', background: 'rgba(52, 211, 153, 0.1)', borderColor: 'rgba(52, 211, 153, 0.3)' },
    })
    expect(sportStyle(null).badge.background).toBe('rgba(255, 255, 255, 0.1)')
  })
})

describe('activity calendar', () => {
  const e = (startedAt: string | undefined, payload: Record<string, unknown> = {}, kind = 'cardio') => ({ kind, startedAt, payload })

  it('counts sessions per day, with durations, distances, kinds and loads', () => {
    const cal = activityCalendar(
      [
        e('2025-01-02T07:00:00Z', { elapsedSec: 1800, distanceM: 5000 }),
        e('2025-01-02T18:00:00Z', { activeDurationMs: 600_000, elapsedSec: 60 }, 'strength'),
        e('2025-01-01T07:00:00Z', { distanceM: '9' }),
        e(undefined, { elapsedSec: 99 }),
        e('', {}),
      ],
      new Map([['2025-01-02', 80.5], ['2025-01-09', 500]]),
    )
    expect(cal.days).toEqual([
      { day: '2025-01-01', count: 1, durationSec: 0, distanceM: 0, kinds: ['cardio'], load: 0 },
      { day: '2025-01-02', count: 2, durationSec: 2460, distanceM: 5000, kinds: ['cardio', 'strength'], load: 81 },
    ])
    expect(cal).toMatchObject({ maxCount: 2, maxLoad: 81, totalDays: 2, currentStreak: 2, bestStreak: 2 })
    expect(activityCalendar([e('2025-01-02T07:00:00Z')], { '2025-01-02': 12.4 }).days[0].load).toBe(12)
  })

  it('counts streaks on UTC days, the current one ending on the last active day', () => {
    const days = ['2024-02-27', '2024-02-28', '2024-02-29', '2024-03-01', '2024-03-05', '2024-03-06', '2024-03-31', '2024-03-31']
    const cal = activityCalendar(days.map((d) => e(`${d}T23:30:00Z`)))
    expect(cal).toMatchObject({ bestStreak: 4, currentStreak: 1, totalDays: 7, maxCount: 2 })
    expect(activityCalendar([])).toEqual({ days: [], maxCount: 0, maxLoad: 0, totalDays: 0, currentStreak: 0, bestStreak: 0 })
  })
})

describe('cardio summary, weight, profile', () => {
  it('sums the cardio sessions and averages pace over those above 50 m', () => {
    const s = summarizeCardio([
      { kind: 'cardio', payload: { sport: 'run', distanceM: 5000, elapsedSec: 1500, calories: 300, avgHr: 150, maxHr: 180 } },
      { kind: 'cardio', payload: { sport: 'run', distanceM: 40, elapsedSec: 600, avgHr: 131 } },
      { kind: 'cardio', payload: { distanceM: 3000, elapsedSec: 1200, maxHr: 185 } },
      { kind: 'cardio', payload: {} },
      { kind: 'strength', payload: { distanceM: 1, elapsedSec: 1 } },
    ])
    expect(s).toEqual({
      count: 4, totalDistanceM: 8040, totalDurationSec: 3300, totalCalories: 300,
      bySport: { run: { count: 2, distanceM: 5040, durationSec: 2100 }, other: { count: 2, distanceM: 3000, durationSec: 1200 } },
      avgPaceSecPerKm: Math.round((2700 / 8000) * 1000), hr: { avg: 141, max: 185 },
    })
    expect(summarizeCardio([]).avgPaceSecPerKm).toBeNull()
  })

  it('reads the weight log, numeric text included, by day', () => {
    const log = { entries: [{ dateIso: '2025-01-03T07:00:00Z', weightKg: '71.5' }, { dateIso: '2025-01-01', weightKg: 72 }, { dateIso: '2025-01-03', weightKg: 71 }, { dateIso: '2025-01-04', weightKg: 'x' }] }
    expect(weightSeries(log)).toEqual([{ day: '2025-01-01', weightKg: 72 }, { day: '2025-01-03', weightKg: 71.5 }, { day: '2025-01-03', weightKg: 71 }])
    expect(weightSeries(null)).toEqual([])
  })

  it('reads the profile and the load settings', () => {
    const settings = [
      { key: 'other', value: { community: { optedIn: true, nickname: '  ' } } },
      { key: 'strength', value: { weight: '72.5', height: 178, age: '', sex: ' f ', community: { optedIn: true, nickname: ' Ada ' } } },
      { key: 'cardio', value: { hrMaxOverride: '190', hrRestOverride: 50, level: 3, thresholdPaceSec: '' } },
    ]
    const p = athleteProfile(settings)
    expect(p).toEqual({ nickname: 'Ada', weightKg: 72.5, heightCm: 178, age: null, sex: 'F' })
    expect(hasProfileData(p)).toBe(true)
    expect(trainingLoadSettings(settings)).toEqual({ hrMaxOverride: 190, hrRestOverride: 50, age: null, level: null, thresholdPaceSec: null, sex: ' f ' })
    const empty = athleteProfile('nope')
    expect(empty).toEqual({ nickname: null, weightKg: null, heightCm: null, age: null, sex: null })
    expect(hasProfileData(empty)).toBe(false)
    expect(athleteProfile([{ key: 'x', value: { age: 30, sex: '  ' } }])).toMatchObject({ age: 30, sex: null })
  })
})
