import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import AthleteOverview from '../../src/views/athletes/AthleteOverview.vue'
import { getDb, putEntries, upsertAthlete, type TrainingEntry } from '../../src/db'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

useFreshStore()

const run = (id: string, day: string, distanceM: number): TrainingEntry => ({
  kind: 'cardio', id, storageKey: id, startedAt: `${day}T07:00:00.000Z`, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: { sport: 'run', mode: 'live', distanceM, elapsedSec: 2700, avgPaceSec: 337, calories: 4160 },
})

describe('athlete overview labels', () => {
  it('"By sport (distance)" labels its axis in km, dropping labels that would overlap', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    await putEntries(db, 'v1', [run('a', '2025-03-01', 12_000), run('b', '2025-03-08', 14_000), run('c', '2025-03-15', 9_000)])
    const { w } = await mountAt([
      { name: 'overview', path: '/a/:vaultId', component: AthleteOverview },
      ...['settings', 'strength', 'cardio', 'load', 'measurements', 'twin', 'session', 'video'].map((n) => ({ name: n, path: `/a/:vaultId/${n}/:kind?/:id?`, component: blankPage })),
    ], '/a/v1', { stubs: { EChart: true, MuscleTonnageChart: true }, flushes: 6 })
    await vi.waitFor(() => expect(w.find('[data-chart="sports"]').exists()).toBe(true))
    await vi.waitFor(() => expect((w.get('[data-chart="sports"]').findComponent({ name: 'EChart' }).props() as any).option).toBeTruthy())
    const axis = (w.get('[data-chart="sports"]').findComponent({ name: 'EChart' }).props() as any).option.xAxis.axisLabel
    expect([10_000, 20_000, 35_000].map((m) => axis.formatter(m))).toEqual(['10 km', '20 km', '35 km'])
    expect(axis.hideOverlap).toBe(true)
  })
})
