import 'fake-indexeddb/auto'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createWebHashHistory } from 'vue-router'
import SessionView from '../../src/views/athletes/SessionView.vue'
import { getDb, loadSessionSetLogs, putEntries, type TrainingEntry } from '../../src/db'
import { useToasts } from '../../src/composables/toasts'
import { i18n } from '../../src/i18n'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

const step = (cause: string, exerciseName: string, set: number, durationMs: number) =>
  ({ type: 'step_started', cause, blockName: 'A', exerciseName, round: 1, set, durationMs })

const session = (id: string, startedAt: string, extra: Record<string, unknown> = {}): TrainingEntry => ({
  kind: 'strength', id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: {
    workoutName: 'Full body',
    exercises: [{ name: 'Squat', blockName: 'A', reps: 8, sets: 2 }],
    events: [step('work', 'Squat', 1, 30_000), step('rest', 'Squat', 1, 60_000), step('work', 'Squat', 2, 30_000)],
    ...extra,
  },
})

/** Opens the page; with `from` in a hash history whose first page is `from` (null: the session itself). */
async function open(id: string, extra: Record<string, unknown> = {}, from?: string | null) {
  const db = await getDb()
  await putEntries(db, 'ath1', [session('s1', '2024-03-01T08:00:00Z'), session('s2', '2024-03-08T08:00:00Z', extra)])
  if (from !== undefined) window.history.replaceState(null, '', `/#${from ?? `/a/ath1/s/strength/${id}`}`)
  const { w, router } = await mountAt([
    { name: 'session', path: '/a/:vaultId/s/:kind/:id', component: SessionView },
    { name: 'strength', path: '/a/:vaultId/strength', component: blankPage },
    { name: 'strength-compare', path: '/a/:vaultId/strength/compare', component: blankPage },
    { name: 'roster', path: '/', component: blankPage },
  ], `/a/ath1/s/strength/${id}`, {
    history: from === undefined ? undefined : createWebHashHistory(),
    before: from ? [from] : [],
    stubs: { EChart: true },
    flushes: 4,
  })
  return { w, db, router }
}

useFreshStore()
beforeEach(() => useToasts().toasts.splice(0))

const tile = (w: any, key: string) => w.find(`[data-tile="${key}"] b`).text()

