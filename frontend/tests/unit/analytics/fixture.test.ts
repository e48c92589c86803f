// The analytics over the fixture vault and over documents of any shape: days
// come from the UTC stamps whatever the local zone, and nothing throws.
import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { fixtureInner, FIXTURE_NOW } from '../../fixtures/vaultFixture'
import { normalizeVaultEntries } from '../../../src/vault/payload'
import { todayUtc } from '../../../src/analytics/documents'
import { buildPmc, cardioDailyLoads, computeAcwr, dailyLoads } from '../../../src/analytics/pmc'
import { aerobicDecoupling, elevationProfile, gpsGradedPace, normalizedGradedPace, sessionLoad } from '../../../src/analytics/trainingLoad'
import { hrvBaseline, lnRmssdCv, rmssdSeries } from '../../../src/analytics/hrv'
import { readinessOf } from '../../../src/analytics/readiness'
import { bestEfforts, longestSessions } from '../../../src/analytics/meanMax'
import { vo2maxTrend } from '../../../src/analytics/vo2max'
import { estimateAnchors, resolveAnchors } from '../../../src/analytics/anchors'
import { kmSplits, sessionSeries, speedColoredRoute } from '../../../src/analytics/session'
import { sportStyle } from '../../../src/analytics/sport'
import { activityCalendar } from '../../../src/analytics/calendar'
import { summarizeCardio } from '../../../src/analytics/cardioSummary'
import { weightSeries } from '../../../src/analytics/weight'
import { athleteProfile, trainingLoadSettings } from '../../../src/analytics/profile'
import { hrZoneBounds, timeInZones } from '../../../src/analytics/zones'

describe('over the fixture vault', () => {
  it('keys days by the UTC date of the stamps, not the local one', async () => {
    const inner = fixtureInner('vault-ada-0001')
    const entries = await normalizeVaultEntries(inner)
    // A session started at 23:30 UTC is the next morning in Rome.
    const late = { ...entries[0], startedAt: '2025-03-29T23:30:00.000Z' }
    const settings = trainingLoadSettings(inner.settings)
    const days = dailyLoads([late], settings).map((d) => d.day)
    expect(days).toEqual(['2025-03-29'])
    expect(activityCalendar([late]).days.map((d) => d.day)).toEqual(['2025-03-29'])
    expect(todayUtc(new Date('2025-03-30T23:30:00.000Z'))).toBe('2025-03-30')
    const today = todayUtc(FIXTURE_NOW)
    const pmcCombined = buildPmc(dailyLoads(entries, settings), today)
    const pmcCardio = buildPmc(cardioDailyLoads(entries, settings), today)
    expect(pmcCombined[pmcCombined.length - 1].day).toBe(today)
    expect(readinessOf({ hrv: inner.hrv, pmcCardio, pmcCombined, hasStrength: true, todayIso: today }).method).toBe('tsb_strength')
    expect(hrvBaseline(inner.hrv, '2025-03-30')).toMatchObject({ n: 7, state: 'ready' })
    expect(settings).toMatchObject({ hrMaxOverride: null, hrRestOverride: 52, age: 34, level: 'advanced', thresholdPaceSec: 285 })
    expect(computeAcwr(cardioDailyLoads(entries, settings))).toBeGreaterThan(0)
  })
})

describe('documents of any shape', () => {
  it('never throw', () => {
    const entry = fc.record({ kind: fc.constantFrom('cardio', 'strength', 'x'), startedAt: fc.oneof(fc.string(), fc.constant('2025-01-01T00:00:00Z')), payload: fc.anything() }, { requiredKeys: [] })
    fc.assert(
      fc.property(fc.array(entry, { maxLength: 5 }), fc.anything(), fc.anything(), (entries, section, payload) => {
        const p = payload as Record<string, unknown>
        const settings = trainingLoadSettings(section)
        const pmc = buildPmc(dailyLoads(entries, settings), '2025-01-03')
        readinessOf({ hrv: section, pmcCardio: pmc, pmcCombined: pmc, hasStrength: true, todayIso: '2025-01-03' })
        hrvBaseline(section, '2025-01-03')
        lnRmssdCv(section, '2025-01-03')
        rmssdSeries(section)
        bestEfforts(entries)
        longestSessions(entries)
        vo2maxTrend(entries)
        resolveAnchors(estimateAnchors(entries), section)
        activityCalendar(entries, section as Record<string, number>)
        summarizeCardio(entries)
        weightSeries(section)
        athleteProfile(section)
        for (const e of entries) {
          sessionLoad(e, settings)
          sportStyle(e)
        }
        const q = p !== null && typeof p === 'object' ? p : {}
        sessionSeries(q)
        kmSplits(q)
        speedColoredRoute(q.gpsPoints, q.samples)
        const profile = elevationProfile(q.gpsPoints)
        gpsGradedPace(q.gpsPoints)
        normalizedGradedPace(q.samples, profile)
        aerobicDecoupling(q.samples)
        timeInZones(q.samples, hrZoneBounds({ hrMax: 190 }))
      }),
      { numRuns: 300 },
    )
  })
})
