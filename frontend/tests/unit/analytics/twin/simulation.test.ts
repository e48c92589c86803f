// The digital twin, placing simulated sessions: carries, weekdays, pauses, levers and plans.
import { describe, expect, it } from 'vitest'
import { addDays, dayNumber } from '../../../../src/analytics/documents'
import { DEFAULT_LEVERS } from '../../../../src/analytics/twin/model'
import { simulatePlans, simulateScenario } from '../../../../src/analytics/twin/simulation'
import { TODAY, weekday, stateOf, cardio, strength } from './fixtures'

const perWeek = (rate: number) => {
  const sessions = simulateScenario(stateOf({ cadence: { strengthPerWeek: rate } }), DEFAULT_LEVERS, 4)
  return [1, 2, 3, 4].map((k) => sessions.filter((x) => x.weekIndex === k).length)
}
const pauseDrops = () => {
  const s = stateOf({ cadence: { strengthPerWeek: 3, cardioPerWeek: 2 } })
  const all = simulateScenario(s, DEFAULT_LEVERS, 4)
  const paused = simulateScenario(s, { pauseDays: 10 }, 4)
  // Every session of the first ten days after today is dropped, none is moved.
  return { kept: paused.length, dropped: all.length - paused.length, same: JSON.stringify(paused) === JSON.stringify(all.filter((x) => x.day >= addDays(TODAY, 11))) }
}

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['carries: a rate of 2.5 gives 2, 3, 2, 3', () => perWeek(2.5), [2, 3, 2, 3]],
  ['carries: a rate of 0.25 gives one session in week 4', () => perWeek(0.25), [0, 0, 0, 1]],
  ['carries: a rate of 1 gives one a week', () => perWeek(1), [1, 1, 1, 1]],
  ['placement: Thursday, then Monday, then Sunday (ties by weekday), strength first', () => {
    const s = stateOf({ cadence: { strengthPerWeek: 2, cardioPerWeek: 1, weekdayMix: [0, 3, 0, 0, 5, 0, 0] } })
    return simulateScenario(s, DEFAULT_LEVERS, 2).filter((x) => x.weekIndex === 1).map((x) => [x.day, x.kind])
  }, [['2026-03-12', 'strength'], ['2026-03-15', 'cardio'], ['2026-03-16', 'strength']]],
  ['pause days: 10 drops the first ten days (all of week 1, two of week 2)', pauseDrops, { kept: 13, dropped: 7, same: true }],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('placing sessions', () => {
  it('places sessions on the most frequent weekdays, dated within their week', () => {
    // Thursday most often, then Monday; ties between the rest by weekday.
    const s = stateOf({ cadence: { strengthPerWeek: 2, cardioPerWeek: 1, weekdayMix: [0, 3, 0, 0, 5, 0, 0] } })
    const sessions = simulateScenario(s, DEFAULT_LEVERS, 2)
    const week1 = sessions.filter((x) => x.weekIndex === 1)
    expect(week1.map((x) => [weekday(x.day), x.kind])).toEqual([
      [4, 'strength'], // Thursday 12 March
      [0, 'cardio'], // Sunday 15 March
      [1, 'strength'], // Monday 16 March
    ])
    for (const x of sessions) expect(Math.ceil((dayNumber(x.day)! - dayNumber(TODAY)!) / 7)).toBe(x.weekIndex)
    expect(week1.map((x) => x.minutes)).toEqual([55, 45, 55])
  })

  it('puts seven cardio sessions on the days of seven strength sessions, in weekday order', () => {
    const s = stateOf({ cadence: { strengthPerWeek: 7, cardioPerWeek: 7, weekdayMix: [1, 2, 3, 4, 5, 6, 7] } })
    const week = simulateScenario(s, DEFAULT_LEVERS, 2).filter((x) => x.weekIndex === 1)
    expect(week).toHaveLength(14)
    const days = (kind: string) => week.filter((x) => x.kind === kind).map((x) => x.day)
    expect(days('cardio')).toEqual(days('strength'))
    // Each day holds its strength session first.
    for (let i = 0; i < 14; i += 2) expect([week[i].kind, week[i + 1].kind]).toEqual(['strength', 'cardio'])
  })

  it('scales by volume, intensity squared and the deload week', () => {
    const s = stateOf({ cadence: { strengthPerWeek: 1, strengthLoadAvg: 100 } })
    const loads = simulateScenario(s, { volumeDelta: 0.2, intensityDelta: 0.1, deloadAtWeek: 2 }, 3).map((x) => x.load)
    expect(loads[0]).toBeCloseTo(100 * 1.2 * 1.21, 9)
    expect(loads[1]).toBeCloseTo(100 * 1.2 * 1.21 * 0.5, 9)
  })

  it('simulates plans at 1.1 load points a minute with the whole plan tonnage', () => {
    const s = stateOf({ cadence: { strengthPerWeek: 0 } })
    const model = { blocks: [{ rounds: 2, exercises: [{ name: 'Squat', sets: 3, reps: '8-10', load: '100kg', workTime: 45, restSec: 75 }] }] }
    const sessions = simulatePlans(s, { strength: { model, perWeek: 2 }, cardio: { model: { steps: [{ durationSec: 1800 }] }, perWeek: 1 } }, 2)
    const st = sessions.filter((x) => x.kind === 'strength')
    expect(st).toHaveLength(4)
    expect(st[0]).toMatchObject({ minutes: 12, load: 12 * 1.1, groups: { gambe: 2 * 3 * 8 * 100 } })
    expect(sessions.filter((x) => x.kind === 'cardio').map((x) => x.load)).toEqual([33, 33])
  })
})
