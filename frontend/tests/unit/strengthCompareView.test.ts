import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import StrengthCompare from '../../src/views/athletes/StrengthCompare.vue'
import { getDb, putEntries, type TrainingEntry } from '../../src/db'
import { mountAt, useFreshStore } from './viewHarness'

const step = (cause: string, exerciseName: string, set: number, durationMs: number) =>
  ({ type: 'step_started', cause, blockName: 'A', exerciseName, round: 1, set, durationMs })
const session = (id: string, startedAt: string, events: unknown[]): TrainingEntry => ({
  kind: 'strength', id, storageKey: id, startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: { workoutName: 'Full body', events },
})

async function open(query: string) {
  const db = await getDb()
  await putEntries(db, 'ath1', [
    session('s1', '2024-03-01T08:00:00Z', [step('work', 'Squat', 1, 60_000), step('rest', 'Squat', 1, 60_000)]),
    session('s2', '2024-03-08T08:00:00Z', [step('work', 'Squat', 1, 45_000), step('rest', 'Squat', 1, 30_000), step('work', 'Row', 1, 20_000)]),
  ])
  const { w } = await mountAt([{ path: '/a/:vaultId/strength/compare', component: StrengthCompare }], `/a/ath1/strength/compare${query}`)
  return w
}

useFreshStore()

describe('session comparison page', () => {
  it('shows the differences B − A with their signs and the per-exercise rows', async () => {
    const w = await open('?a=s1&b=s2')
    await vi.waitFor(() => expect(w.find('[data-delta="work"]').exists()).toBe(true))
    expect(w.find('[data-side="a"] h3').text()).toBe('A · 2024-03-01')
    expect(w.find('[data-side="a"] p').text()).toBe('1:00 work')
    expect(w.find('[data-delta="work"]').text()).toBe('+0:05')
    expect(w.find('[data-delta="work"]').classes()).toContain('good')
    expect(w.find('[data-delta="density"]').text()).toBe('1.17')
    expect(w.find('[data-delta="completion"]').text()).toBe('–')
    expect(w.findAll('[data-compare-row]').map((r) => r.findAll('td').map((c) => c.text()))).toEqual([
      ['Row', '0', '1', '+0:20'],
      ['Squat', '1', '1', '−0:15'],
    ])
  })
  it.each(['?a=s1', '?a=s1&b=missing', ''])('shows only the hint for %s', async (query) => {
    const w = await open(query)
    await flushPromises()
    expect(w.text()).toBe('Select two sessions of the same workout to compare.')
  })
})
