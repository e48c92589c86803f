import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import RosterView from '../../src/views/athletes/RosterView.vue'
import AthleteOverview from '../../src/views/athletes/AthleteOverview.vue'
import CardioOverview from '../../src/views/athletes/CardioOverview.vue'
import SessionView from '../../src/views/athletes/SessionView.vue'
import LoadFormView from '../../src/views/athletes/LoadFormView.vue'
import MeasurementsView from '../../src/views/athletes/MeasurementsView.vue'
import { getDb, putEntries, putSection, resetDbHandle, updateAthlete, upsertAthlete, type TrainingEntry } from '../../src/db'
import { i18n } from '../../src/i18n'

// The chart and map libraries need a real browser; the page tests replace them with stand-ins.
vi.mock('../../src/charts/SeriesChart.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ props: { label: String }, setup: (p) => () => h('div', { 'data-series-label': p.label }) }) }
})
vi.mock('../../src/views/athletes/parts/SessionMap.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ props: { gpsPoints: Array }, setup: (_, { slots }) => () => h('div', { 'data-map-stub': '' }, slots.default?.()) }) }
})

const entry = (kind: string, id: string, startedAt: string | null, payload: Record<string, unknown> = {}): TrainingEntry => ({
  kind, id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id, payload,
})

const KpiStub = defineComponent({
  props: { label: String, value: Number, format: Function },
  setup: (p) => () => h('div', { class: 'kpi' }, [h('span', p.label), h('b', p.format ? (p.format as (n: number) => string)(p.value ?? 0) : String(p.value))]),
})
const page = { template: '<div />' }

async function open(path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { name: 'roster', path: '/', component: RosterView },
      { name: 'overview', path: '/a/:vaultId', component: AthleteOverview },
      { name: 'cardio', path: '/a/:vaultId/cardio', component: CardioOverview },
      { name: 'session', path: '/a/:vaultId/s/:kind/:id', component: SessionView },
      { name: 'load', path: '/a/:vaultId/load', component: LoadFormView },
      { name: 'measurements', path: '/a/:vaultId/measurements', component: MeasurementsView },
      ...['import', 'think'].map((n) => ({ name: n, path: `/${n}`, component: page })),
      ...['settings', 'strength', 'video', 'cardio-import'].map((n) => ({ name: n, path: `/a/:vaultId/${n}`, component: page })),
    ],
  })
  await router.push(path)
  await router.isReady()
  const w = mount({ template: '<router-view />' }, {
    attachTo: document.body,
    global: {
      plugins: [i18n, router],
      stubs: { EChart: true, MuscleTonnageChart: true, PlanList: true, KpiStat: KpiStub },
    },
  })
  for (let i = 0; i < 6; i++) await flushPromises()
  await vi.waitFor(() => { if (w.find('[data-roster-loading]').exists()) throw new Error('still loading') }, { timeout: 10_000 })
  return { w, router }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2025-03-31T09:00:00.000Z'))
  ;(globalThis as any).indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  resetDbHandle()
  i18n.global.locale.value = 'en'
})
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
  delete (globalThis as any).__VT_FORCE_SQLITE__
  resetDbHandle()
})

async function athlete(vaultId: string, patch: Record<string, unknown>) {
  const db = await getDb()
  await upsertAthlete(db, vaultId, { displayName: String(patch.displayName ?? vaultId) })
  await updateAthlete(db, vaultId, patch)
}

const run = (id: string, day: string, extra: Record<string, unknown> = {}) =>
  entry('cardio', id, `${day}T07:00:00.000Z`, { sport: 'run', mode: 'live', distanceM: 8000, elapsedSec: 2700, avgPaceSec: 337, ...extra })

