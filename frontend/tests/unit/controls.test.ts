import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import LlmSettingsCard from '../../src/think/LlmSettingsCard.vue'
import ExerciseLoadEditor from '../../src/components/ExerciseLoadEditor.vue'
import RosterView from '../../src/views/athletes/RosterView.vue'
import { getDb, upsertAthlete } from '../../src/db'
import { i18n } from '../../src/i18n'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

useFreshStore()

describe('controls drawn with the program\'s own components', () => {
  it('the language-model "Enable" is a switch that turns the fields on and off', async () => {
    const w = mount(LlmSettingsCard, { global: { plugins: [i18n] } })
    await flushPromises()
    const sw = w.get('[data-testid="llm-enabled"]')
    expect(sw.attributes('role')).toBe('switch')
    expect(sw.element.closest('.toggle')?.textContent?.trim()).toBe('Enable')
    expect(sw.attributes('aria-checked')).toBe('false')
    expect(w.get('fieldset').attributes('disabled')).toBeDefined()
    await sw.setValue(true)
    expect(sw.attributes('aria-checked')).toBe('true')
    expect(w.get('fieldset').attributes('disabled')).toBeUndefined()
    w.unmount()
  })

  it('the load editor uses the program\'s fields and button', () => {
    const rows = [{ name: 'Squat', group: 'gambe', units: 2, instances: [], repsTarget: 8, weightKg: null, reps: null }]
    const w = mount(ExerciseLoadEditor, { props: { rows }, global: { plugins: [i18n] } })
    for (const sel of ['[data-weight]', '[data-reps]']) expect(w.get(sel).classes()).toContain('field')
    expect(w.get('[data-save-loads]').classes()).toEqual(expect.arrayContaining(['btn', 'btn-primary']))
  })

  it('the roster\'s search field is the program\'s field', async () => {
    await upsertAthlete(await getDb(), 'v1', { displayName: 'Ada' })
    const { w } = await mountAt([
      { name: 'roster', path: '/', component: RosterView },
      ...['overview', 'import'].map((n) => ({ name: n, path: `/${n}/:vaultId?`, component: blankPage })),
    ], '/', { flushes: 4 })
    await vi.waitFor(() => expect(w.find('[data-roster-search]').exists()).toBe(true))
    expect(w.get('[data-roster-search]').classes()).toContain('field')
  })
})
