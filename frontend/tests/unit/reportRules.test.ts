// @vitest-environment node
// The report page's months, comparison day, key figures, CSV and at-risk filters.
import { describe, expect, it } from 'vitest'
import {
  comparisonDay, comparisonRow, csvBlob, csvFileName, csvText, kpiTiles, monthRange, reportColumns, riskCounts, riskRows,
  signalTextKey, splitMemberName, tableCell,
} from '../../src/views/crm/report/reportRules'
import type { AtRiskMember, MonthlyReport } from '../../src/crm/records'

const month = (m: string, patch: Partial<MonthlyReport> = {}): MonthlyReport => ({
  month: m, active: 10, newMembers: 2, renewals: 1, expired: 3, lost: 1, renewed: 2, renewalRate: 66.7, provisional: false,
  soldCents: 1234, refundCents: 0, lessonsBooked: 20, lessonsNoShow: 2, lessonFillPct: 50, workouts: 0, visits: 30,
  avgMinutes: 62.5, ...patch,
})

describe('the months of a period', () => {
  it.each([
    ['2025-03-15', 12, '2024-04', '2025-03'],
    ['2025-01-10', 6, '2024-08', '2025-01'],
    ['2025-01-10', 12, '2024-02', '2025-01'],
    ['2025-01-10', 24, '2023-02', '2025-01'],
    ['2025-12-01', 12, '2025-01', '2025-12'],
  ])('%s, %d months: %s to %s', (today, n, from, to) => {
    expect(monthRange(today, n)).toEqual({ from, to })
  })
})

describe('the comparison day', () => {
  it.each([
    ['2025-03-15', '2025-02', '2025-02-15'],
    ['2025-03-31', '2025-02', '2025-02-28'],
    ['2024-03-31', '2024-02', '2024-02-29'],
    ['2025-01-20', '2024-12', '2024-12-20'],
    ['2025-05-31', '2025-04', '2025-04-30'],
  ])('on %s: %s, %s', (today, m, day) => {
    expect(comparisonDay(today)).toEqual({ month: m, day })
  })
})

const formats = { decimalSeparator: ',', money: (c: number) => `${(c / 100).toFixed(2).replace('.', ',')} €` }

describe('the key figures', () => {
  const rows = [month('2025-01', { active: 12, lost: 0, renewalRate: 50 }), month('2025-02', { active: 8, lost: 3, renewalRate: null }), month('2025-03', { active: 10, lost: 1, soldCents: 5000, renewalRate: 40 })]

  it('compares with the comparison row, then say "to date"', () => {
    const cmp = month('2025-02', { active: 7, lost: 4, soldCents: 2500, renewalRate: 42.5, lessonsBooked: 25 })
    const tiles = kpiTiles(rows, cmp, formats)
    expect(tiles.map((t) => [t.key, t.value, t.delta, t.good])).toEqual([
      ['active', '10', '+3', true],
      ['newMembers', '2', '0', true],
      ['lost', '1', '-3', true],
      ['renewalRate', '40,0 %', '-2,5 %', false],
      ['sold', '50,00 €', '+25,00 €', true],
      ['lessons', '20', '-5', false],
    ])
    expect(new Set(tiles.map((t) => t.vsKey))).toEqual(new Set(['crm.report.vsPrevToDate']))
  })

  it('without a comparison row uses the row before and no delta where a value is null', () => {
    const tiles = kpiTiles(rows, null, formats)
    expect(tiles.find((t) => t.key === 'active')).toMatchObject({ delta: '+2', good: true, vsKey: 'crm.report.vsPrev' })
    expect(tiles.find((t) => t.key === 'lost')).toMatchObject({ delta: '-2', good: true })
    expect(tiles.find((t) => t.key === 'renewalRate')).toMatchObject({ value: '40,0 %', delta: null })
  })

  it('a single row has no deltas; lost is provisional only with the current row', () => {
    const one = kpiTiles([month('2025-03', { provisional: true })], null, formats)
    expect(one.every((t) => t.delta === null)).toBe(true)
    expect(one.filter((t) => t.provisional).map((t) => t.key)).toEqual(['lost'])
    expect(kpiTiles([month('2025-02', { provisional: true }), month('2025-03')], null, formats).some((t) => t.provisional)).toBe(false)
    expect(kpiTiles([], null, formats)).toEqual([])
  })

  it('a growing loss is worse', () => {
    const t = kpiTiles([month('2025-02', { lost: 1 }), month('2025-03', { lost: 4 })], null, formats)
    expect(t.find((x) => x.key === 'lost')).toMatchObject({ delta: '+3', good: false })
  })
})

