import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import ExerciseLoadEditor from '../../src/components/ExerciseLoadEditor.vue'
import type { LoadRow } from '../../src/analytics/strengthPages'
import { i18n } from '../../src/i18n'

const rows: LoadRow[] = [
  { name: 'Squat', group: 'gambe', units: 2, instances: [{ block: 'A', round: 1, set: 1 }, { block: 'A', round: 1, set: 2 }],
    repsTarget: 8, weightKg: 80, reps: null },
  { name: 'Plank', group: 'core', units: 1, instances: [{ block: 'A', round: 1, set: 1 }], repsTarget: null, weightKg: 10, reps: 3 },
]

beforeEach(() => {
  vi.useFakeTimers()
  i18n.global.locale.value = 'en'
})
afterEach(() => vi.useRealTimers())

describe('load editor', () => {
  it('estimates the 1RM with the target reps when reps are empty, and "–" without a weight', async () => {
    const w = mount(ExerciseLoadEditor, { props: { rows }, global: { plugins: [i18n] } })
    const cells = w.findAll('[data-one-rm]').map((c) => c.text())
    expect(cells[0]).toBe(String(Math.round((80 * (1 + 8 / 30) + (80 * 36) / 29) / 2)))
    await w.findAll('[data-weight]')[1].setValue('')
    expect(w.findAll('[data-one-rm]')[1].text()).toBe('–')
  })
  it('saves one log per work set of weighted rows; a cleared row gives none', async () => {
    const w = mount(ExerciseLoadEditor, { props: { rows }, global: { plugins: [i18n] } })
    await w.findAll('[data-weight]')[0].setValue('')
    await w.find('[data-save-loads]').trigger('click')
    expect(w.emitted('save')![0][0]).toEqual([
      { blockName: 'A', exerciseName: 'Plank', round: 1, set: 1, reps: 3, weightKg: 10, rpe: null },
    ])
  })
  it('shows "Saved" only once the page reports the save written, for 1.5 s, and keeps the typing until then', async () => {
    const w = mount(ExerciseLoadEditor, { props: { rows, savedCount: 0 }, global: { plugins: [i18n] } })
    await w.findAll('[data-weight]')[0].setValue('95')
    await w.find('[data-save-loads]').trigger('click')
    expect(w.find('[data-saved]').exists()).toBe(false)
    expect((w.findAll('[data-weight]')[0].element as HTMLInputElement).value).toBe('95')
    await w.setProps({ savedCount: 1 })
    expect(w.find('[data-saved]').text()).toBe('Saved')
    vi.advanceTimersByTime(1499)
    await w.vm.$nextTick()
    expect(w.find('[data-saved]').exists()).toBe(true)
    vi.advanceTimersByTime(1)
    await w.vm.$nextTick()
    expect(w.find('[data-saved]').exists()).toBe(false)
  })
})