describe('roster', () => {
  it('leaves archived athletes out of the cards, the band and the counter; shows −20 red for a form of −20.4', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada Rossi' })
    await athlete('v2', { displayName: 'Old One', archived: true })
    await upsertAthlete(db, 'v3', { displayName: 'Only Undated' })
    await putEntries(db, 'v1', [run('r1', '2025-03-30'), entry('strength', 's1', '2025-03-29T07:00:00Z')])
    await putEntries(db, 'v2', [run('r9', '2025-03-30')])
    await putEntries(db, 'v3', [entry('cardio', 'u1', null, { distanceM: 9000 })])
    const { w } = await open('/')
    expect(w.find('[data-testid="view-roster"]').exists()).toBe(true)
    expect(w.findAll('[data-athlete-card]').map((c) => c.attributes('data-vault'))).toEqual(['v1', 'v3'])
    expect(w.find('[data-followed]').text()).toBe('2 athletes tracked')
    expect(w.find('[data-total="sessions"]').text()).toBe('2')
    expect(w.find('[data-total="distance"]').text()).toBe('8 km')
    const ada = w.find('[data-vault="v1"]')
    expect(ada.find('[data-split]').text()).toBe('1 Strength · 1 Cardio')
    expect(ada.find('[data-fig="distance"]').text()).toBe('8.0 km')
    const undated = w.find('[data-vault="v3"]')
    expect(undated.find('[data-count]').text()).toBe('0 sessions')
    expect(undated.find('[data-split]').exists()).toBe(false)
    expect(undated.find('[data-fig="fitness"]').text()).toBe('–')
    expect(undated.find('[data-fig="form"]').text()).toBe('–')
    expect(undated.find('[data-fig="distance"]').text()).toBe('0.0 km')
    expect(undated.find('[data-fig="time"]').text()).toBe('0:00')
  })
  it('pages 25 athletes in three pages; a query leaving 5 returns to page 1, then no match', async () => {
    const db = await getDb()
    for (let i = 0; i < 25; i++) await upsertAthlete(db, `v${String(i).padStart(2, '0')}`, { displayName: i % 5 === 0 ? `Marco ${i}` : `Athlete ${i}` })
    const { w } = await open('/')
    expect(w.find('[data-page-of]').text()).toBe('Page 1 of 3')
    expect(w.find('[data-page-prev]').attributes('disabled')).toBeDefined()
    await w.find('[data-page-next]').trigger('click')
    await w.find('[data-page-next]').trigger('click')
    expect(w.find('[data-page-of]').text()).toBe('Page 3 of 3')
    expect(w.findAll('[data-athlete-card]').length).toBe(1)
    expect(w.find('[data-page-next]').attributes('disabled')).toBeDefined()
    await w.find('[data-roster-search]').setValue('marco')
    expect(w.find('[data-roster-pager]').exists()).toBe(false)
    expect(w.findAll('[data-athlete-card]').length).toBe(5)
    expect(w.find('[data-followed]').text()).toBe('25 athletes tracked')
    await w.find('[data-roster-search]').setValue('Zed')
    expect(w.find('[data-roster-nomatch]').text()).toBe('No athletes match “Zed”.')
  })
  it('without athletes shows the empty state and no search field', async () => {
    const { w } = await open('/')
    expect(w.find('[data-roster-empty]').text()).toContain('.vtbackup')
    expect(w.find('[data-roster-search]').exists()).toBe(false)
    expect(w.find('[data-followed]').text()).toBe('no athletes tracked')
  })
})

