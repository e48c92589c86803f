// The digital twin's model: present state and confidence, session placement,
// form / strength / aerobic projections, tolerated load, risk flags, the
// progression proposal and the backtest, on worked examples and edge cases.
import { describe, expect, it } from 'vitest'
import type { TrainingEntry } from '../../../../src/db/entries'
import { addDays, dayNumber } from '../../../../src/analytics/documents'
import { buildPmc, computeAcwr, type DailyLoad } from '../../../../src/analytics/pmc'
import {
  assessRisk,
  buildTwinState,
  DEFAULT_LEVERS,
  phaseWeekPlan,
  projectForm,
  projectTwin,
  proposeProgression,
  recentWeeklyLoads,
  simulateBaseline,
  simulatePlans,
  simulateScenario,
  toleratedLoad,
  weekMonotony,
  type TrainingCadence,
  type TwinState,
} from '../../../../src/analytics/twin'
import { backtestTwin } from '../../../../src/views/twin/backtestTwin'

const TODAY = '2026-03-10' // a Tuesday
const weekday = (day: string) => (((dayNumber(day)! + 4) % 7) + 7) % 7

/** A state made by hand: the given cadence and daily loads, confidence "high" unless told. */
function stateOf(p: {
  today?: string
  cadence?: Partial<TrainingCadence>
  daily?: DailyLoad[]
  level?: 'high' | 'medium' | 'low'
  gapDays?: number
  age?: number | null
  oneRm?: TwinState['oneRm']
  vo2max?: number | null
}): TwinState {
  const today = p.today ?? TODAY
  const daily = p.daily ?? []
  const pmc = buildPmc(daily, today)
  const last = pmc[pmc.length - 1]
  return {
    todayIso: today,
    daily,
    pmc,
    current: last ? { ctl: last.ctl, atl: last.atl, tsb: last.tsb, acwr: computeAcwr(daily, today) } : { ctl: 0, atl: 0, tsb: 0, acwr: null },
    cadence: {
      strengthPerWeek: 0,
      cardioPerWeek: 0,
      strengthLoadAvg: 60,
      cardioLoadAvg: 50,
      weekdayMix: [0, 0, 0, 0, 0, 0, 0],
      tonnageByGroupPerWeek: {},
      magnitudesFrom: 'window',
      ...p.cadence,
    },
    oneRm: p.oneRm ?? {},
    aerobic: { vo2max: p.vo2max ?? null },
    confidence: { level: p.level ?? 'high', days: 90, sessions: 40, density: 3, gapDays: p.gapDays ?? 1, loggedLoadPct: 1, reasons: [] },
    profile: p.age === undefined ? { age: 35 } : p.age === null ? null : { age: p.age },
    trainingProfile: null,
  }
}

/** Constant daily load over the n days up to today. */
const steadyDaily = (n: number, load: number, today = TODAY): DailyLoad[] =>
  Array.from({ length: n }, (_, k) => ({ day: addDays(today, k - n + 1), load }))

const stored = { endedAt: null, updatedAt: null, deletedAt: null, hash: '' }
const cardio = (id: string, day: string, minutes = 60, extra: Record<string, unknown> = {}): TrainingEntry => ({
  ...stored,
  id,
  storageKey: id,
  kind: 'cardio',
  startedAt: `${day}T07:00:00.000Z`,
  payload: { elapsedSec: minutes * 60, ...extra },
})
const strength = (id: string, day: string, exercises: Record<string, unknown>[]): TrainingEntry => ({
  ...stored,
  id,
  storageKey: id,
  kind: 'strength',
  startedAt: `${day}T18:00:00.000Z`,
  payload: { exercises },
})
const bench = (load: string, reps = '8') => ({ name: 'Panca piana', sets: 3, reps, load, workTime: 40, restSec: 90 })

// ---- the worked examples, one table --------------------------------------------

const r9 = (x: number) => Math.round(x * 1e9) / 1e9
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
const plan = (phase: 'build' | 'deload' | 'return' | 'maintain', weeks: number) =>
  phaseWeekPlan(phase, 0.1, 4, weeks).map((w) => (w.deload ? `${r9(w.scale)}d` : r9(w.scale)))
