// Best efforts and the longest sessions, VO2max by Daniels–Gilbert computed
// here in its published form, and the automatic and resolved anchors.
import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { bestEfforts, bestPaceOver, fastestOver, longestSessions } from '../../../src/analytics/meanMax'
import { danielsGilbertVo2max, vo2maxTrend } from '../../../src/analytics/vo2max'
import { anchorValues, estimateAnchors, resolveAnchors } from '../../../src/analytics/anchors'

const samples = (pairs: [number, number][], hr?: number[]) => pairs.map(([t, dM], k) => ({ t, dM, ...(hr ? { hr: hr[k] } : {}) }))
const cardio = (payload: Record<string, unknown>, startedAt = '2025-01-01T07:00:00.000Z') => ({ kind: 'cardio', startedAt, payload })
/** A steady run: one sample every `step` seconds at `mps` metres per second. */
const steady = (seconds: number, mps: number, step = 5, hr = 150) =>
  Array.from({ length: seconds / step + 1 }, (_, k) => ({ t: k * step, dM: k * step * mps, hr }))

describe('best efforts', () => {
  it('follows the two-pointer worked example', () => {
    expect(fastestOver(samples([[0, 0], [200, 500], [410, 1000], [600, 1500]]), 1000)).toBe(400)
  })

  it.each([
    ['a list shorter than the distance', [[0, 0], [300, 999]], 1000, null],
    ['a distance covered exactly', [[0, 0], [300, 1000]], 1000, 300],
    ['samples without numbers are skipped', [[0, 0], [100, NaN], [290, 1000]], 1000, 290],
    ['no samples', [], 1000, null],
  ] as [string, [number, number][], number, number | null][])('%s', (_n, pairs, distance, expected) => {
    expect(fastestOver(samples(pairs), distance)).toBe(expected)
  })

  it('keeps the fastest run per distance, the first on a tie; rides, walks and lifts set no record', () => {
    const a = cardio({ sport: 'run', samples: samples([[0, 0], [250, 1000], [1300, 5000]]) }, '2025-01-01T07:00:00.000Z')
    const b = cardio({ sport: 'running', samples: samples([[0, 0], [250, 1000], [1200, 5000]]) }, '2025-01-02T07:00:00.000Z')
    const lifted = { kind: 'strength', startedAt: '2025-01-03T00:00:00Z', payload: { samples: samples([[0, 0], [1, 10000]]) } }
    const ride = cardio({ sport: 'bike', samples: samples([[0, 0], [100, 1000], [300, 10000]]) }, '2025-01-04T07:00:00.000Z')
    const walk = cardio({ sport: 'walking', samples: samples([[0, 0], [200, 1000]]) }, '2025-01-05T07:00:00.000Z')
    const unnamed = cardio({ samples: samples([[0, 0], [200, 1000]]) }, '2025-01-06T07:00:00.000Z')
    const best = bestEfforts([a, b, lifted, ride, walk, unnamed])
    expect(best).toEqual({
      1000: { distanceM: 1000, timeSec: 250, paceSecPerKm: 250, day: '2025-01-01' },
      1609: { distanceM: 1609, timeSec: 950, paceSecPerKm: Math.round((950 / 1609) * 1000), day: '2025-01-02' },
      5000: { distanceM: 5000, timeSec: 1200, paceSecPerKm: 240, day: '2025-01-02' },
      10000: null,
    })
    expect(bestEfforts([], [400])).toEqual({ 400: null })
  })

  it('a best-effort time never falls as the distance grows', () => {
    const track = fc
      .array(fc.tuple(fc.integer({ min: 1, max: 30 }), fc.integer({ min: 0, max: 200 })), { minLength: 2, maxLength: 120 })
      .map((steps) => {
        let t = 0
        let d = 0
        return steps.map(([dt, dd]) => ({ t: (t += dt), dM: (d += dd) }))
      })
    fc.assert(
      fc.property(fc.array(track, { minLength: 1, maxLength: 4 }), fc.uniqueArray(fc.integer({ min: 1, max: 8000 }), { minLength: 2, maxLength: 6 }), (tracks, distances) => {
        const sorted = [...distances].sort((x, y) => x - y)
        const best = bestEfforts(tracks.map((s) => cardio({ sport: 'run', samples: s })), sorted)
        for (let k = 1; k < sorted.length; k++) {
          const shorter = best[sorted[k - 1]]
          const longer = best[sorted[k]]
          if (longer) {
            expect(shorter).not.toBeNull()
            expect(longer.timeSec).toBeGreaterThanOrEqual(shorter!.timeSec)
          }
        }
      }),
    )
  })

  it('finds the longest distance and duration on their own', () => {
    expect(
      longestSessions([cardio({ distanceM: 10000, elapsedSec: 3000 }), cardio({ distanceM: 8000, elapsedSec: '9000' }), cardio({ distanceM: 5000, elapsedSec: 4000 }), { kind: 'strength', payload: { elapsedSec: 9999 } }]),
    ).toEqual({ longestM: 10000, longestSec: 4000 })
    expect(longestSessions([])).toEqual({ longestM: 0, longestSec: 0 })
  })
})