describe('the comparison row', () => {
  const rows = [month('2025-02'), month('2025-03')]
  it.each([
    ['kept when the rows end with the current month', rows, [month('2025-02', { active: 1 })], '2025-03', 1],
    ['none when the second answer lacks the month', rows, [], '2025-03', null],
    ['none when the rows end earlier', [month('2025-02')], [month('2025-02')], '2025-03', null],
    ['none without rows', [], [month('2025-02')], '2025-03', null],
  ])('%s', (_, r, second, to, active) => {
    expect(comparisonRow(r, second, to)?.active ?? null).toBe(active)
  })
})

describe('the CSV', () => {
  const label = (c: string) => (c === 'month' ? 'Mese' : c === 'active' ? 'Attivi' : c === 'newMembers' ? 'Nuovi; "iscritti"' : null)
  const rows = [month('2025-02', { renewalRate: null, avgMinutes: null }), month('2025-03')]

  it('with a decimal comma: ";" between cells, cents and decimals with a comma, quotes doubled', () => {
    const lines = csvText(rows, label, ',').split('\n')
    expect(lines[0]).toBe(['Mese', 'Attivi', '"Nuovi; ""iscritti"""', ...reportColumns.slice(3)].join(';'))
    expect(lines[1]).toBe('2025-02;10;2;1;3;1;2;;12,34;0,00;20;2;50;0;30;')
    expect(lines[2]).toBe('2025-03;10;2;1;3;1;2;66,7;12,34;0,00;20;2;50;0;30;62,5')
    expect(lines).toHaveLength(4)
    expect(lines[3]).toBe('')
  })

  it('with a decimal point: "," between cells and a point in the numbers', () => {
    const text = csvText([month('2025-03', { soldCents: 123456 })], () => null, '.')
    expect(text).toBe(reportColumns.join(',') + '\n' + '2025-03,10,2,1,3,1,2,66.7,1234.56,0.00,20,2,50,0,30,62.5\n')
  })

  it('quotes a header holding the separator or a line break', () => {
    const text = csvText([], (c) => (c === 'month' ? 'a,b' : c === 'active' ? 'x\ny' : null), '.')
    expect(text.startsWith('"a,b","x\ny",newMembers')).toBe(true)
  })

  it('is a file with a byte-order mark, named by the month', async () => {
    const blob = csvBlob('a\n')
    expect(blob.type).toBe('text/csv;charset=utf-8')
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0x0a])
    expect(csvFileName('2025-03-31')).toBe('report-palestra-2025-03.csv')
  })
})

describe('the table\'s cells', () => {
  const f = { ...formats, locale: 'en' }
  it.each([
    ['month', month('2025-03', { provisional: true }), 'Mar 25 *'],
    ['month', month('2025-01'), 'Jan 25'],
    ['soldCents', month('2025-03'), '12,34 €'],
    ['renewalRate', month('2025-03', { renewalRate: null }), '–'],
    ['lessonFillPct', month('2025-03', { lessonFillPct: 66.66 }), '66,7 %'],
    ['avgMinutes', month('2025-03', { avgMinutes: 45 }), '45,0'],
    ['avgMinutes', month('2025-03', { avgMinutes: null }), '–'],
    ['visits', month('2025-03'), '30'],
  ] as const)('%s of %j', (col, row, text) => {
    expect(tableCell(row, col, f)).toBe(text)
  })
})

describe('the members at risk', () => {
  const r = (id: number, ...signals: AtRiskMember['signals']): AtRiskMember => ({
    memberId: id, memberName: 'Rossi Ada Maria', phone: null, athleteKey: null, subscriptionEnd: '2025-04-01', signals,
  })
  const rows = [r(1, { kind: 'inactive', days: 20 }), r(2, { kind: 'expiring', days: 0 }, { kind: 'inactive', days: 15 }), r(3, { kind: 'lessons_drop', recent: 1, previous: 5 })]
  it('filters by signal kind in the server\'s order and counts each kind', () => {
    expect(riskRows(rows, 'inactive').map((x) => x.memberId)).toEqual([1, 2])
    expect(riskRows(rows, 'all').map((x) => x.memberId)).toEqual([1, 2, 3])
    expect(riskCounts(rows)).toEqual({ all: 3, lessons_drop: 1, workouts_drop: 0, visits_drop: 0, inactive: 2, expiring: 1 })
  })
  it.each([
    [{ kind: 'expiring', days: 0 }, 'crm.report.signal.expiringToday'],
    [{ kind: 'expiring', days: 3 }, 'crm.report.signal.expiring'],
    [{ kind: 'visits_drop', recent: 1, previous: 4 }, 'crm.report.signal.visits_drop'],
  ])('the chip of %j', (s, key) => {
    expect(signalTextKey(s)).toBe(key)
  })
  it('takes the first word as the last name', () => {
    expect(splitMemberName('Rossi Ada Maria')).toEqual({ last: 'Rossi', first: 'Ada Maria' })
    expect(splitMemberName('Rossi')).toEqual({ last: 'Rossi', first: '' })
  })
})
