// The triage row worked out on its own equals the row of the triage's part of
// the bundle, and the chart's form without its points equals that of the points.
import { describe, expect, it } from 'vitest'
import { addDays } from '../../../src/analytics/documents'
import { buildPmc, formOfPoints, pmcForm, type DailyLoad } from '../../../src/analytics/pmc'
import { latestTsb } from '../../../src/analytics/readiness'
import { buildTriageData } from '../../../src/think/reportData'
import { buildTriageRow, triageRow } from '../../../src/think/triage'
import type { TrainingEntry } from '../../../src/db'
import { fixtureBundle, TODAY } from './fixtureBundle'
import { seeded as rng } from '../../fixtures/vaultFixture'

const EXERCISES = ['Squat', 'Panca piana', 'Rematore', 'Curl', 'Plank']

/** A random athlete's documents: sessions around today (some ahead of it, some undated), HRV of every state, settings or none. */
function randomSources(seed: number, today: string) {
  const r = rng(seed)
  const chance = (p: number) => r() < p
  const todayMs = Date.parse(`${today}T00:00:00Z`)
  const spread = chance(0.3) ? 20 : 200
  const ahead = chance(0.3) ? 6 : 0
  const n = chance(0.1) ? 0 : 1 + Math.floor(r() * 60)
  const entries: unknown[] = []
  for (let i = 0; i < n; i++) {
    const start = todayMs + (Math.floor(r() * (spread + ahead)) - spread) * 86_400_000 + Math.floor(r() * 20) * 3_600_000
    const startedAt = chance(0.05) ? null : chance(0.03) ? 'not a date' : new Date(start).toISOString()
    const base = { id: `e${i}`, storageKey: `k${i}`, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: `h${i}` }
    const kind = chance(0.05) ? 'note' : chance(0.55) ? 'cardio' : 'strength'
    if (kind === 'cardio') {
      const withHr = chance(0.6)
      entries.push({
        ...base, kind, payload: {
          sport: 'run', elapsedSec: chance(0.1) ? undefined : Math.floor(30 + r() * 5400), avgPaceSec: chance(0.3) ? undefined : 200 + r() * 400,
          samples: chance(0.2) ? undefined : Array.from({ length: 5 + Math.floor(r() * 30) }, (_, k) => ({ t: k * 30, hr: withHr ? 90 + Math.floor(r() * 100) : undefined })),
        },
      })
    } else if (kind === 'strength') {
      const plannedTimeline: unknown[] = []
      const secondsPerStep: number[] = []
      for (const name of EXERCISES.filter(() => chance(0.5))) {
        const load = chance(0.3) ? undefined : Math.round(20 + r() * 80)
        for (let set = 1; set <= 1 + Math.floor(r() * 4); set++) {
          plannedTimeline.push({ type: 'work', exerciseName: name, duration: 40, load, totalReps: chance(0.5) ? 8 : 3, set }, { type: 'rest', exerciseName: name, duration: 90, set })
          secondsPerStep.push(30 + Math.floor(r() * 20), 90)
        }
      }
      entries.push({
        ...base, kind, payload: {
          plannedTimeline, secondsPerStep, workoutElapsedSec: chance(0.3) ? undefined : secondsPerStep.reduce((a, b) => a + b, 0),
          samples: chance(0.5) ? Array.from({ length: 20 }, (_, k) => ({ t: k * 60, hr: 90 + Math.floor(r() * 60) })) : undefined,
          hrSource: chance(0.5) ? 'estimated' : 'measured',
        },
      })
    } else {
      entries.push({ ...base, kind, payload: {} })
    }
  }
  if (chance(0.05)) entries.push(null, 'x')
  // HRV: none, too few days (building), a ready baseline with or without today's measurement.
  const days = chance(0.25) ? 0 : chance(0.3) ? 3 : 10
  const hrv = chance(0.1) ? { not: 'a list' } : Array.from({ length: days }, (_, k) => ({
    id: addDays(today, chance(0.6) ? -k : -k - 1), rmssd: 40 + Math.floor(r() * 30), meanHr: 55, confidence: chance(0.2) ? 0.5 : 0.9,
  }))
  const settings = chance(0.2) ? undefined : [
    { key: 'misc:app_settings', value: { sex: chance(0.5) ? 'F' : 'M', age: 30, weight: 70 } },
    { key: 'cardio', value: { hrMaxOverride: chance(0.5) ? 185 : '', hrRestOverride: chance(0.5) ? 50 : null, thresholdPaceSec: chance(0.5) ? 280 : undefined } },
  ]
  const athlete = chance(0.2) ? { vaultId: `v${seed}` } : { vaultId: `v${seed}`, displayName: `Athlete ${seed}` }
  return { vaultId: `v${seed}`, athlete, entries: entries as TrainingEntry[], hrv, settings }
}

describe('the triage row on its own', () => {
  it('equals the row of the triage data for seeded random athletes, on days before, amid and after their sessions', () => {
    const methods = new Set<string>()
    for (let seed = 1; seed <= 120; seed++) {
      const today = addDays(TODAY, (seed % 7) * 40 - 120)
      const src = randomSources(seed, today)
      for (const day of [today, addDays(today, -30), addDays(today, 400)]) {
        const expected = triageRow(buildTriageData(src, day), day)
        expect(buildTriageRow(src, day), `seed ${seed}, ${day}`).toEqual(expected)
        methods.add(String(buildTriageData(src, day).readiness.method))
      }
    }
    // Every way the readiness decides was taken.
    expect([...methods].sort()).toEqual(['hrv', 'tsb_cardio', 'tsb_strength'])
  })

  it('equals it for the fixture athlete', async () => {
    const data = await fixtureBundle()
    const src = { vaultId: data.vaultId, athlete: { vaultId: data.vaultId, displayName: 'Ada Rossi' }, entries: data.entries, hrv: undefined, settings: undefined }
    expect(buildTriageRow(src, TODAY)).toEqual(triageRow(buildTriageData(src, TODAY), TODAY))
  })
})

describe('the form of a chart without its points', () => {
  const loads = (days: Array<[string, number]>): DailyLoad[] => days.map(([day, load]) => ({ day, load }))
  it.each([
    ['no loads', [], TODAY],
    ['one day, today', [[TODAY, 50]], TODAY],
    ['loads before today', [['2025-03-01', 40], ['2025-03-10', 80], ['2025-03-20', 0]], TODAY],
    ['loads after today only', [['2025-04-05', 40], ['2025-04-09', 60]], TODAY],
    ['loads around today', [['2025-03-25', 40], ['2025-04-09', 60]], TODAY],
    ['a day that is not one', [['2025-03-25', 40], ['soon', 60]], TODAY],
    ['today not a day', [['2025-03-25', 40], ['2025-03-28', 60]], 'today'],
    ['loads whose sum overflows', [['2025-03-20', 1e308], ['2025-03-21', 1e308], ['2025-03-22', 1e308]], TODAY],
  ] as Array<[string, Array<[string, number]>, string]>)('%s', (_name, days, today) => {
    const points = buildPmc(loads(days), today)
    const want = { last: points.length > 0 ? points[points.length - 1].tsb : null, atToday: latestTsb(points, today) }
    const got = pmcForm(loads(days), today)
    expect({ last: Number.isFinite(got.last) ? got.last : null, atToday: got.atToday }).toEqual({ last: Number.isFinite(want.last) ? want.last : null, atToday: want.atToday })
    expect(formOfPoints(points, today)).toEqual(got)
  })
})
