// Intensity measures of one session: great-circle distance, elevation
// profile and lookups, Minetti's gradient cost, grade-adjusted and
// normalised graded pace, efficiency, decoupling, zones, time in zones and
// the Edwards TRIMP. The published formulas are written out here again.
import { describe, expect, it } from 'vitest'
import {
  aerobicDecoupling, altitudeAt, edwardsTrimp, efficiencyFactor, elevationProfile, gpsGradedPace, gradeCostFactor, gradedSpeeds,
  haversineM, normalizedGradedPace, GRADE_RANGE,
} from '../../../src/analytics/trainingLoad'
import { hrZoneBounds, timeInZones } from '../../../src/analytics/zones'

/** Minetti et al. (2002): energy cost of running (J/kg/m) on gradient g, over the flat's 3.6. */
const minetti = (g: number) => (155.4 * g ** 5 - 30.4 * g ** 4 - 43.3 * g ** 3 + 46.3 * g ** 2 + 19.5 * g + 3.6) / 3.6
const R = 6_371_000
function greatCircle(lat1: number, lng1: number, lat2: number, lng2: number) {
  const r = Math.PI / 180
  const a = Math.sin(((lat2 - lat1) * r) / 2) ** 2 + Math.cos(lat1 * r) * Math.cos(lat2 * r) * Math.sin(((lng2 - lng1) * r) / 2) ** 2
  return 2 * R * Math.asin(Math.min(1, Math.sqrt(a)))
}
/** A track northwards, one point every 10 s and 0.0001° (11.12 m), with the given altitudes. */
const track = (alts: (number | null)[], ts = true) =>
  alts.map((alt, k) => ({ lat: 45 + k * 0.0001, lng: 9, ...(alt == null ? {} : { alt }), ...(ts ? { ts: 1_700_000_000_000 + k * 10_000 } : {}) }))

describe('distance and elevation', () => {
  it('measures one thousandth of a degree of latitude as 111.19 m', () => {
    expect(haversineM(45, 9, 45.001, 9)).toBeCloseTo(111.19, 2)
    expect(haversineM(45.46, 9.19, 41.9, 12.5)).toBeCloseTo(greatCircle(45.46, 9.19, 41.9, 12.5), 6)
  })

  it('smooths over five points on each side', () => {
    const alts = [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130]
    const profile = elevationProfile(track(alts))
    expect(profile).toHaveLength(alts.length)
    profile.forEach((p, i) => {
      const win = alts.slice(Math.max(0, i - 5), i + 6)
      expect(p.altM).toBeCloseTo(win.reduce((a, b) => a + b, 0) / win.length, 10)
      expect(p.distM).toBeCloseTo(i * greatCircle(45, 9, 45.0001, 9), 6)
    })
    expect(elevationProfile(track([5]))).toEqual([])
  })

  it('leaves missing altitudes out of the smoothing instead of counting them as sea level', () => {
    const alts = Array.from({ length: 40 }, (_, k) => (k % 4 === 1 || (k >= 20 && k < 32) ? null : 300))
    for (const p of elevationProfile(track(alts))) expect(p.altM).toBe(300)
    const gap = elevationProfile(track([100, null, null, null, null, null, null, null, null, null, null, null, null, null, 200]))
    expect(gap[6].altM).toBe(100)
    expect(gap[8].altM).toBe(200)
    for (const p of elevationProfile(track([null, null, null]))) expect(p.altM).toBe(0)
  })

  it('looks altitudes up by distance', () => {
    const profile = [{ distM: 0, altM: 10 }, { distM: 100, altM: 20 }, { distM: 100, altM: 50 }, { distM: 300, altM: 30 }]
    const at = [-5, 0, 50, 100, 200, 300, 400]
    expect(at.map((d) => altitudeAt(profile, d))).toEqual([10, 10, 15, 20, 40, 30, 30])
    // A frozen profile (as elevationProfile gives) is searched through its index: the same answers.
    expect(at.map((d) => altitudeAt(Object.freeze(profile.map((p) => ({ ...p }))), d))).toEqual([10, 10, 15, 20, 40, 30, 30])
    const real = elevationProfile(track([0, 10, 40, 20, 0, 5]))
    expect(Object.isFrozen(real)).toBe(true)
    expect(altitudeAt(real, (real[2].distM + real[3].distM) / 2)).toBeCloseTo((real[2].altM + real[3].altM) / 2, 10)
    expect(altitudeAt([], 3)).toBeNull()
  })
})

