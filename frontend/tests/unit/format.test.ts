import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  addDays, centsToInput, datePart, formatDate, formatDuration, formatKm, formatMoney, formatPace, isoDate, parseIsoDate,
  parseMoney, periodEnd,
} from '../../src/format/format'
import {
  datePlaceholder, followLanguage, formatHour, formatTime, loadRegionalFormats, normalizeRegional, regionalDefaults,
  regionalFormats, regionalSaved, saveRegionalFormats, type RegionalFormats,
} from '../../src/format/regional'
import type { StoreHandle } from '../../src/db'

const IT: RegionalFormats = {
  currencySymbol: '€', currencyPosition: 'after', decimalSeparator: ',', thousandsSeparator: '.',
  dateFormat: 'dd/mm/yyyy', timeFormat: '24h', weekStart: 'MO',
}
let saved: RegionalFormats
beforeEach(() => {
  saved = { ...regionalFormats }
})
afterEach(() => {
  Object.assign(regionalFormats, saved)
  regionalSaved.value = false
})
const use = (patch: Partial<RegionalFormats>) => Object.assign(regionalFormats, IT, patch)

describe('regionalDefaults', () => {
  it.each([
    ['en', { dateFormat: 'mm/dd/yyyy', timeFormat: '12h', currencyPosition: 'before', decimalSeparator: '.', thousandsSeparator: ',' }],
    ['it', { dateFormat: 'dd/mm/yyyy', timeFormat: '24h', currencyPosition: 'after', decimalSeparator: ',', thousandsSeparator: '.' }],
    ['de', { dateFormat: 'dd.mm.yyyy', decimalSeparator: ',', thousandsSeparator: '.' }],
    ['fr', { thousandsSeparator: ' ', decimalSeparator: ',' }],
    ['de-CH', { thousandsSeparator: "'", decimalSeparator: '.' }],
    ['ja', { dateFormat: 'yyyy-mm-dd' }],
    ['nl', { dateFormat: 'dd-mm-yyyy' }],
  ])('%s', (locale, expected) => {
    const d = regionalDefaults(locale)
    expect(d).toMatchObject({ currencySymbol: '€', weekStart: 'MO', ...expected })
  })
  it('an unusable locale still gives complete formats', () => {
    expect(Object.keys(regionalDefaults('not a locale!!'))).toHaveLength(7)
  })
})

describe('normalizeRegional', () => {
  it.each([
    ['thousands equal to decimal', { decimalSeparator: ',', thousandsSeparator: ',' }, { thousandsSeparator: '.' }],
    ['dot and dot', { decimalSeparator: '.', thousandsSeparator: '.' }, { thousandsSeparator: ',' }],
    ['long symbol cut', { currencySymbol: '  CHFXYZ ' }, { currencySymbol: 'CHFXY' }],
    ['empty symbol', { currencySymbol: '   ' }, { currencySymbol: '€' }],
    ['number symbol', { currencySymbol: 12 }, { currencySymbol: '12' }],
    ['bad fields take the defaults', { dateFormat: 'yy', timeFormat: 'x', weekStart: 'TU', currencyPosition: 1 }, IT],
    ['no separator kept', { thousandsSeparator: '' }, { thousandsSeparator: '' }],
  ])('%s', (_n, input, expected) => {
    expect(normalizeRegional(input)).toMatchObject(expected)
  })
  it('drops unknown fields and survives non-objects', () => {
    expect(normalizeRegional({ extra: 1 })).not.toHaveProperty('extra')
    expect(normalizeRegional(null, 'en')).toEqual(regionalDefaults('en'))
  })
})

describe('formats in force', () => {
  const memStore = (meta: Record<string, unknown>, fail = false): StoreHandle =>
    ({
      get: async (_s: string, k: string) => {
        if (fail) throw new Error('io')
        return k in meta ? { key: k, value: meta[k] } : undefined
      },
      put: async (_s: string, r: { key: string; value: unknown }) => {
        meta[r.key] = r.value
      },
    }) as unknown as StoreHandle

  it('follow the language until saved, then stay', async () => {
    const meta: Record<string, unknown> = {}
    const db = memStore(meta)
    await loadRegionalFormats(db, 'en')
    expect(regionalSaved.value).toBe(false)
    expect(regionalFormats.dateFormat).toBe('mm/dd/yyyy')
    followLanguage('de')
    expect(regionalFormats.dateFormat).toBe('dd.mm.yyyy')
    await saveRegionalFormats(db, { ...IT, decimalSeparator: ',', thousandsSeparator: ',' })
    expect(meta.regional).toMatchObject({ thousandsSeparator: '.' })
    followLanguage('en')
    expect(regionalFormats.dateFormat).toBe('dd/mm/yyyy')
  })
  it('a saved value is normalised on load and a failed read rejects', async () => {
    await loadRegionalFormats(memStore({ regional: { dateFormat: 'yyyy-mm-dd', currencySymbol: 'CHF' } }), 'en')
    expect(regionalSaved.value).toBe(true)
    expect(regionalFormats).toMatchObject({ dateFormat: 'yyyy-mm-dd', currencySymbol: 'CHF', timeFormat: '12h' })
    await expect(loadRegionalFormats(memStore({}, true), 'it')).rejects.toThrow()
  })
})

