import { describe, expect, it } from 'vitest'
import {
  acwrGreen, acwrTone, cardKm, cardioFilter, deltaText, deltaTone, formTone, heatmapWeeks, hoursMinutes, initials, monthGrid, pacePoints,
  pageCount, presentSites, recoveryLabel, recoverySeries, rosterCard, rosterMatches, signedWhole, siteSeries, sparkPoints, weeklyLoads,
} from '../../src/analytics/athletePages'
import { activityCalendar } from '../../src/analytics/calendar'
import { hrZoneBounds, timeInZones } from '../../src/analytics/zones'
import type { TrainingEntry } from '../../src/db'

const entry = (kind: string, id: string, startedAt: string | null, payload: Record<string, unknown> = {}): TrainingEntry => ({
  kind, id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id, payload,
})

describe('roster card figures', () => {
  it.each([
    [-12.4, '−12', 'amber'], [-10, '−10', 'green'], [-20.4, '−20', 'red'], [3.6, '4', 'green'], [null, '–', 'plain'],
  ])('form %s shows %s in %s', (tsb, text, tone) => {
    expect(signedWhole(tsb)).toBe(text)
    expect(formTone(tsb)).toBe(tone)
  })
  it.each([[12_340, '12 km'], [9_960, '10.0 km'], [0, '0.0 km'], [10_000, '10 km']])('%i m on the card is %s', (m, text) => {
    expect(cardKm(m)).toBe(text)
  })
  it('initials are the first letters of the first two words, upper case', () => {
    expect(initials('ada  maria rossi')).toBe('AM')
    expect(initials('Bruno')).toBe('B')
  })
  it('an athlete with only undated entries has no sessions, no fitness and no cardio', () => {
    const card = rosterCard([entry('cardio', 'a', null, { distanceM: 5000, elapsedSec: 1800 }), entry('strength', 'b', '')], {}, '2025-03-31')
    expect(card).toMatchObject({ sessionCount: 0, strengthCount: 0, cardioCount: 0, ctl: null, tsb: null })
    expect(cardKm(card.cardio.totalDistanceM)).toBe('0.0 km')
  })
  it('counts dated sessions by kind and takes the last fitness point', () => {
    const card = rosterCard([
      entry('cardio', 'a', '2025-03-20T08:00:00Z', { distanceM: 8000, elapsedSec: 2400, avgPaceSec: 300 }),
      entry('strength', 'b', '2025-03-21T08:00:00Z'), entry('cardio', 'c', null),
    ], {}, '2025-03-31')
    expect([card.sessionCount, card.strengthCount, card.cardioCount]).toEqual([2, 1, 1])
    expect(card.ctl).toBeGreaterThan(0)
  })
})

describe('roster search and pages', () => {
  const athletes = Array.from({ length: 25 }, (_, i) => ({ displayName: i < 5 ? `Marco ${i}` : `Athlete ${i}` }))
  it('matches the trimmed lower-cased query in the name, or the name field lacking one', () => {
    expect(rosterMatches(athletes, '  MARCO ').length).toBe(5)
    expect(rosterMatches([{ displayName: '', name: 'Zoe' }], 'zo').length).toBe(1)
    expect(rosterMatches(athletes, '').length).toBe(25)
  })
  it.each([[25, 3], [12, 1], [13, 2], [0, 1]])('%i matches make %i pages of 12', (n, pages) => {
    expect(pageCount(n, 12)).toBe(pages)
  })
})

describe('overview pieces', () => {
  it('weeks 1, 2 and 10 of a period give three bars, no empty ones between', () => {
    const daily = [{ day: '2025-01-06', load: 40 }, { day: '2025-01-08', load: 10 }, { day: '2025-01-13', load: 30 }, { day: '2025-03-10', load: 55 }]
    expect(weeklyLoads(daily)).toEqual([
      { week: '2025-01-06', label: '01-06', load: 50 }, { week: '2025-01-13', label: '01-13', load: 30 }, { week: '2025-03-10', label: '03-10', load: 55 },
    ])
  })
  it('keeps the latest 12 weeks that have a load', () => {
    const daily = Array.from({ length: 20 }, (_, i) => ({ day: `2024-${String(1 + Math.floor(i / 4)).padStart(2, '0')}-${String(1 + (i % 4) * 7).padStart(2, '0')}`, load: 10 }))
    const w = weeklyLoads(daily)
    expect(w.length).toBe(12)
    expect(w[w.length - 1].week > w[0].week).toBe(true)
  })
  it.each([[1.3, 'good'], [1.31, 'warning'], [1.5, 'warning'], [1.51, 'bad'], [0.79, 'bad'], [0.8, 'good']])('ratio chip %s is %s', (r, tone) => {
    expect(acwrTone(r)).toBe(tone)
  })
  it.each([[0.8, true], [1.3, true], [1.31, false], [0.79, false], [null, false]])('the load page paints ratio %s green: %s', (r, green) => {
    expect(acwrGreen(r)).toBe(green)
  })
  it('the heatmap ends with the week of the last session, months before today', () => {
    const entries = [entry('cardio', 'a', '2024-06-12T08:00:00Z', { elapsedSec: 1800 }), entry('cardio', 'b', '2024-04-01T08:00:00Z', { elapsedSec: 1800 })]
    const cal = activityCalendar(entries, { '2024-06-12': 30, '2024-04-01': 20 })
    const weeks = heatmapWeeks(cal, new Map([['2024-06-12', 20]]))
    expect(weeks.length).toBe(8)
    expect(weeks[7][0].day).toBe('2024-06-10')
    expect(weeks[0][0].day).toBe('2024-04-22')
    const cell = weeks[7][2]
    expect([cell.day, cell.count, cell.band]).toEqual(['2024-06-12', 1, 2])
    expect(cell.opacity).toBeCloseTo(0.4267, 4)
    expect(heatmapWeeks(activityCalendar([]), new Map())).toEqual([])
  })
  it('a month grid starts on Monday with blanks and lists each day in time order', () => {
    const six = Array.from({ length: 6 }, (_, i) => entry('cardio', `s${i}`, `2025-03-05T${String(18 - i).padStart(2, '0')}:00:00Z`))
    const grid = monthGrid(2025, 2, six)
    expect(grid.slice(0, 5)).toEqual([null, null, null, null, null])
    const day = grid.find((c) => c?.day === '2025-03-05')!
    expect(day.sessions.map((e) => e.id)).toEqual(['s5', 's4', 's3', 's2', 's1', 's0'])
    expect(grid.filter(Boolean).length).toBe(31)
  })
})