describe('gradient cost', () => {
  it.each([[-0.2, 0.5], [-0.1, 0.598], [0, 1], [0.05, 1.301], [0.1, 1.658], [0.2, 2.502]])('gradient %s costs %s', (g, cost) => {
    expect(gradeCostFactor(g)).toBeCloseTo(cost, 3)
    expect(gradeCostFactor(g)).toBeCloseTo(minetti(g), 12)
  })

  it('clamps gradients to the fitted range', () => {
    expect(GRADE_RANGE).toEqual({ min: -0.45, max: 0.45 })
    expect(minetti(-0.8)).toBeLessThan(0)
    expect(gradeCostFactor(-0.8)).toBe(minetti(-0.45))
    expect(gradeCostFactor(-0.45)).toBeGreaterThan(0)
    expect(gradeCostFactor(3)).toBe(minetti(0.45))
    expect(gradeCostFactor(NaN)).toBe(1)
  })

  it('keeps the graded pace of a track with an altitude glitch close to its flat pace', () => {
    const pts = track(Array.from({ length: 30 }, (_, k) => (k === 15 ? 400 : 100)))
    const gap = gpsGradedPace(pts)!
    const flat = gpsGradedPace(track(Array.from({ length: 30 }, () => 100)))!
    expect(gap).toBeGreaterThan(0)
    expect(gap / flat).toBeGreaterThan(0.4)
    expect(gap / flat).toBeLessThan(1.2)
  })
})

describe('graded paces', () => {
  it('a track without altitudes is flat: GAP is the plain average pace', () => {
    const pts = track(Array.from({ length: 20 }, () => null))
    const dist = greatCircle(45, 9, 45 + 19 * 0.0001, 9)
    expect(gpsGradedPace(pts)).toBeCloseTo((190 / dist) * 1000, 6)
  })

  it('a track without time stamps has no GAP', () => {
    expect(gpsGradedPace(track([1, 2, 3], false))).toBeNull()
  })

  it('follows the published procedure on a hilly track', () => {
    const alts = Array.from({ length: 40 }, (_, k) => 100 + 8 * Math.sin(k / 5))
    const pts = track(alts)
    // Profile: the mean of 11 altitudes around each point, at its cumulative distance.
    const step = greatCircle(45, 9, 45.0001, 9)
    const profile = alts.map((_, i) => {
      const win = alts.slice(Math.max(0, i - 5), i + 6)
      return { distM: i * step, altM: win.reduce((a, b) => a + b, 0) / win.length }
    })
    let equivalent = 0
    for (let i = 1; i < pts.length; i++) {
      const d = greatCircle(pts[i - 1].lat, 9, pts[i].lat, 9)
      const g = (profile[i].altM - profile[i - 1].altM) / d
      equivalent += minetti(g) * d
    }
    expect(gpsGradedPace(pts)).toBeCloseTo((390 / equivalent) * 1000, 3)
  })

  it('gives graded speeds of 0 for samples that go backwards or stand still', () => {
    const speeds = gradedSpeeds([{ t: 0, dM: 0 }, { t: 5, dM: 20 }, { t: 10, dM: 15 }, { t: 10, dM: 30 }, { t: 15, dM: 1000 }, { t: 20 }], [])
    expect(speeds).toEqual([null, 4, 0, 0, 15, 0])
    expect(normalizedGradedPace([{ t: 0, dM: 0 }, { t: 5, dM: 0 }, { t: 10, dM: 0 }], [])).toBeNull()
    expect(normalizedGradedPace([{ t: 0, dM: 0 }], [])).toBeNull()
  })

  it('grades sample speeds with the profile', () => {
    const profile = [{ distM: 0, altM: 0 }, { distM: 1000, altM: 100 }]
    expect(gradedSpeeds([{ t: 0, dM: 0 }, { t: 100, dM: 300 }], profile)).toEqual([null, 3 * minetti(0.1)])
  })

  it.each([[1, 30], [5, 6], [60, 1], [0, 6]])('samples every %s s roll over %s samples', (step, window) => {
    const speeds = Array.from({ length: 80 }, (_, k) => (k < 40 ? 2 : 4) + (k % 3))
    // A first difference of 0 s counts as a 5 s step (and its speed as 0).
    const samples = step === 0 ? [{ t: 0, dM: 0 }, { t: 0, dM: 0 }] : [{ t: 0, dM: 0 }]
    const dt = step || 5
    for (const v of speeds) {
      const last = samples[samples.length - 1]
      samples.push({ t: last.t + dt, dM: last.dM + v * dt })
    }
    const used = step === 0 ? [0, ...speeds] : speeds
    let sum4 = 0
    for (let i = 0; i < used.length; i++) {
      const win = used.slice(Math.max(0, i - window + 1), i + 1)
      sum4 += (win.reduce((a, b) => a + b, 0) / win.length) ** 4
    }
    expect(normalizedGradedPace(samples, [])).toBeCloseTo(1000 / (sum4 / used.length) ** 0.25, 9)
  })
})