describe('money', () => {
  it.each<[number | undefined, Partial<RegionalFormats>, string | undefined, string]>([
    [-123456, {}, '€', '-1.234,56 €'],
    [-123456, { currencyPosition: 'before' }, 'CHF', '-CHF 1.234,56'],
    [123456, { currencyPosition: 'before' }, '€', '€1.234,56'],
    [-500, { currencyPosition: 'before' }, '€', '-€5,00'],
    [123456789, { decimalSeparator: '.', thousandsSeparator: "'" }, '€', "1'234'567.89 €"],
    [100000, { thousandsSeparator: '' }, '€', '1000,00 €'],
    [undefined, {}, '€', '0,00 €'],
    [12.6, {}, '€', '0,13 €'],
    [99, {}, undefined, '0,99 €'],
  ])('formatMoney(%s)', (cents, fmt, symbol, out) => {
    use(fmt)
    expect(formatMoney(cents, symbol)).toBe(out)
  })

  it.each<[unknown, ',' | '.', number]>([
    ['1.234,56', ',', 123456],
    ['12.5', ',', 1250],
    ['1.234', ',', 123400],
    ['1 234,5', ',', 123450],
    ['12,3,4', ',', NaN],
    ['', ',', NaN],
    ['  ', ',', NaN],
    ['-7,25', ',', -725],
    ["1'234.50", '.', 123450],
    ['1,234', '.', 123400],
    ['12,5', '.', 1250],
    ['1.005', '.', 101],
    ['abc', ',', NaN],
    ['-', ',', NaN],
    [42, ',', 4200],
  ])('parseMoney(%j) with decimal %s', (text, dec, cents) => {
    use({ decimalSeparator: dec, thousandsSeparator: dec === ',' ? '.' : ',' })
    expect(parseMoney(text)).toBe(cents)
  })

  it('centsToInput uses the decimal separator without grouping', () => {
    use({})
    expect(centsToInput(123456)).toBe('1234,56')
    use({ decimalSeparator: '.' })
    expect(centsToInput(-5)).toBe('-0.05')
  })
})

describe('dates', () => {
  it.each([
    ['2026-10-06', 'dd/mm/yyyy', '06/10/2026'],
    ['2026-10-06', 'mm/dd/yyyy', '10/06/2026'],
    ['2026-10-06', 'dd.mm.yyyy', '06.10.2026'],
    ['2026-10-06', 'yyyy-mm-dd', '2026-10-06'],
    ['2026-10-6', 'dd/mm/yyyy', '—'],
    [null, 'dd/mm/yyyy', '—'],
  ] as const)('formatDate(%s) in %s', (iso, f, out) => {
    use({ dateFormat: f })
    expect(formatDate(iso)).toBe(out)
  })

  it.each([
    ['2024-01-31', 1, 'month', '2024-02-29'],
    ['2026-01-31', 1, 'month', '2026-02-28'],
    ['2026-01-15', 1, 'month', '2026-02-14'],
    ['2026-03-10', 10, 'day', '2026-03-19'],
    ['2026-03-29', 1, 'day', '2026-03-29'],
    ['2025-11-30', 3, 'month', '2026-02-28'],
    ['2026-12-01', 1, 'month', '2026-12-31'],
    ['2026-03-01', 12, 'month', '2027-02-28'],
  ] as const)('periodEnd(%s, %i %s)', (start, n, unit, end) => {
    expect(periodEnd(start, n, unit)).toBe(end)
  })

  it('addDays works on the UTC calendar across the daylight-saving change', () => {
    expect(addDays('2026-03-28', 1)).toBe('2026-03-29')
    expect(addDays('2026-03-29', 1)).toBe('2026-03-30')
    expect(addDays('2026-10-25', -1)).toBe('2026-10-24')
    expect(addDays('2024-02-28', 1)).toBe('2024-02-29')
    expect(addDays('2026-01-01', -1)).toBe('2025-12-31')
  })

  it('parseIsoDate and isoDate', () => {
    expect(parseIsoDate('2026-02-30')).toEqual({ y: 2026, m: 2, d: 30 })
    expect(parseIsoDate('2026-2-3')).toBeNull()
    expect(isoDate(26, 2, 3)).toBe('0026-02-03')
  })
})

describe('clock', () => {
  it.each([
    ['00:05', '24h', '00:05'],
    ['00:05', '12h', '12:05 AM'],
    ['12:30', '12h', '12:30 PM'],
    ['23:59', '12h', '11:59 PM'],
    ['24:00', '24h', ''],
    ['7:05', '24h', ''],
  ] as const)('formatTime(%s) on %s', (v, tf, out) => {
    use({ timeFormat: tf })
    expect(formatTime(v)).toBe(out)
  })
  it('formatHour and the placeholder', () => {
    use({ timeFormat: '24h' })
    expect(formatHour(7)).toBe('07')
    use({ timeFormat: '12h' })
    expect([formatHour(0), formatHour(7), formatHour(12), formatHour(15)]).toEqual(['12 AM', '7 AM', '12 PM', '3 PM'])
    use({ dateFormat: 'dd/mm/yyyy' })
    expect(datePlaceholder('it')).toBe('gg/mm/aaaa')
    expect(datePlaceholder('en')).toBe('dd/mm/yyyy')
  })
})

describe('session formatters', () => {
  it.each([
    [formatDuration, 3599.6, '1:00:00'],
    [formatDuration, 59.4, '0:59'],
    [formatDuration, 3725, '1:02:05'],
    [formatDuration, -1, '–'],
    [formatDuration, NaN, '–'],
    [formatPace, 299.6, '5:00/km'],
    [formatPace, 0, '–'],
    [formatPace, Infinity, '–'],
    [formatKm, 12345, '12.35 km'],
    [formatKm, undefined, '–'],
    [datePart, '2026-03-01T10:00:00Z', '2026-03-01'],
    [datePart, 5, ''],
  ] as const)('%o(%s)', (fn, v, out) => {
    expect((fn as (x: unknown) => string)(v)).toBe(out)
  })
})
