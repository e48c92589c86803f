// The report's trend tab mounted over a stand-in command hook on 31 March
// 2025: the two requests, the deltas against the comparison day and the CSV
// offered for download.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import TrendTab from '../../src/views/crm/report/TrendTab.vue'
import { i18n } from '../../src/i18n'
import type { MonthlyReport } from '../../src/crm/records'

const month = (m: string, patch: Partial<MonthlyReport> = {}): MonthlyReport => ({
  month: m, active: 10, newMembers: 2, renewals: 1, expired: 3, lost: 1, renewed: 2, renewalRate: 50, provisional: false,
  soldCents: 1234, refundCents: 0, lessonsBooked: 20, lessonsNoShow: 2, lessonFillPct: 66.7, workouts: 0, visits: 0,
  avgMinutes: null, ...patch,
})
type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let second: MonthlyReport[] = []

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(2025, 2, 31, 12, 0, 0))
  sent = []
  second = [month('2025-02', { active: 7 })]
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    return p.args.from === p.args.to ? second : [month('2025-01'), month('2025-02', { active: 9 }), month('2025-03', { active: 12, provisional: true })]
  }
  i18n.global.locale.value = 'en'
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const mountTab = async () => {
  const w = mount(TrendTab, { global: { plugins: [i18n], stubs: { EChart: true } } })
  await flushPromises()
  return w
}

describe('TrendTab', () => {
  it('asks for twelve months and for February up to its last day, and compares with it', async () => {
    const w = await mountTab()
    expect(sent.map((s) => s.args)).toEqual([
      { from: '2024-04', to: '2025-03', today: '2025-03-31' },
      { from: '2025-02', to: '2025-02', today: '2025-02-28' },
    ])
    expect(w.get('[data-testid="kpi-active"] [data-testid="kpi-delta"]').text()).toBe(`+5 ${i18n.global.t('crm.report.vsPrevToDate')}`)
    expect(w.get('[data-testid="kpi-lost"]').text()).toContain(i18n.global.t('crm.report.provisional'))
    expect(w.findAll('[data-testid="report-table"] tbody tr').map((r) => r.attributes('data-month'))).toEqual(['2025-03', '2025-02', '2025-01'])
  })

  it('without the month in the second answer compares with the row before', async () => {
    second = []
    const w = await mountTab()
    expect(w.get('[data-testid="kpi-active"] [data-testid="kpi-delta"]').text()).toBe(`+3 ${i18n.global.t('crm.report.vsPrev')}`)
  })

  it('a new period asks again', async () => {
    const w = await mountTab()
    await w.get('[data-testid="period-6"]').trigger('click')
    await flushPromises()
    expect(sent.slice(2).map((s) => s.args.from)).toEqual(['2024-10', '2025-02'])
  })

  it('offers the CSV of the rows as report-palestra and the month', async () => {
    const parts: BlobPart[][] = []
    const RealBlob = globalThis.Blob
    vi.stubGlobal('Blob', class extends RealBlob { constructor(p: BlobPart[], o?: BlobPropertyBag) { super(p, o); parts.push(p) } })
    ;(URL as any).createObjectURL = vi.fn(() => 'blob:x')
    ;(URL as any).revokeObjectURL = vi.fn()
    const clicked: string[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) { clicked.push(this.download) })
    const w = await mountTab()
    await w.get('[data-testid="export-csv"]').trigger('click')
    expect(clicked).toEqual(['report-palestra-2025-03.csv'])
    const text = String(parts.at(-1)!.join(''))
    expect(text.startsWith('\uFEFFMonth;Active;')).toBe(true)
    expect(text.split('\n').slice(1, -1).map((l) => l.split(';')[0])).toEqual(['2025-01', '2025-02', '2025-03'])
    vi.unstubAllGlobals()
  })
})