describe('strength session page', () => {
  it('links the later session to the latest earlier one of its workout, and the first to none', async () => {
    const later = await open('s2')
    expect(later.w.find('[data-compare-link]').attributes('href')).toBe('/a/ath1/strength/compare?a=s1&b=s2')
    later.w.unmount()
    const first = await open('s1')
    expect(first.w.find('[data-compare-link]').exists()).toBe(false)
  })
  it('names the step kinds of the timeline in the interface language, in its legend and on each segment', async () => {
    i18n.global.locale.value = 'ja'
    try {
      const { w } = await open('s2')
      expect(w.findAll('[data-legend]').map((l) => l.text())).toEqual(['運動', '休憩', '準備'])
      expect(w.findAll('[data-segment]').map((s) => s.attributes('title'))).toEqual(['運動 Squat 30s', '休憩 Squat 60s', '運動 Squat 30s'])
    } finally {
      i18n.global.locale.value = 'en'
    }
  })
  it('saves typed loads: tonnage appears, the hint goes, "Saved" shows', async () => {
    const { w, db } = await open('s2')
    expect(tile(w, 'strength.sessionTonnage')).toBe('–')
    expect(w.find('[data-loads-hint]').exists()).toBe(true)
    await w.find('[data-weight]').setValue('100')
    await w.find('[data-save-loads]').trigger('click')
    // The save also rebuilds the session's summary in the same write: a few more rounds.
    await vi.waitFor(() => expect(w.find('[data-saved]').exists()).toBe(true))
    await vi.waitFor(() => expect(tile(w, 'strength.sessionTonnage')).toBe('16.00'))
    expect(w.find('[data-loads-hint]').exists()).toBe(false)
    expect((await loadSessionSetLogs(db, 'ath1', 's2')).map((l) => [l.set, l.reps, l.weightKg])).toEqual([[1, 8, 100], [2, 8, 100]])
  })
  it('typed loads replace the planned ones in the tonnage tile and the tonnage-by-muscle chart', async () => {
    const planned = { exercises: [{ name: 'Squat', blockName: 'A', reps: 8, sets: 2, load: '72.5' }] }
    const { w } = await open('s2', planned)
    const chart = () => w.findComponent({ name: 'MuscleTonnageChart' })
    const s2Legs = () => chart().props('points').find((p: any) => p.entryId === 's2')?.totals.gambe
    expect(tile(w, 'strength.sessionTonnage')).toBe('11.60')
    expect(s2Legs()).toBe(72.5 * 8 * 2)
    expect((w.find('[data-weight]').element as HTMLInputElement).value).toBe('72.5')
    await w.find('[data-weight]').setValue('100')
    await w.find('[data-reps]').setValue('5')
    expect(w.find('[data-one-rm]').text()).toBe('115')
    await w.find('[data-save-loads]').trigger('click')
    await vi.waitFor(() => expect(tile(w, 'strength.sessionTonnage')).toBe('10.00'))
    expect(s2Legs()).toBe(100 * 5 * 2)
  })
  it('a failing write shows an error toast, no "Saved", and keeps the typed values', async () => {
    const { w, db } = await open('s2')
    ;(db as any).transaction = () => { throw new Error('disk full') }
    await w.find('[data-weight]').setValue('70')
    await w.find('[data-save-loads]').trigger('click')
    for (let i = 0; i < 4; i++) await flushPromises()
    expect(w.find('[data-saved]').exists()).toBe(false)
    expect((w.find('[data-weight]').element as HTMLInputElement).value).toBe('70')
    expect(useToasts().toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', 'The loads could not be saved; your entries are kept.'],
    ])
  })
})

describe('strength session page: heart rate and the way back', () => {
  const samples = [{ t: 0, hr: 96 }, { t: 30, hr: null }, { t: 60, hr: 131 }, { t: 90, hr: 142 }]
  it.each([
    ['no samples', {}, null],
    ['samples without a rate', { samples: [{ t: 0 }, { t: 5, hr: null }], hrSource: 'estimated' }, null],
    ['estimated', { samples, hrSource: 'estimated' }, 'HR estimated'],
    ['measured', { samples, hrSource: 'watch' }, 'HR measured'],
  ] as const)('%s', async (_, extra, badge) => {
    const { w } = await open('s2', extra)
    const card = w.find('[data-hr-card]')
    expect(card.find('h3').text()).toBe('Heart rate')
    expect(card.find('[data-hr-badge]').exists() ? card.find('[data-hr-badge]').text() : null).toBe(badge)
    expect(card.find('[data-hr-none]').exists()).toBe(badge === null)
    if (badge === null) expect(card.find('[data-hr-none]').text()).toBe('No heart-rate data')
    else {
      const option = (card.findComponent({ name: 'EChart' }).props() as any).option
      expect(option.series[0].data).toEqual([[0, 96], [60, 131], [90, 142]])
      expect([option.xAxis.min, option.xAxis.max, option.yAxis.scale]).toEqual([0, 90, true])
      expect(option.tooltip.valueFormatter(131.6)).toBe('132 bpm')
    }
  })
  it('goes back in the history when there is a page before, else to the strength overview', async () => {
    const direct = await open('s2', {}, null)
    expect(direct.w.find('[data-back-link]').text()).toBe('← 2024-03-08')
    expect(direct.w.find('[data-back-link]').attributes('href')).toBe('#/a/ath1/strength')
    await direct.w.find('[data-back-link]').trigger('click')
    await flushPromises()
    expect(direct.router.currentRoute.value.name).toBe('strength')
    direct.w.unmount()
    const walked = await open('s2', {}, '/')
    await walked.w.find('[data-back-link]').trigger('click')
    await vi.waitFor(() => expect(walked.router.currentRoute.value.name).toBe('roster'))
  })
})
