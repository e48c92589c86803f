// The digital twin, projected form, 1RM and VO2max, and the weeks' monotony.
import { describe, expect, it } from 'vitest'
import { addDays } from '../../../../src/analytics/documents'
import { computeAcwr } from '../../../../src/analytics/pmc'
import { DEFAULT_LEVERS } from '../../../../src/analytics/twin/model'
import { simulateScenario } from '../../../../src/analytics/twin/simulation'
import { projectForm, projectTwin, weekMonotony } from '../../../../src/analytics/twin/projections'
import { TODAY, weekday, stateOf, steadyDaily, strength, r9 } from './fixtures'

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['monotony: seven equal loads', () => weekMonotony([5, 5, 5, 5, 5, 5, 5]), 3],
  ['monotony: one session', () => r9(weekMonotony([50])), r9(1 / Math.sqrt(6))],
  ['monotony: no load', () => weekMonotony([]), 0],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('projections', () => {
  it('ends the form, 1RM and VO2max series on the last simulated day (day 26 of a 4-week horizon)', () => {
    const day26 = addDays(TODAY, 26)
    const mix = [0, 0, 0, 0, 0, 0, 0]
    mix[weekday(day26)] = 5
    const s = stateOf({
      daily: steadyDaily(60, 40),
      cadence: { strengthPerWeek: 1, cardioPerWeek: 0, weekdayMix: mix, tonnageByGroupPerWeek: { petto: 1000 } },
      oneRm: { 'panca piana': { exerciseName: 'Panca piana', group: 'petto', oneRm: 100 } },
      vo2max: 50,
    })
    const sessions = simulateScenario(s, DEFAULT_LEVERS, 4)
    expect(sessions[sessions.length - 1].day).toBe(day26)
    const p = projectTwin(s, sessions, 4)
    const future = p.form.filter((x) => x.future)
    expect(future).toHaveLength(26)
    expect(future[25].day).toBe(day26)
    expect(p.strength.oneRm).toHaveLength(26)
    expect(p.aerobic).toHaveLength(26)
    expect(p.aerobic[25].day).toBe(day26)
    // At the usual volume the 1RM gains 0.6 % a week.
    expect(p.strength.oneRm[13].byExercise['panca piana']).toBeCloseTo(100 * 1.006 ** 2, 9)
    expect(p.weeks.map((w) => w.sessions)).toEqual([1, 1, 1, 1])
    // The band widens with the days ahead.
    expect(future[6].ctlHi / future[6].ctl).toBeCloseTo(1.04, 9)
  })

  it('follows the CTL and ATL recurrences day by day from the current values', () => {
    const s = stateOf({ daily: steadyDaily(50, 30), cadence: { cardioPerWeek: 7, cardioLoadAvg: 70 } })
    const { form, weeks } = projectForm(s, simulateScenario(s, DEFAULT_LEVERS, 2), 2)
    const first = form.find((x) => x.future)!
    expect(first.ctl).toBeCloseTo(s.current.ctl + (70 - s.current.ctl) / 42, 9)
    expect(first.atl).toBeCloseTo(s.current.atl + (70 - s.current.atl) / 7, 9)
    expect(first.tsb).toBeCloseTo(s.current.ctl - s.current.atl, 9)
    expect(weeks[0]).toMatchObject({ index: 1, sessions: 7, load: 490, monotony: 3, strain: 1470 })
    expect(weeks[0].acwrEnd).toBeCloseTo(computeAcwr([...s.daily, ...form.filter((x) => x.future)], weeks[0].endDay)!, 9)
  })
})
