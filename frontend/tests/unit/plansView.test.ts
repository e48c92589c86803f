// The plans page mounted over a stand-in command hook: no plans, a stopped
// save, a plan turned from an entry pass into a plan by time, the fee.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import PlansView from '../../src/views/crm/PlansView.vue'
import { useToasts } from '../../src/composables/toasts'
import { i18n } from '../../src/i18n'
import { plan } from './fixtures'

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let plans = [plan(1, { name: 'Dieci', rules: { entries: 10 } }), plan(2, { name: 'Vecchio', active: false })]
const settings = { enrollmentFeeCents: 2000, checkinPinEnabled: true, checkinTabletEnabled: false, checkinAttendanceEnabled: false, checkinPort: 8787 }

beforeEach(() => {
  sent = []
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    if (p.cmd === 'crm_plan_list') return plans
    if (p.cmd === 'crm_settings_get') return settings
    if (p.cmd === 'crm_settings_set') return { ...settings, ...p.args.settings }
    return plans[0]
  }
  i18n.global.locale.value = 'en'
  useToasts().toasts.splice(0)
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
})

const mountPage = async () => {
  const w = mount(PlansView, { global: { plugins: [i18n] } })
  await flushPromises()
  return w
}

describe('PlansView', () => {
  it('with no plans shows the hint and the fee row', async () => {
    const kept = plans
    plans = []
    const w = await mountPage()
    expect(w.find('[data-testid="plans-empty"]').exists()).toBe(true)
    expect((w.get('[data-testid="fee-input"]').element as HTMLInputElement).value).toBe('20,00')
    plans = kept
  })

  it('lists plans off sale struck through, entry passes with their entries', async () => {
    const w = await mountPage()
    const rows = w.findAll('[data-testid="plan-row"]')
    expect(rows.map((r) => r.classes('off'))).toEqual([false, true])
    expect(rows[0].get('[data-testid="plan-entries"]').text()).toContain('10')
  })

  it.each([0, 1000, 2.5])('entries of %s stop the save before any call', async (n) => {
    const w = await mountPage()
    await w.findAll('[data-testid="plan-row"]')[0].trigger('click')
    await w.get('[data-testid="pf-entries"]').setValue(String(n))
    sent = []
    await w.get('[data-testid="plan-form"]').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([])
    // The program's own message names the field and its range.
    expect(useToasts().toasts.map((t) => t.message))
      .toEqual([i18n.global.t('crm.form.outOfRange', { field: i18n.global.t('crm.plans.entries'), min: 1, max: 999 })])
  })

  it('an entry pass switched to a plan by time sends entries null', async () => {
    const w = await mountPage()
    await w.findAll('[data-testid="plan-row"]')[0].trigger('click')
    await w.get('[data-testid="pf-kind-duration"]').trigger('click')
    await w.get('[data-testid="plan-form"]').trigger('submit')
    await flushPromises()
    expect(sent.find((s) => s.cmd === 'crm_plan_update')!.args).toEqual({
      id: 1, input: { name: 'Dieci', priceCents: 5000, durationN: 1, durationUnit: 'month', active: true, entries: null },
    })
    expect(w.find('[data-testid="plan-form"]').exists()).toBe(false)
  })

  it('the fee is saved within the current settings', async () => {
    const w = await mountPage()
    await w.get('[data-testid="fee-input"]').setValue('35,50')
    await w.get('[data-testid="fee-row"]').trigger('submit')
    await flushPromises()
    expect(sent.find((s) => s.cmd === 'crm_settings_set')!.args.settings).toEqual({ ...settings, enrollmentFeeCents: 3550 })
  })
})
