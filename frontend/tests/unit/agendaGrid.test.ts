// @vitest-environment node
// Agenda calendar arithmetic and the day grid's placement: visible days, steps,
// labels, the hour range and gutter, columns and the "+n" button.
import { describe, expect, it } from 'vitest'
import {
  isoWeekday, itemsOfDay, orderedWeekdays, period, periodLabel, shiftDate, startOfWeek, visibleDays, weekdayName,
} from '../../src/views/crm/agendaGrid'
import { boxStyle, columnLimit, hourRange, layoutDay } from '../../src/views/crm/agenda/dayLayout'
import { formatHour, regionalFormats } from '../../src/format/regional'

describe('visible days and periods by week start', () => {
  it.each([
    ['MO', 'week', '2025-03-05', '2025-03-03', '2025-03-09', 7],
    ['SU', 'week', '2025-03-05', '2025-03-02', '2025-03-08', 7],
    ['SA', 'week', '2025-03-05', '2025-03-01', '2025-03-07', 7],
    ['MO', 'month', '2025-03-17', '2025-02-24', '2025-04-06', 42],
    ['SU', 'month', '2025-03-17', '2025-02-23', '2025-04-05', 42],
    ['SA', 'month', '2025-03-17', '2025-03-01', '2025-04-11', 42],
    ['XX', 'week', '2025-03-05', '2025-03-03', '2025-03-09', 7],
    ['MO', 'day', '2025-03-05', '2025-03-05', '2025-03-05', 1],
  ] as const)('%s %s of %s: %s to %s', (ws, view, date, from, to, n) => {
    const days = visibleDays(view, date, ws)
    expect(days).toHaveLength(n)
    expect(period(view, date, ws)).toEqual({ from, to })
    expect(new Set(days).size).toBe(n)
  })

  it('starts a week on its configured day and orders the codes from it', () => {
    expect(isoWeekday('2025-03-09')).toBe(7)
    expect(startOfWeek('2025-03-02', 'SU')).toBe('2025-03-02')
    expect(orderedWeekdays('SA')).toEqual(['SA', 'SU', 'MO', 'TU', 'WE', 'TH', 'FR'])
    expect(orderedWeekdays('SU')).toEqual(['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'])
    expect(orderedWeekdays('MO')[0]).toBe('MO')
  })
})

describe('steps', () => {
  it.each([
    ['day', '2025-03-05', 1, '2025-03-06'],
    ['day', '2025-03-01', -1, '2025-02-28'],
    ['week', '2025-03-05', 1, '2025-03-12'],
    ['week', '2025-01-02', -1, '2024-12-26'],
    ['month', '2025-01-31', 1, '2025-02-01'],
    ['month', '2025-01-15', -1, '2024-12-01'],
    ['month', '2025-03-17', 1, '2025-04-01'],
    ['month', '2025-03-17', -15, '2023-12-01'],
  ] as const)('%s %s by %i gives %s', (view, date, n, want) => {
    expect(shiftDate(view, date, n)).toBe(want)
  })
})

describe('items of a day', () => {
  const items = [
    { key: 'a', date: '2025-03-04', endDate: '2025-03-06' },
    { key: 'b', date: '2025-03-05', endDate: '2025-03-05' },
  ]
  it.each([
    ['2025-03-03', []], ['2025-03-04', ['a']], ['2025-03-05', ['a', 'b']], ['2025-03-06', ['a']], ['2025-03-07', []],
  ])('%s holds %j', (day, keys) => {
    expect(itemsOfDay(items, day).map((i) => i.key)).toEqual(keys)
  })
})

describe('labels', () => {
  it.each([
    ['day', 'it', 'mercoledì 5 marzo 2025'],
    ['month', 'it', 'marzo 2025'],
    ['week', 'it', '3 mar 2025 – 9 mar 2025'],
    ['day', 'en', 'Wednesday, March 5, 2025'],
    ['month', 'en', 'March 2025'],
  ] as const)('%s in %s', (view, lang, want) => {
    expect(periodLabel(view, '2025-03-05', lang, 'MO')).toBe(want)
  })

  it('names weekday codes from the reference Monday without the dot', () => {
    expect(weekdayName('MO', 'en')).toBe('Mon')
    expect(weekdayName('SU', 'it')).toBe('dom')
    expect(weekdayName('FR', 'en', 'narrow')).toBe('F')
  })

  it('labels the gutter in the 24-hour and the 12-hour clock', () => {
    const saved = regionalFormats.timeFormat
    try {
      regionalFormats.timeFormat = '24h'
      expect([0, 6, 13].map(formatHour)).toEqual(['00', '06', '13'])
      regionalFormats.timeFormat = '12h'
      expect([0, 6, 12, 13, 23].map(formatHour)).toEqual(['12 AM', '6 AM', '12 PM', '1 PM', '11 PM'])
    } finally {
      regionalFormats.timeFormat = saved
    }
  })
})

const timed = (key: string, startTime: string, durationMin: number | null) => ({ key, allDay: false, startTime, durationMin })

describe('hour range', () => {
  it.each([
    [[], 6, 23],
    [[timed('a', '05:30', 60)], 5, 23],
    [[timed('a', '22:30', 60)], 6, 24],
    [[timed('a', '23:00', 300)], 6, 24],
    [[timed('a', '10:00', null)], 6, 23],
    [[{ key: 'x', allDay: true, startTime: '02:00', durationMin: 60 }], 6, 23],
  ])('%j → %i..%i', (items, startHour, endHour) => {
    expect(hourRange(items)).toEqual({ startHour, endHour })
  })
})

describe('columns and overflow', () => {
  const four = ['a', 'b', 'c', 'd'].map((k) => timed(k, '10:00', 60))

  it('puts four overlapping lessons in two columns and a "+2" button in the week view', () => {
    const out = layoutDay(four, 6, columnLimit('week'))
    expect(out.placed.map((p) => [p.item.key, p.column, p.columns])).toEqual([['a', 0, 3], ['b', 1, 3]])
    expect(out.more).toEqual([{ top: 240, height: 30, column: 2, columns: 3, count: 2 }])
  })

  it('draws all four in the day view', () => {
    const out = layoutDay(four, 6, columnLimit('day'))
    expect(out.placed.map((p) => p.column)).toEqual([0, 1, 2, 3])
    expect(out.placed.every((p) => p.columns === 4)).toBe(true)
    expect(out.more).toEqual([])
  })

  it('reuses a freed column inside a group and closes a group at its end', () => {
    const out = layoutDay([
      timed('long', '09:00', 120), timed('early', '09:00', 30), timed('late', '09:30', 30), timed('next', '11:00', 30),
    ], 6, 6)
    const by = Object.fromEntries(out.placed.map((p) => [p.item.key, [p.column, p.columns, p.top, p.height]]))
    expect(by).toEqual({ long: [0, 2, 180, 120], early: [1, 2, 180, 30], late: [1, 2, 210, 30], next: [0, 1, 300, 30] })
  })

  it('draws short items at least 20 px high and places by column share', () => {
    expect(boxStyle({ top: 60, height: 15, column: 1, columns: 4 })).toEqual({ top: '40px', height: '20px', left: '25%', width: '25%' })
  })
})
