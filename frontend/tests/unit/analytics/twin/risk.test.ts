// The digital twin, tolerated load and the risk flags of projected weeks.
import { describe, expect, it } from 'vitest'
import { addDays } from '../../../../src/analytics/documents'
import { DEFAULT_LEVERS } from '../../../../src/analytics/twin/model'
import { simulatePlans, simulateScenario } from '../../../../src/analytics/twin/simulation'
import { projectTwin } from '../../../../src/analytics/twin/projections'
import { assessRisk, recentWeeklyLoads, toleratedLoad } from '../../../../src/analytics/twin/risk'
import { TODAY, stateOf, steadyDaily, strength } from './fixtures'

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['tolerated load: an earlier break hides the weeks before it', () => toleratedLoad([100, 80, 10, 90]), 90],
  ['tolerated load: a break in the most recent week', () => toleratedLoad([100, 80, 90, 10]), null],
  ['tolerated load: only the last four weeks count', () => toleratedLoad([500, 100, 80, 90, 70]), 100],
  ['tolerated load: nothing', () => toleratedLoad([]), null],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('tolerated load', () => {
  it('sums the daily loads of the weeks before today, most recent first', () => {
    const daily = [
      { day: TODAY, load: 10 },
      { day: addDays(TODAY, -6), load: 5 },
      { day: addDays(TODAY, -7), load: 20 },
      { day: addDays(TODAY, -27), load: 40 },
      { day: addDays(TODAY, 1), load: 99 },
    ]
    expect(recentWeeklyLoads(stateOf({ daily }), 4)).toEqual([15, 20, 0, 40])
    expect(recentWeeklyLoads(stateOf({ daily: [] }), 4)).toEqual([])
  })
})

describe('risk', () => {
  it('flags a sharp rise above the tolerated load, the acute ratio and the hard sessions', () => {
    const s = stateOf({ daily: steadyDaily(60, 10), cadence: { strengthPerWeek: 4, strengthLoadAvg: 100 } })
    const p = projectTwin(s, simulateScenario(s, DEFAULT_LEVERS, 2), 2)
    const [w1] = assessRisk(p, s)
    expect(w1.level).toBe('alert')
    // Four sessions of 100 against a CTL near 17: hard sessions, and a strain above 14 × CTL.
    expect(w1.flags.map((f) => f.code)).toEqual(['acwr_high', 'weekly_spike', 'strain', 'density_hard'])
    expect(w1.flags[1]).toMatchObject({ severity: 'alert', values: { pct: String(Math.round(((400 - 70) / 70) * 100)) } })
    expect(w1.flags[3].values).toEqual({ n: '4' })
  })

  it('flags a falling load after two low-ratio weeks, and a drifting muscle pair', () => {
    const s = stateOf({
      daily: steadyDaily(60, 50),
      cadence: { strengthPerWeek: 1, strengthLoadAvg: 30, tonnageByGroupPerWeek: { petto: 3000, schiena: 2500 } },
    })
    const model = {
      blocks: [
        {
          exercises: [
            { name: 'Panca piana', sets: 5, reps: '10', load: '80' },
            { name: 'Rematore', sets: 2, reps: '10', load: '60' },
            // Triceps well above biceps with no usual tonnage for the pair to compare with: flagged too.
            { name: 'Pushdown', sets: 4, reps: '12', load: '25' },
            { name: 'Curl', sets: 1, reps: '12', load: '15' },
          ],
        },
      ],
    }
    const sessions = simulatePlans(s, { strength: { model, perWeek: 1 } }, 3)
    const rows = assessRisk(projectTwin(s, sessions, 3), s)
    expect(rows.map((r) => r.week)).toEqual([1, 2, 3])
    expect(rows[0].flags.map((f) => f.code)).toEqual(['muscle_imbalance', 'muscle_imbalance'])
    expect(rows[0].flags.map((f) => f.values)).toEqual([
      { a: 'petto', b: 'schiena', ratio: '3.3' },
      { a: 'tricipiti', b: 'bicipiti', ratio: '6.7' },
    ])
    expect(rows[1].flags.map((f) => f.code)).toEqual(['acwr_low', 'muscle_imbalance', 'muscle_imbalance'])
    expect(rows[1].flags[0].values.weeks).toBe('2')
    // A chest nine times the back is the athlete's usual: a week at 3.3:1 is not flagged for it.
    const usual = { ...s, cadence: { ...s.cadence, tonnageByGroupPerWeek: { petto: 9000, schiena: 1000 } } }
    const again = assessRisk(projectTwin(usual, sessions, 3), usual)
    expect(again[0].flags.map((f) => f.values.a)).toEqual(['tricipiti'])
  })
})
