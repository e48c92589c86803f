import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
vi.mock('../../src/charts/Sparkline.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ name: 'Sparkline', props: { values: Array }, setup: () => () => h('i') }) }
})
import StrengthOverview from '../../src/views/athletes/StrengthOverview.vue'
import MuscleTonnageChart from '../../src/charts/MuscleTonnageChart.vue'
import { getDb, putEntries, saveSessionSetLogs, type TrainingEntry } from '../../src/db'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

const session = (id: string, startedAt: string): TrainingEntry => ({
  kind: 'strength', id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: {
    workoutName: 'Legs',
    exercises: [{ name: 'Squat', blockName: 'A', reps: 8, sets: 2 }],
    events: [{ type: 'step_started', cause: 'work', blockName: 'A', exerciseName: 'Squat', round: 1, set: 1, durationMs: 120_000 }],
  },
})

useFreshStore()

const routes = [
  { name: 'strength', path: '/a/:vaultId/strength', component: StrengthOverview },
  { name: 'overview', path: '/a/:vaultId', component: blankPage },
  { name: 'session', path: '/a/:vaultId/s/:kind/:id', component: blankPage },
  { name: 'exercise', path: '/a/:vaultId/strength/ex/:name', component: blankPage },
]
const open = (vaultId: string) => mountAt(routes, `/a/${vaultId}/strength`, { stubs: { EChart: true, PlanList: true } })

describe('strength overview', () => {
  it('hand-entered loads feed the tonnage-by-muscle chart and the loads card alike', async () => {
    const db = await getDb()
    await putEntries(db, 'ath1', [session('s1', '2023-01-10T08:00:00Z'), session('s2', '2023-01-10T18:00:00Z')])
    await saveSessionSetLogs(db, 'ath1', 's1', [{ blockName: 'A', exerciseName: 'Squat', round: 1, set: 1, reps: 8, weightKg: 100, rpe: null }])
    const { w } = await open('ath1')
    await vi.waitFor(() => expect(w.find('[data-stat="sessions"] b').text()).toBe('2'))
    expect(w.find('[data-stat="weekly"] b').text()).toBe('4')
    expect(w.find('[data-loads="tonnage"]').text()).toBe('8.00')
    expect(w.find('[data-loads="best"]').text()).toBe('125 kg')
    expect(w.find('[data-volume-note]').exists()).toBe(false)
    const chart = w.findComponent(MuscleTonnageChart)
    expect(chart.props('points').map((p: any) => p.day)).toEqual(['2023-01-10'])
    expect(w.findAll('[data-recent]')).toHaveLength(2)
    expect(w.find('[data-exercise-row] a').attributes('href')).toBe('/a/ath1/strength/ex/Squat')
  })

  it('without typed or planned loads the loads card shows "–" and the volume note', async () => {
    const db = await getDb()
    await putEntries(db, 'ath2', [session('s1', '2023-01-10T08:00:00Z')])
    const { w } = await open('ath2')
    await vi.waitFor(() => expect(w.find('[data-stat="sessions"] b').text()).toBe('1'))
    expect(w.find('[data-loads="tonnage"]').text()).toBe('–')
    expect(w.find('[data-loads="best"]').text()).toBe('–')
    expect(w.find('[data-volume-note]').exists()).toBe(true)
  })

  it('pages the exercises fifteen at a time and shows a valid page after the athlete changes', async () => {
    const many = (id: string, count: number): TrainingEntry => ({
      ...session(id, '2023-02-01T08:00:00Z'),
      payload: {
        workoutName: 'Everything',
        events: Array.from({ length: count }, (_, i) => ({
          type: 'step_started', cause: 'work', blockName: 'A', exerciseName: `Esercizio ${String(i + 1).padStart(2, '0')}`,
          round: 1, set: 1, durationMs: 30_000,
        })),
      },
    })
    const db = await getDb()
    await putEntries(db, 'big', [many('b1', 32)])
    await putEntries(db, 'small', [many('m1', 17)])
    const { w, router } = await open('big')
    const names = () => w.findAll('[data-exercise-row] td:first-child').map((c) => c.text())
    const pager = () => w.find('.pager span').text()
    const [prev, next] = [() => w.findAll('.pager button')[0], () => w.findAll('.pager button')[1]]
    await vi.waitFor(() => expect(pager()).toBe('1 / 3'))
    expect(names()).toHaveLength(15)
    expect(prev().attributes('disabled')).toBeDefined()
    await next().trigger('click')
    await next().trigger('click')
    expect(pager()).toBe('3 / 3')
    expect(names()).toEqual(['Esercizio 31', 'Esercizio 32'])
    expect(next().attributes('disabled')).toBeDefined()

    await router.push('/a/small/strength')
    await vi.waitFor(() => expect(pager()).toBe('1 / 2'))
    expect(names()[0]).toBe('Esercizio 01')
    await next().trigger('click')
    expect(names()).toEqual(['Esercizio 16', 'Esercizio 17'])
  })
})
