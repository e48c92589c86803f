import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
vi.mock('../../src/charts/SeriesChart.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return {
    default: defineComponent({
      name: 'SeriesChart',
      props: { label: String, t: Array, values: Array, color: String },
      setup: (p) => () => h('div', { 'data-series': (p.values ?? []).map((v) => (v === null ? '' : String(v))).join(',') }),
    }),
  }
})
import ExerciseProgress from '../../src/views/athletes/ExerciseProgress.vue'
import { getDb, putEntries, saveSessionSetLogs, type TrainingEntry } from '../../src/db'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

const session = (id: string, startedAt: string, name: string, withSet: boolean): TrainingEntry => ({
  kind: 'strength', id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: {
    exercises: [{ name, blockName: 'A', reps: 10 }],
    events: withSet ? [{ type: 'step_started', cause: 'work', blockName: 'A', exerciseName: name, round: 1, set: 1, durationMs: 30_000 }] : [],
  },
})

async function open(logs: boolean) {
  const db = await getDb()
  await putEntries(db, 'ath1', [session('s1', '2024-03-01T08:00:00Z', 'Curl 10%', true), session('s2', '2024-03-08T08:00:00Z', 'Curl 10%', false)])
  if (logs) await saveSessionSetLogs(db, 'ath1', 's2', [{ blockName: 'A', exerciseName: 'Curl 10%', round: 1, set: 1, reps: 10, weightKg: 20, rpe: null }])
  const { w } = await mountAt([
    { name: 'exercise', path: '/a/:vaultId/strength/ex/:name', component: ExerciseProgress },
    { name: 'strength', path: '/a/:vaultId/strength', component: blankPage },
  ], { name: 'exercise', params: { vaultId: 'ath1', name: 'Curl 10%' } })
  return w
}

useFreshStore()

describe('exercise progress page', () => {
  it('opens an exercise named with "%" and shows its charts; a planned session without work sets counts only in the 1RM series', async () => {
    const w = await open(true)
    await vi.waitFor(() => expect(w.find('[data-chart="work"]').exists()).toBe(true))
    expect(w.find('[data-exercise-title]').text()).toBe('Curl 10%')
    expect(w.find('[data-chart="work"] [data-series]').attributes('data-series')).toBe('30')
    expect(w.find('[data-chart="one-rm"] [data-series]').attributes('data-series'))
      .toBe(`,${Math.round((20 * (1 + 10 / 30) + (20 * 36) / 27) / 2)}`)
  })
  it('shows the hint without typed loads', async () => {
    const w = await open(false)
    await vi.waitFor(() => expect(w.find('[data-one-rm-hint]').exists()).toBe(true))
    expect(w.find('[data-chart="one-rm"]').exists()).toBe(false)
  })
})