describe('efficiency and decoupling', () => {
  it('divides speed by heart rate', () => {
    expect(efficiencyFactor(300, 150)).toBeCloseTo(1000 / 300 / 150, 12)
    expect([efficiencyFactor(0, 150), efficiencyFactor(300, null), efficiencyFactor('300', 150)]).toEqual([null, null, null])
  })

  it('compares the halves; the second takes the odd sample', () => {
    const s = (v: number, hr: number) => ({ vKmh: v, hr })
    expect(aerobicDecoupling([s(10, 150), s(10, 150), s(10, 160)])).toBeNull()
    expect(aerobicDecoupling([s(10, 100), s(10, 100), s(9, 100), s(9, 100)])).toBeCloseTo(10, 10)
    const first = 10 / 100
    const second = 27 / 3 / ((100 + 110 + 120) / 3)
    expect(aerobicDecoupling([s(10, 100), s(10, 100), s(9, 100), s(9, 110), s(9, 120), s(1, 0)])).toBeCloseTo(((first - second) / first) * 100, 10)
    expect(aerobicDecoupling([s(0, 100), s(0, 100), s(9, 100), s(9, 100)])).toBeNull()
  })
})

describe('zones', () => {
  it('bounds the zones of HRmax 190', () => {
    expect(hrZoneBounds({ hrMax: { value: 190, source: 'auto' } })!.map((z) => [z.zone, z.loBpm, z.hiBpm])).toEqual([
      [1, 95, 114], [2, 114, 133], [3, 133, 152], [4, 152, 171], [5, 171, 190],
    ])
    expect(hrZoneBounds({ hrMax: 190 })).toEqual(hrZoneBounds({ hrMax: { value: 190, source: 'manual' } }))
    expect(hrZoneBounds({ hrMax: { value: null, source: 'auto' } })).toBeNull()
    expect(hrZoneBounds(null)).toBeNull()
  })

  it('times each sample until the next, the last by the typical step', () => {
    const zones = hrZoneBounds({ hrMax: 190 })!
    const samples = [{ t: 0, hr: 60 }, { t: 5, hr: 114 }, { t: 10, hr: 200 }, { t: 20, hr: 'x' }, { t: 25, hr: 190 }, { t: 30, hr: 150 }]
    const tiz = timeInZones(samples, zones)
    expect(tiz.map((z) => z.sec)).toEqual([5, 5, 5, 0, 15])
    expect(tiz.map((z) => z.pct)).toEqual([5, 5, 5, 0, 15].map((sec) => (sec / 30) * 100))
    expect(edwardsTrimp(tiz)).toBeCloseTo((5 * 1 + 5 * 2 + 5 * 3 + 15 * 5) / 60, 12)
    expect(timeInZones(samples, null)).toEqual([])
    expect(timeInZones([], zones).every((z) => z.sec === 0 && z.pct === 0)).toBe(true)
    expect(timeInZones([{ hr: 120 }], zones)[1].sec).toBe(1)
  })

  it('counts only numeric items in the Edwards TRIMP', () => {
    expect(edwardsTrimp([{ zone: 5, sec: 60 }, { zone: 1, sec: 60 }, { zone: '3', sec: 60 }, null])).toBe(6)
    expect(edwardsTrimp(undefined)).toBe(0)
  })
})