/** Daniels and Gilbert's equations, as published, for a race of d metres in s seconds. */
function danielsGilbert(d: number, s: number) {
  const t = s / 60
  const v = d / t
  const vo2 = -4.6 + 0.182258 * v + 0.000104 * v ** 2
  const pct = 0.8 + 0.1894393 * Math.exp(-0.012778 * t) + 0.2989558 * Math.exp(-0.1932605 * t)
  return vo2 / pct
}

describe('VO2max', () => {
  it.each([[5000, 1200, 49.8], [10000, 3000, 40.0]])('%s m in %s s gives %s', (d, s, v) => {
    expect(Math.round(danielsGilbertVo2max(d, s)! * 10) / 10).toBe(v)
  })

  it('matches the published equations over a table of races', () => {
    for (const [d, s] of [[1500, 240], [3000, 600], [21097, 5400], [42195, 10800], [800, 120]]) {
      expect(danielsGilbertVo2max(d, s)).toBeCloseTo(danielsGilbert(d, s), 10)
    }
    expect([danielsGilbertVo2max(0, 100), danielsGilbertVo2max(100, 0), danielsGilbertVo2max('5000', 1200)]).toEqual([null, null, null])
  })

  it('trends the runs, "run" or the activity file\'s "running", by day; rides and walks give none', () => {
    const trend = vo2maxTrend([
      cardio({ sport: 'run', distanceM: 10000, elapsedSec: 3000 }, '2025-02-02T07:00:00Z'),
      cardio({ sport: 'running', distanceM: 5000, elapsedSec: 1200 }, '2025-02-01T07:00:00Z'),
      cardio({ sport: 'bike', distanceM: 30000, elapsedSec: 3600 }, '2025-02-01T07:00:00Z'),
      cardio({ sport: 'walking', distanceM: 5000, elapsedSec: 3000 }, '2025-02-01T07:00:00Z'),
      cardio({ sport: 'run', distanceM: 5000 }, '2025-02-03T07:00:00Z'),
    ])
    expect(trend).toEqual([{ day: '2025-02-01', vo2max: 49.8 }, { day: '2025-02-02', vo2max: 40 }])
  })
})

describe('anchors', () => {
  it('estimates the maximum heart rate and the threshold of the fastest 20 minutes of a run', () => {
    const slow = steady(1800, 3, 5, 150)
    const fast = [...steady(600, 3, 5, 140), ...steady(1300, 4, 5, 170).slice(1).map((s) => ({ t: s.t + 600, dM: s.dM + 1800, hr: s.hr }))]
    const auto = estimateAnchors([
      cardio({ sport: 'run', maxHr: 181, samples: slow }),
      cardio({ sport: 'run', samples: fast }),
      cardio({ sport: 'running', samples: steady(1800, 4.5, 5, 165) }),
      cardio({ sport: 'run', samples: steady(1000, 8, 5, 150) }),
      cardio({ sport: 'bike', samples: [...steady(1800, 9, 5, 130), { t: 1805, dM: 16200, hr: 240 }] }),
    ])
    // The watch's "running" holds the fastest 20 minutes; the faster ride only lends its heart rate.
    expect(auto).toEqual({ hrMax: 240, hrRest: null, lthr: 165, thresholdPaceSec: 222 })
  })

  it('has no threshold without a run of 20 minutes', () => {
    expect(estimateAnchors([cardio({ sport: 'run', samples: steady(1195, 4) })])).toEqual({ hrMax: 150, hrRest: null, lthr: null, thresholdPaceSec: null })
    expect(estimateAnchors([])).toEqual({ hrMax: null, hrRest: null, lthr: null, thresholdPaceSec: null })
    expect(bestPaceOver(steady(1200, 4).map(({ t, dM }) => ({ t, dM })), 1200)).toEqual({ pace: 250, hr: null })
  })

  it.each([
    ['a manual value hides the estimate', { hrMax: { value: 190, source: 'manual' } }, { value: 190, source: 'manual' }],
    ['a manual 0 is used as 0', { hrMax: { value: 0, source: 'manual' } }, { value: 0, source: 'manual' }],
    ['an emptied field falls back', { hrMax: { value: null, source: 'auto' } }, { value: 240, source: 'auto' }],
    ['a manual null falls back', { hrMax: { value: null, source: 'manual' } }, { value: 240, source: 'auto' }],
    ['no anchors at all', undefined, { value: 240, source: 'auto' }],
  ])('%s', (_n, manual, hrMax) => {
    const resolved = resolveAnchors({ hrMax: 240, hrRest: null, lthr: 165, thresholdPaceSec: null }, manual)
    expect(resolved.hrMax).toEqual(hrMax)
    expect(resolved.lthr).toEqual({ value: 165, source: 'auto' })
    expect(anchorValues(resolved)).toEqual({ hrMax: hrMax.value, hrRest: null, lthr: 165, thresholdPaceSec: null })
  })
})