describe('cardio pieces', () => {
  const sessions = [
    entry('cardio', 'trail', '2025-03-01', { sport: 'Trail Running', mode: 'live' }),
    entry('cardio', 'nordic', '2025-03-02', { sport: 'Nordic walking', mode: 'live' }),
    entry('cardio', 'tread', '2025-03-03', { sport: 'run' }),
    entry('cardio', 'bike', '2025-03-04', { sport: 'bike', mode: 'live' }),
  ]
  it.each([
    ['all', 'run', ['trail', 'tread']], ['all', 'walk', ['nordic']], ['tread', 'all', ['tread']], ['live', 'all', ['trail', 'nordic', 'bike']], ['live', 'walk', ['nordic']],
  ] as const)('mode %s and sport %s keep %j', (mode, sport, ids) => {
    expect(cardioFilter(sessions, mode, sport).map((e) => e.id)).toEqual(ids)
  })
  it.each([[3700, '1h 01m'], [59, '0m'], [3600, '1h 00m'], [-1, '–'], [Number.NaN, '–']])('%s s of total time is %s', (s, text) => {
    expect(hoursMinutes(s)).toBe(text)
  })
  it('a 40 m session has no pace point', () => {
    const pts = pacePoints([entry('cardio', 'a', 'x', { distanceM: 5000, elapsedSec: 1500 }), entry('cardio', 'b', 'x', { distanceM: 40, elapsedSec: 20 }), entry('cardio', 'c', 'x', { distanceM: 1000, elapsedSec: 0 })])
    expect(pts).toEqual([300, null, null])
  })
  it('the recovery label ends with HRR60 and bpm without HRR120', () => {
    expect(recoveryLabel({ hrr60: 28, curve: [170, 160] }, 'HR recovery')).toBe('HR recovery · HRR60 −28 bpm')
    expect(recoveryLabel({ hrr60: 28, hrr120: 41, curve: [170] }, 'HR recovery')).toBe('HR recovery · HRR60 −28 · HRR120 −41 bpm')
    expect(recoveryLabel({ hrr60: 28, curve: [] }, 'x')).toBeNull()
  })
  it('0.6 × HRmax is zone 2, below half zone 1, above HRmax zone 5', () => {
    const zones = hrZoneBounds({ hrMax: { value: 190, source: 'manual' } })!
    const at = (hr: number) => timeInZones([{ t: 0, hr }, { t: 10, hr }], zones).find((z) => z.sec > 0)?.zone
    expect([at(Math.round(0.6 * 190)), at(90), at(200)]).toEqual([2, 1, 5])
  })
})

describe('measurement cards', () => {
  it('80.4 then 80.1 is a change of -0.3 kg written with a hyphen, neutral for weight', () => {
    expect(deltaText([80.4, 80.1], ' kg')).toBe('-0.3 kg')
    expect(deltaText([80.1, 80.25], ' kg')).toBe('+0.2 kg')
    expect(deltaText([80], ' kg')).toBeNull()
  })
  it.each([[[50, 55], 'good'], [[55, 50], 'bad'], [[50, 50], 'neutral'], [[50], 'neutral']])('%j is %s', (v, tone) => {
    expect(deltaTone(v)).toBe(tone)
  })
  it('the spark line spans 100 units and 2 to 26 in height', () => {
    expect(sparkPoints([1, 3, 2])).toBe('0,26 50,2 100,14')
    expect(sparkPoints([5, 5])).toBe('0,26 100,26')
    expect(sparkPoints([5])).toBe('')
  })
  it('an athlete measuring only the waist has only that site', () => {
    const log = { entries: [{ dateIso: '2025-03-02T07:00:00Z', sites: { waist: 81 } }, { dateIso: '2025-02-01', sites: { waist: 82, hips: 'x' } }] }
    expect(presentSites(log)).toEqual(['waist'])
    expect(siteSeries(log, 'waist')).toEqual([{ day: '2025-02-01', cm: 82 }, { day: '2025-03-02', cm: 81 }])
  })
  it('a recovery entry without HRR120 keeps its HRR60 and no HRR120', () => {
    const log = { entries: [{ dateIso: '2025-03-10', hrr60: 31 }, { dateIso: '2025-03-01', hrr60: 28, hrr120: 44 }, { dateIso: '2025-03-05' }] }
    expect(recoverySeries(log)).toEqual([{ day: '2025-03-01', hrr60: 28, hrr120: 44 }, { day: '2025-03-10', hrr60: 31, hrr120: null }])
  })
})