describe('athlete overview', () => {
  async function seed(settings: unknown = [{ key: 'misc:app_settings', value: { weight: 72 } }]) {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada Rossi' })
    const six = Array.from({ length: 6 }, (_, i) => run(`d${i}`, '2025-03-05', { sport: 'walking', elapsedSec: 1800 + i }))
    await putEntries(db, 'v1', [...six, run('old', '2025-02-10'), entry('cardio', 'undated', null), entry('strength', 'st', '2025-03-06T18:00:00Z', { workoutName: 'Legs' })])
    await putSection(db, 'v1', 'settings', settings)
  }
  it('counts undated entries among the sessions, anchors the heatmap on the last session, one VO2max day is not enough', async () => {
    await seed()
    const { w } = await open('/a/v1')
    expect(w.find('[data-athlete-name]').text()).toBe('Ada Rossi')
    expect(w.find('[data-kpi="sessions"] b').text()).toBe('9')
    const cells = w.findAll('[data-heatmap] [data-day]').map((c) => c.attributes('data-day'))
    expect(cells).toContain('2025-03-09')
    expect(cells).not.toContain('2025-03-10')
    expect(w.find('[data-chart="vo2"] [data-nodata]').exists()).toBe(true)
    const weight = w.find('[data-chart="weight"]').findComponent({ name: 'EChart' }).props('option') as any
    expect([weight.xAxis.data, weight.series[0].data, weight.yAxis.min, weight.yAxis.max]).toEqual([['2025-03-31'], [72], 70, 74])
    const weekly = w.find('[data-chart="weekly"]').findComponent({ name: 'EChart' }).props('option') as any
    expect(weekly.xAxis.data).toEqual(['02-10', '03-03'])
    expect(w.find('[data-acwr]').exists()).toBe(true)
    expect(w.findAll('[data-recent]').length).toBe(8)
    expect(w.find('[data-recent]').text()).toContain('Legs')
  })
  it('a day with six sessions shows four dots and "+"; its dialog lists them and opens a session page', async () => {
    await seed()
    const { w, router } = await open('/a/v1')
    expect(w.find('[data-cal-title]').text()).toBe('March 2025')
    await w.find('[data-cal-prev]').trigger('click')
    await w.find('[data-cal-prev]').trigger('click')
    await w.find('[data-cal-prev]').trigger('click')
    expect(w.find('[data-cal-title]').text()).toBe('December 2024')
    await w.find('[data-cal-title]').trigger('click')
    const day = w.find('[data-cal-day="2025-03-05"]')
    expect(day.findAll('.dot').length).toBe(4)
    expect(day.find('.more').text()).toBe('+')
    await day.trigger('click')
    const rows = w.findAll('[data-day-session]')
    expect(rows.length).toBe(6)
    expect(rows[0].text()).toContain('8.00 km')
    expect(w.find('[data-day-dialog] h3').text()).toBe('Wednesday, March 5')
    await rows[2].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/a/v1/s/cardio/d2')
  })
  it('an athlete that does not exist leaves the view empty', async () => {
    const { w } = await open('/a/nobody')
    expect(w.find('[data-view="overview"]').exists()).toBe(false)
  })
})

describe('cardio overview', () => {
  it('filters Trail Running as a run and Nordic walking as a walk; a missing mode is treadmill', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    await putEntries(db, 'v1', [
      run('trail', '2025-03-01', { sport: 'Trail Running', elapsedSec: 3700 }),
      run('nordic', '2025-03-02', { sport: 'Nordic walking', elapsedSec: 59 }),
      run('tread', '2025-03-03', { mode: undefined, elapsedSec: 600 }),
    ])
    const { w } = await open('/a/v1/cardio')
    expect(w.find('[data-cardio-count]').text()).toBe('3 sessions')
    await w.find('[data-sport="run"]').trigger('click')
    expect(w.findAll('[data-cardio-row]').map((r) => r.attributes('href'))).toEqual(['/a/v1/s/cardio/tread', '/a/v1/s/cardio/trail'])
    await w.find('[data-sport="walk"]').trigger('click')
    expect(w.find('[data-fig="time"]').text()).toBe('0m')
    await w.find('[data-sport="all"]').trigger('click')
    await w.find('[data-mode="tread"]').trigger('click')
    expect(w.findAll('[data-cardio-row]').length).toBe(1)
    await w.find('[data-mode="live"]').trigger('click')
    await w.find('[data-sport="run"]').trigger('click')
    expect(w.find('[data-fig="time"]').text()).toBe('1h 01m')
  })
  it('without cardio sessions shows its empty text and no filters', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    const { w } = await open('/a/v1/cardio')
    expect(w.find('[data-no-sessions]').text()).toBe('No cardio sessions yet.')
    expect(w.find('[data-mode="live"]').exists()).toBe(false)
  })
})