const reductions = () => {
  const p = proposeProgression(stateOf({ daily: steadyDaily(60, 10), cadence: { strengthPerWeek: 4, strengthLoadAvg: 100 } }), 'build', 4)
  return { ramps: p.attempts.map((a) => [r9(a.rampFrom), r9(a.rampTo)]), week: p.attempts[0].week, residual: p.residual[0] }
}
// Three sessions a week over 120 days, the last one on 1 March.
const BT_LAST = '2026-03-01'
const btEntries: TrainingEntry[] = []
for (let k = 0; k < 120; k++) if (k % 7 === 0 || k % 7 === 2 || k % 7 === 4) btEntries.push(cardio(`c${k}`, addDays(BT_LAST, -k), 40 + (k % 3) * 10))
const available = (asOfDay: string | null) => backtestTwin(btEntries, {}, { asOfDay, horizonDays: 30 }).ok

const WORKED: Array<[string, () => unknown, unknown]> = [
  ['carries: a rate of 2.5 gives 2, 3, 2, 3', () => perWeek(2.5), [2, 3, 2, 3]],
  ['carries: a rate of 0.25 gives one session in week 4', () => perWeek(0.25), [0, 0, 0, 1]],
  ['carries: a rate of 1 gives one a week', () => perWeek(1), [1, 1, 1, 1]],
  ['placement: Thursday, then Monday, then Sunday (ties by weekday), strength first', () => {
    const s = stateOf({ cadence: { strengthPerWeek: 2, cardioPerWeek: 1, weekdayMix: [0, 3, 0, 0, 5, 0, 0] } })
    return simulateScenario(s, DEFAULT_LEVERS, 2).filter((x) => x.weekIndex === 1).map((x) => [x.day, x.kind])
  }, [['2026-03-12', 'strength'], ['2026-03-15', 'cardio'], ['2026-03-16', 'strength']]],
  ['pause days: 10 drops the first ten days (all of week 1, two of week 2)', pauseDrops, { kept: 13, dropped: 7, same: true }],
  ['monotony: seven equal loads', () => weekMonotony([5, 5, 5, 5, 5, 5, 5]), 3],
  ['monotony: one session', () => r9(weekMonotony([50])), r9(1 / Math.sqrt(6))],
  ['monotony: no load', () => weekMonotony([]), 0],
  ['tolerated load: an earlier break hides the weeks before it', () => toleratedLoad([100, 80, 10, 90]), 90],
  ['tolerated load: a break in the most recent week', () => toleratedLoad([100, 80, 90, 10]), null],
  ['tolerated load: only the last four weeks count', () => toleratedLoad([500, 100, 80, 90, 70]), 100],
  ['tolerated load: nothing', () => toleratedLoad([]), null],
  ['week plan: build, ramp 0.1, deload every 4, 8 weeks', () => plan('build', 8), [1.1, 1.21, 1.331, '0.6655d', 1.331, 1.4641, 1.61051, '0.805255d']],
  ['week plan: deload with the same limits', () => plan('deload', 8), ['0.5d', 0.75, 0.825, 0.9075, 0.99825, '0.499125d', 0.99825, 1.098075]],
  ['week plan: return opens at half load', () => plan('return', 3), [0.5, 0.55, 0.605]],
  ['week plan: maintain keeps the base', () => plan('maintain', 5), [1, 1, 1, '0.5d', 1]],
  ['reductions: 0.1 → 0.06 → 0.036, the flag left in the residual', reductions, { ramps: [[0.1, 0.06], [0.06, 0.036]], week: 1, residual: { week: 1, code: 'acwr_high' } }],
  ['backtest: no as-of day', () => available(null), false],
  ['backtest: no history before the as-of day', () => available('2025-01-01'), false],
  ['backtest: 27 days of history before the as-of day', () => available(addDays(BT_LAST, -119 + 27)), false],
  ['backtest: 28 days of history before the as-of day', () => available(addDays(BT_LAST, -119 + 28)), true],
  ['backtest: as-of day minus latest day is 14', () => available(addDays(BT_LAST, 14)), true],
  ['backtest: as-of day minus latest day is 15 (greater than 14)', () => available(addDays(BT_LAST, 15)), false],
  ['backtest: as-of day 30 days before the latest day', () => available(addDays(BT_LAST, -30)), true],
]

describe('worked examples', () => {
  it.each(WORKED)('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected)
  })
})

