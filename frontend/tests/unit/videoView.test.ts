import 'fake-indexeddb/auto'
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import VideoAnalysisView from '../../src/views/athletes/VideoAnalysisView.vue'
import { getDb } from '../../src/db'
import { putSection } from '../../src/db/sections'
import { mountAt, useFreshStore } from './viewHarness'

const VBT = [
  { id: 'v1', timestamp: Date.UTC(2024, 2, 1), exercise: 'squat', loadKg: 100, avgMcv: 0.75, confidence: 0.4,
    reps: [{ mcv: 0.8, peakVel: 1.1 }], estimated1RM: { kg: 140.2, predictedPct: 71.4 }, velocityLossPct: 12.4 },
  { id: 'v2', timestamp: Date.UTC(2024, 2, 5), exercise: 'bench', loadKg: 60, avgMcv: 1.0 },
]
const FORM = [
  { id: 'f1', exercise: 'plank', endedAt: '2024-03-06T10:00:00Z', formScore: 79, durationSec: 65,
    holdSummary: { goodFormPct: 90, brokenCount: 1, maxBodyLineDev: 8, avgBodyLineDev: 3 }, reps: [{ errors: ['hips_sag'] }] },
  { id: 'f2', exercise: 'pushup', endedAt: '2024-03-01T10:00:00Z', formScore: 80, repCount: 12, reps: [{ errors: ['elbows'] }] },
]

async function open(path: string, sections: Record<string, unknown>) {
  const db = await getDb()
  for (const [name, value] of Object.entries(sections)) await putSection(db, 'ath1', name, value)
  return mountAt([
    { name: 'video', path: '/a/:vaultId/video', component: VideoAnalysisView },
    { path: '/a/:vaultId/formcheck', redirect: (to) => ({ path: `/a/${String(to.params.vaultId)}/video`, query: { tab: 'form' } }) },
  ], path, { stubs: { EChart: true }, flushes: 2 })
}

useFreshStore()

describe('video analysis page', () => {
  it('opens the VBT tab for any tab value but "form", newest analysis selected', async () => {
    const { w } = await open('/a/ath1/video?tab=other', { vbtAnalyses: VBT, formCheckSessions: FORM })
    expect(w.find('[data-vbt-detail]').text()).toContain('Detail · bench · 2024-03-05')
    expect(w.find('[data-zone]').text()).toBe('speed-strength')
    await w.findAll('[data-vbt-row]')[1].trigger('click')
    const detail = w.find('[data-vbt-detail]').text()
    expect(detail).toContain('squat')
    expect(detail).toContain('low confidence')
    expect(detail).toContain('140 kg')
    expect(w.find('[data-zone]').text()).toBe('strength-speed')
  })
  it('reaches the form-check tab through /formcheck; a hold lists no errors; the ring follows the score', async () => {
    const { w, router } = await open('/a/ath1/formcheck', { vbtAnalyses: VBT, formCheckSessions: FORM })
    expect(router.currentRoute.value.query.tab).toBe('form')
    const latest = w.find('[data-form-latest]')
    expect(latest.text()).toContain('Hold 1:05 · goodForm 90% · breaks 1')
    expect(latest.text()).toContain('Body-line dev: max 8 · avg 3')
    expect(latest.find('[data-errors]').exists()).toBe(false)
    expect(latest.find('[data-arc]').attributes('stroke')).toBe('#fbbf24')
    await w.find('[data-tab="vbt"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.query.tab).toBe('vbt')
  })
  it('shows the empty texts without sections', async () => {
    const { w } = await open('/a/ath1/video', {})
    expect(w.text()).toContain("No VBT analyses in this athlete's backup.")
    await w.find('[data-tab="form"]').trigger('click')
    await flushPromises()
    await flushPromises()
    expect(w.text()).toContain("No form-check sessions in this athlete's backup.")
  })
})