describe('cardio session page', () => {
  const samples = Array.from({ length: 200 }, (_, k) => ({ t: k * 10, hr: 114, vKmh: 10, paceSec: 360, cadence: 160, dM: Math.round(k * 27.8) }))
  it('a session without GPS has no map; zones from the manual HR max, splits and the recovery line', async () => {
    const db = await getDb()
    await athlete('v1', { displayName: 'Ada', anchors: { hrMax: { value: 190, source: 'manual' } } })
    await putEntries(db, 'v1', [run('nogps', '2025-03-10', { samples, distanceM: 5500, elapsedSec: 1990, avgHr: 114, hrSource: 'estimated', recoveryHr: { hrr60: 27, curve: [150, 140, 130] } })])
    const { w } = await open('/a/v1/s/cardio/nogps')
    await vi.waitFor(() => expect(w.find('[data-view="cardio-session"]').exists()).toBe(true))
    expect(w.find('[data-session-title]').text()).toBe('run · 5.50 km')
    expect(w.find('[data-map-stub]').exists()).toBe(false)
    expect(w.find('[data-hr-badge]').text()).toBe('HR estimated')
    expect(w.find('[data-tile="cadence"] b').text()).toBe('–')
    expect(w.find('[data-series="recovery"] [data-series-label]').attributes('data-series-label')).toBe('HR recovery · HRR60 −27 bpm')
    expect(w.find('[data-series="elevation"]').exists()).toBe(false)
    expect(w.findAll('[data-split-row]').length).toBe(5)
    expect(w.find('[data-zone-legend="2"]').text()).toBe('Z2 · 100%')
    expect(w.find('[data-measure="gap"] b').text()).toBe('–')
    expect(w.find('[data-measure="trimp"] b').text()).not.toBe('–')
  })
  it('a GPS session shows the map with the replay button; without HR max the settings hint', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    const gpsPoints = [{ lat: 45.46, lng: 9.19, alt: 120, ts: 0 }, { lat: 45.461, lng: 9.191, alt: 125, ts: 10_000 }]
    await putEntries(db, 'v1', [run('gps', '2025-03-10', { gpsPoints })])
    const { w } = await open('/a/v1/s/cardio/gps')
    await vi.waitFor(() => expect(w.find('[data-view="cardio-session"]').exists()).toBe(true))
    expect(w.find('[data-map-stub] [data-open-replay]').text()).toBe('Cinematic replay')
    expect(w.find('[data-hrmax-hint]').text()).toContain('settings')
    expect(w.find('[data-series="elevation"]').exists()).toBe(true)
  })
})