describe('present state and data confidence', () => {
  it('gives an athlete without entries a state of zeros and low confidence', () => {
    const s = buildTwinState([], {}, TODAY)
    expect(s.current).toEqual({ ctl: 0, atl: 0, tsb: 0, acwr: null })
    expect(s.confidence).toEqual({ level: 'low', days: 0, sessions: 0, density: 0, gapDays: 999, loggedLoadPct: 1, reasons: ['short_history', 'sparse', 'stale'] })
    expect(s.pmc).toEqual([])
    expect(simulateScenario(s, DEFAULT_LEVERS, 4)).toEqual([])
    expect(simulateBaseline(s, null, 4)).toEqual([])
    expect(simulatePlans(s, {}, 4)).toEqual([])
    expect(projectTwin(s, [], 4)).toEqual({ form: [], weeks: expect.any(Array), strength: { oneRm: [], volumeByGroup: [] }, aerobic: [] })
  })

  it('falls back on the last 12 sessions when the 28-day window is empty', () => {
    // Two sessions a week for six weeks, the last one 40 days ago.
    const entries: TrainingEntry[] = []
    for (let k = 0; k < 12; k++) {
      const day = addDays(TODAY, -40 - 3 * k)
      entries.push(k % 2 === 0 ? strength(`s${k}`, day, [bench('80')]) : cardio(`c${k}`, day))
    }
    const s = buildTwinState(entries, {}, TODAY)
    expect(s.cadence.magnitudesFrom).toBe('fallback')
    expect(s.cadence.strengthPerWeek).toBe(0)
    expect(s.cadence.cardioPerWeek).toBe(0)
    expect(s.cadence.cardioLoadAvg).toBe(49) // 60 minutes on the duration proxy
    // 6 sessions × 3 sets × 8 × 80 kg over a span of 34 days.
    expect(s.cadence.tonnageByGroupPerWeek.petto).toBeCloseTo((6 * 3 * 8 * 80) / (34 / 7), 6)
    expect(s.confidence.reasons).toContain('stale')
    expect(s.confidence.gapDays).toBe(40)
    expect(simulateScenario(s, DEFAULT_LEVERS, 4)).toEqual([])
    expect(simulateBaseline(s, [1, 1, 1, 1], 4)).toEqual([])
    const moved = simulateScenario(s, { strengthPerWeek: 1 }, 4)
    expect(moved).toHaveLength(4)
    expect(moved[0].groups.petto).toBeCloseTo(s.cadence.tonnageByGroupPerWeek.petto, 6)
  })

  it('keeps the earlier record of two equal best 1RM values and grades the confidence', () => {
    const entries: TrainingEntry[] = []
    for (let k = 0; k < 30; k++) entries.push(cardio(`c${k}`, addDays(TODAY, -2 * k)))
    entries.push(strength('a', addDays(TODAY, -20), [bench('100', '5')]))
    entries.push(strength('b', addDays(TODAY, -10), [{ ...bench('100', '5'), name: 'PANCA PIANA' }]))
    const s = buildTwinState(entries, {}, TODAY)
    expect(s.oneRm['panca piana'].exerciseName).toBe('Panca piana')
    expect(s.confidence).toMatchObject({ level: 'high', days: 59, sessions: 32, gapDays: 0 })
  })

  it.each([
    // [name, days of history, sessions, gap, loaded share, level, reasons]
    ['short history', 20, 20, 0, true, 'low', ['short_history']],
    ['sparse', 70, 8, 0, true, 'low', ['sparse']],
    ['a break of three weeks', 70, 30, 21, true, 'low', ['stale']],
    ['nothing loaded on strength', 70, 30, 0, false, 'medium', ['no_loads']],
    ['between low and high', 40, 20, 0, true, 'medium', []],
  ] as const)('confidence: %s', (_n, span, sessions, gap, loaded, level, reasons) => {
    const last = addDays(TODAY, -gap)
    const entries: TrainingEntry[] = []
    for (let k = 0; k < sessions; k++) {
      const day = addDays(last, -Math.round((k * (span - 1)) / Math.max(1, sessions - 1)))
      // Without loads: squats logged loaded once, then always without a load.
      const squat = { name: 'Squat', sets: 3, reps: '8', ...(k === 0 ? { load: '90' } : {}) }
      entries.push(k % 2 === 0 ? strength(`s${k}`, day, [loaded ? bench('60') : squat]) : cardio(`c${k}`, day))
    }
    const c = buildTwinState(entries, {}, TODAY).confidence
    expect(c.level).toBe(level)
    expect(c.reasons).toEqual(reasons)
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

describe('progression proposal', () => {
  it.each([
    ['no age', null, 'high', 1, 4, 0.1, ['age_unknown']],
    ['age 50', 50, 'high', 1, 3, 0.1, ['age']],
    ['medium confidence', 35, 'medium', 1, 4, 0.085, ['confidence']],
    ['a break of 30 days', 35, 'high', 30, 4, 0.1, ['stale']],
  ] as const)('limits with %s', (_n, age, level, gap, every, ramp, reasons) => {
    const s = stateOf({ daily: steadyDaily(60, 30, addDays(TODAY, -gap)), age, level, gapDays: gap, cadence: { cardioPerWeek: 3, cardioLoadAvg: 30 } })
    const p = proposeProgression(s, null, 6)
    expect(p.limits.deloadEvery).toBe(every)
    expect(p.limits.maxWeeklyRamp).toBeCloseTo(ramp, 12)
    expect(p.limits.reasons.map((r) => r.code)).toEqual(reasons)
    if (gap >= 21) expect(p.suggested).toBe('return')
  })

  it.each([
    ['a break of 21 days', { gapDays: 21 }, 'return'],
    ['low form', { daily: [...steadyDaily(60, 20, addDays(TODAY, -8)), ...steadyDaily(7, 150)] as DailyLoad[] }, 'deload'],
    ['low reliability', { level: 'low' as const }, 'maintain'],
    ['a steady athlete', {}, 'build'],
  ] as const)('suggests a phase: %s', (_n, patch, phase) => {
    const s = stateOf({ daily: steadyDaily(60, 30), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 }, ...patch })
    expect(proposeProgression(s, 'nonsense', 4).suggested).toBe(phase)
  })

  it('opens a "return" override at half load for an athlete who trained yesterday', () => {
    const s = stateOf({ daily: steadyDaily(60, 30, addDays(TODAY, -1)), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 } })
    const p = proposeProgression(s, 'return', 4)
    expect(p.suggested).toBe('build')
    expect(p.phase).toBe('return')
    expect(p.weeklyScale[0]).toBe(0.5)
    expect(p.weeklyScale[1]).toBeCloseTo(0.55, 9)
  })

  it('lowers the ramp twice and keeps the flag it could not clear', () => {
    const s = stateOf({ daily: steadyDaily(60, 10), cadence: { strengthPerWeek: 4, strengthLoadAvg: 100 } })
    const p = proposeProgression(s, 'build', 4)
    expect(p.attempts).toHaveLength(2)
    expect(p.attempts[0]).toMatchObject({ rampFrom: 0.1, week: 1 })
    expect(p.attempts[0].rampTo).toBeCloseTo(0.06, 12)
    expect(p.attempts[1].rampTo).toBeCloseTo(0.036, 12)
    expect(p.attempts[0].flags).toEqual(['acwr_high', 'density_hard'])
    expect(p.residual[0]).toEqual({ week: 1, code: 'acwr_high' })
    expect(p.weeklyScale[0]).toBeCloseTo(1.036, 12)
    expect(p.limits.maxWeeklyRamp).toBe(0.1)
  })

  it('stops at the first attempt that raises nothing', () => {
    const s = stateOf({ daily: steadyDaily(90, 30), cadence: { cardioPerWeek: 3, cardioLoadAvg: 70 } })
    const p = proposeProgression(s, null, 4)
    expect(p).toMatchObject({ phase: 'build', attempts: [], residual: [] })
  })
})

describe('backtest', () => {
  it('compares the forecast with the actual chart over the horizon', () => {
    const r = backtestTwin(btEntries, {}, { asOfDay: addDays(BT_LAST, -30), horizonDays: 30 })
    expect(r.points.length).toBeGreaterThan(20)
    expect(r.points[0].day).toBe(addDays(BT_LAST, -29))
    const mae = r.points.reduce((a, p) => a + Math.abs(p.predictedCtl - p.actualCtl), 0) / r.points.length
    expect(r.ctlMae).toBeCloseTo(mae, 9)
    expect(r.ctlMae!).toBeLessThan(5)
    expect(backtestTwin([], {}, { asOfDay: BT_LAST })).toEqual({ asOfDay: BT_LAST, horizonDays: 30, points: [], ctlMae: null, ctlBias: null, ok: false })
  })
})
