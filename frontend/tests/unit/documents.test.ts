// @vitest-environment node
// Readers of the athletes' documents and the helpers the analytics share.
import { describe, expect, it } from 'vitest'
import {
  bodyProfile, caloriesOf, cardioSettings, circumferenceEntries, dayKey, daysBetween, formCheckSessions, gpsPointsOf, hrvForDay,
  hrvList, isoWeek, leadingDecimal, leadingInt, manualAnchor, median, num, numOrText, planLoad, planSets, publicNickname,
  recoveryHrOf, recoveryTestEntries, round, round1, round2, samplesOf, sportClass, todayUtc, vbtAnalyses, weekMonday, weightEntries,
} from '../../src/analytics/documents'
import { addDays } from '../../src/format/dates'
import { fixtureInner } from '../fixtures/vaultFixture'

describe('numbers', () => {
  it.each([
    [42, 42, 42], ['42', null, 42], [' 7.5 ', null, 7.5], ['', null, null], [NaN, null, null], [Infinity, null, null], [null, null, null], ['x', null, null],
  ])('%j: num %j, numOrText %j', (v, a, b) => {
    expect(num(v)).toBe(a)
    expect(numOrText(v)).toBe(b)
  })

  it.each([
    ['8-10', 8, 8, 1, 8], ['42.5kg', 42, 42.5, 1, 42.5], [12.7, 12, 12.7, 12, 12.7], [0, 0, 0, 1, null], ['kg', null, null, 1, null], [undefined, null, null, 1, null],
  ])('%j: int %j, decimal %j, sets %j, load %j', (v, i, d, s, l) => {
    expect(leadingInt(v)).toBe(i)
    expect(leadingDecimal(v)).toBe(d)
    expect(planSets(v)).toBe(s)
    expect(planLoad(v)).toBe(l)
  })

  it('rounds halves upward', () => {
    expect([round(2.5), round(-2.5), round(0.49), round1(1.25), round1(-1.25), round2(2.675 + 1e-9)]).toEqual([3, -2, 0, 1.3, -1.2, 2.68])
  })

  it.each([[[], null], [[3], 3], [[4, 1], 4], [[5, 1, 3], 3], [[1, 2, 3, 4], 3]])('median %j = %j', (xs, m) => {
    expect(median(xs)).toBe(m)
  })
})

describe('days', () => {
  it.each([
    ['2024-12-30', '2025-W01', '2024-12-30'], ['2021-01-03', '2020-W53', '2020-12-28'], ['2025-03-31', '2025-W14', '2025-03-31'],
    ['2026-01-01', '2026-W01', '2025-12-29'], ['2027-01-03', '2026-W53', '2026-12-28'],
  ])('%s is in %s, Monday %s', (day, week, monday) => {
    expect(isoWeek(day)).toBe(week)
    expect(weekMonday(day)).toBe(monday)
  })

  it('day keys, today in UTC, day arithmetic across a daylight-saving change', () => {
    expect(dayKey({ startedAt: '2025-03-30T23:30:00.000Z' })).toBe('2025-03-30')
    expect(dayKey({ startedAt: null })).toBeNull()
    expect(todayUtc(new Date('2025-03-30T23:30:00.000Z'))).toBe('2025-03-30')
    expect(addDays('2025-03-29', 2)).toBe('2025-03-31')
    expect(daysBetween('2025-03-29', '2025-04-01')).toBe(3)
    expect(daysBetween('2025-04-01', '2024-04-01')).toBe(-365)
  })
})

describe('payloads and sections of the fixture', () => {
  const inner = fixtureInner('vault-ada-0001')
  const entries = inner.entries as Array<{ kind: string; payload: Record<string, unknown> }>
  const cardio = entries.filter((e) => e.kind === 'cardio').map((e) => e.payload)

  it('cardio readers', () => {
    expect(cardio.map((p) => sportClass(p.sport))).toEqual(['running', 'running', 'cycling', 'walking', 'running', 'running'])
    expect(sportClass(undefined)).toBeNull()
    expect(caloriesOf(cardio[3])).toBeNull()
    expect(caloriesOf(cardio[1])).toBe(301)
    expect(caloriesOf({ calories: -1, totalCalories: 50 })).toBeNull()
    expect(samplesOf(cardio[0])).toHaveLength(30)
    expect(gpsPointsOf(cardio[0])).toHaveLength(30)
    expect(gpsPointsOf(cardio[2])).toEqual([])
    expect(recoveryHrOf(cardio[0])!.hrr60).toBe(25)
    expect(recoveryHrOf({ recoveryHr: { hrr120: 3 } })).toBeNull()
  })

  it('settings, hrv, logs and anchors', () => {
    expect(bodyProfile(inner.settings)).toEqual({ weight: 72, height: 178, age: 34, sex: 'M' })
    expect(bodyProfile([{ key: 'x', value: { age: '30' } }])).toEqual({ weight: null, height: null, age: 30, sex: null })
    expect(publicNickname(inner.settings)).toBe('ada-0')
    expect(cardioSettings(inner.settings)).toEqual({ hrMaxOverride: null, hrRestOverride: 52, age: 34, level: 'advanced', thresholdPaceSec: 285, sex: ' m ' })
    expect(hrvList(inner.hrv)).toHaveLength(14)
    expect(hrvForDay([{ id: 'd', rmssd: 1 }, { id: 'd', rmssd: 2 }], 'd')!.rmssd).toBe(1)
    expect(weightEntries(inner.weightLog)[0]).toEqual({ day: '2025-03-30', weightKg: 72 })
    expect(circumferenceEntries(inner.circumferencesLog)[0].sites).toEqual({ waist: 80, hips: 95, bicepL: 33 })
    expect(recoveryTestEntries(inner.recoveryTestLog)).toHaveLength(1)
    expect(vbtAnalyses([{ id: 'a' }, { exercise: 'x' }])).toEqual([{ id: 'a', exercise: 'unknown' }])
    expect(formCheckSessions([{ id: 'f', holdSummary: {} }])[0].isHold).toBe(true)
    expect(manualAnchor({ hrMax: { value: 190, source: 'manual' }, hrRest: { value: 50, source: 'auto' } }, 'hrMax')).toBe(190)
    expect(manualAnchor({ hrRest: { value: 50, source: 'auto' } }, 'hrRest')).toBeNull()
    expect(hrvList(undefined)).toEqual([])
  })
})