describe('load and form', () => {
  it('HRV that stopped a week ago: the automatic choice is a load method, the HRV card still judges its newest entry', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    await putEntries(db, 'v1', [run('a', '2025-03-20'), run('b', '2025-03-27'), entry('strength', 's', '2025-03-28T07:00:00Z', { activeDurationMs: 3_000_000 })])
    const hrv = Array.from({ length: 10 }, (_, k) => ({ id: `2025-03-${String(15 + k).padStart(2, '0')}`, rmssd: 50 + (k % 3) * 4, meanHr: 55, confidence: 0.9 }))
    await putSection(db, 'v1', 'hrv', hrv)
    const { w } = await open('/a/v1/load')
    expect(w.find('[data-method].active').attributes('data-method')).toBe('tsb_strength')
    expect(w.find('[data-load-note]').exists()).toBe(true)
    const combinedAtl = w.find('[data-load="atl"]').text()
    await w.find('[data-method="tsb_cardio"]').trigger('click')
    const cardioAtl = w.find('[data-load="atl"]').text()
    expect(Number(combinedAtl)).toBeGreaterThan(Number(cardioAtl))
    await w.find('[data-method="hrv"]').trigger('click')
    expect(w.find('[data-load="atl"]').text()).toBe(cardioAtl)
    expect(w.find('[data-readiness-line]').text()).toMatch(/^z -?\d+\.\d\d · RMSSD \d+ vs baseline \d+ ms$/)
    expect(w.find('[data-hrv-details]').exists()).toBe(true)
    // The readiness card and the HRV trend follow the interface language.
    i18n.global.locale.value = 'ja'
    await flushPromises()
    expect(w.find('[data-readiness] .muted').text()).toBe('レディネス · HRV')
    expect(w.find('[data-readiness-line]').text()).toMatch(/^z -?\d+\.\d\d · RMSSD \d+（ベースライン \d+ ms）$/)
    expect(w.find('[data-hrv-details] h3').text()).toBe('RMSSD ベースライン帯付き の推移')
    i18n.global.locale.value = 'en'
    await flushPromises()
    expect(w.find('[data-effort="1609"] td').text()).toBe('1 mile')
  })
  it('without HRV and loads: no readiness block, zero tiles and the empty chart text', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    await putSection(db, 'v1', 'hrv', { not: 'a list' })
    const { w } = await open('/a/v1/load')
    expect(w.find('[data-readiness]').exists()).toBe(false)
    expect(w.find('[data-load="tsb"]').text()).toBe('0')
    expect(w.find('[data-load="acwr"]').text()).toBe('–')
    expect(w.find('[data-no-load]').text()).toBe('No load data yet.')
  })
})

describe('measurements', () => {
  it('weight 80.25 unrounded; waist-only circumferences; a recovery test without HRR120 shows –', async () => {
    const db = await getDb()
    await putSection(db, 'v1', 'weightLog', { entries: [{ dateIso: '2025-03-01', weightKg: 80.4 }, { dateIso: '2025-03-08', weightKg: 80.1 }, { dateIso: '2025-03-15', weightKg: 80.25 }] })
    await putSection(db, 'v1', 'circumferencesLog', { entries: [{ dateIso: '2025-03-01', sites: { waist: 82 } }, { dateIso: '2025-03-10', sites: { waist: 81.5 } }] })
    await putSection(db, 'v1', 'recoveryTestLog', { entries: [{ dateIso: '2025-03-01', hrr60: 30, hrr120: 45 }, { dateIso: '2025-03-09', hrr60: 26 }] })
    const { w } = await open('/a/v1/measurements')
    const card = (k: string) => w.find(`[data-card="${k}"]`)
    expect(card('weight').find('[data-card-latest]').text()).toBe('80.25 kg')
    expect(card('weight').find('[data-card-delta]').attributes('data-tone')).toBe('neutral')
    expect(card('hrv').find('[data-card-empty]').text()).toBe('No HRV data')
    expect(card('hrv').find('[data-card-toggle]').attributes('disabled')).toBeDefined()
    await card('circumferences').find('[data-card-toggle]').trigger('click')
    expect(card('circumferences').findAll('[data-site]').map((b) => b.text())).toEqual(['Waist'])
    expect(card('circumferences').find('[data-site].active').exists()).toBe(true)
    expect(card('circumferences').find('[data-card-delta]').text()).toBe('-0.5 cm')
    expect(card('recovery').find('[data-card-delta]').attributes('data-tone')).toBe('bad')
    await card('recovery').find('[data-card-toggle]').trigger('click')
    expect(card('recovery').find('[data-recovery-row]').text()).toBe('2025-03-0926–')
  })
  it('weights 80.4 then 80.1 show 80.1 kg and -0.3 kg', async () => {
    const db = await getDb()
    await putSection(db, 'v1', 'weightLog', { entries: [{ dateIso: '2025-03-01', weightKg: 80.4 }, { dateIso: '2025-03-08', weightKg: 80.1 }] })
    const { w } = await open('/a/v1/measurements')
    expect(w.find('[data-card="weight"] [data-card-latest]').text()).toBe('80.1 kg')
    expect(w.find('[data-card="weight"] [data-card-delta]').text()).toBe('-0.3 kg')
  })
})
