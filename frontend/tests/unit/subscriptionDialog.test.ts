// The subscription dialog mounted over a stand-in command hook: what its
// confirmation sends, the inline error it shows and when confirm is allowed.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import SubscriptionDialog from '../../src/views/crm/members/SubscriptionDialog.vue'
import { localToday } from '../../src/crm/api'
import { addDays } from '../../src/format/format'
import { i18n } from '../../src/i18n'
import { plan, subscription } from './fixtures'

type Sent = { cmd: string; args: Record<string, unknown> }
let sent: Sent[] = []
let answer: (s: Sent) => unknown

beforeEach(() => {
  sent = []
  answer = () => subscription()
  ;(globalThis as any).__VT_INVOKE__ = async (name: string, payload: Sent) => {
    expect(name).toBe('crm')
    sent.push(payload)
    const a = answer(payload)
    if (a instanceof Error) throw a
    return a
  }
  i18n.global.locale.value = 'en'
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  vi.useRealTimers()
})

const today = localToday()
const mountDialog = (props: Record<string, unknown>) =>
  mount(SubscriptionDialog, { global: { plugins: [i18n] }, props: { memberId: 3, subscription: null, ...props } as any })

describe('SubscriptionDialog', () => {
  it('a first sale sends the member, the first plan on sale, today and the typed fee', async () => {
    const w = mountDialog({ action: 'sell', plans: [plan(1, { active: false }), plan(2), plan(3)], firstSale: true, defaultFeeCents: 2500 })
    expect((w.get('[data-testid="sub-plan"]').element as HTMLSelectElement).value).toBe('2')
    expect((w.get('[data-testid="sub-fee"]').element as HTMLInputElement).value).toBe('25,00')
    expect(w.findAll('option').map((o) => o.text())).toEqual(['Plan 2', 'Plan 3'])
    await w.get('[data-testid="sub-plan"]').setValue('3')
    await w.get('[data-testid="sub-fee"]').setValue('30,00')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([{ cmd: 'crm_subscription_sell', args: { input: { memberId: 3, planId: 3, startDate: today, enrollmentFeeCents: 3000 }, today } }])
    expect(w.emitted('done')).toHaveLength(1)
  })

  it('a later sale shows no fee and sends none', async () => {
    const w = mountDialog({ action: 'sell', plans: [plan(2)], firstSale: false, defaultFeeCents: 2500 })
    expect(w.find('[data-testid="sub-fee"]').exists()).toBe(false)
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent[0].args.input).toEqual({ memberId: 3, planId: 2, startDate: today })
  })

  it('with no plan on sale nothing is selected and confirm stays disabled', () => {
    const w = mountDialog({ action: 'sell', plans: [plan(1, { active: false })] })
    expect(w.get('[data-testid="sub-confirm"]').attributes('disabled')).toBeDefined()
    expect(w.find('[data-testid="sub-new-end"]').exists()).toBe(false)
  })

  it('a renewal of a deleted plan warns and waits for a plan, then sends the mode and the plan', async () => {
    const sub = subscription({ planId: 99, effectiveEnd: '2024-04-10' })
    const w = mountDialog({ action: 'renew', subscription: sub, plans: [plan(1)] })
    expect(w.find('[data-testid="pick-plan"]').exists()).toBe(true)
    expect(w.get('[data-testid="sub-confirm"]').attributes('disabled')).toBeDefined()
    await w.get('[data-testid="sub-plan"]').setValue('1')
    expect(w.get('[data-testid="sub-new-end"]').text()).toContain('10/05/2024')
    await w.get('[data-testid="mode-fromToday"]').setValue(true)
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([{ cmd: 'crm_subscription_renew', args: { id: 7, mode: 'fromToday', planId: 1, today } }])
  })

  it('a refused call shows its translated error inline and keeps the dialog open with its values', async () => {
    answer = () => Object.assign(new Error('x'), { code: 'crm/subscription-overlap', message: 'overlap' })
    const w = mountDialog({ action: 'suspend', subscription: subscription(), plans: [] })
    await w.get('[data-testid="sub-reason"]').setValue('trip')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([{ cmd: 'crm_subscription_suspend', args: { id: 7, fromDate: today, reason: 'trip', today } }])
    expect(w.get('[data-testid="sub-error"]').text()).toBe('It overlaps with another subscription.')
    expect(w.emitted('done')).toBeUndefined()
    expect((w.get('[data-testid="sub-reason"]').element as HTMLInputElement).value).toBe('trip')
  })

  it('a cancel with a refund that does not parse sends nothing; a blank one sends null', async () => {
    const w = mountDialog({ action: 'cancel', subscription: subscription(), plans: [] })
    await w.get('[data-testid="sub-refund"]').setValue('1,2,3')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([])
    expect(w.get('[data-testid="sub-error"]').text()).toBe(i18n.global.t('crm.errors.invalidInput'))
    await w.get('[data-testid="sub-refund"]').setValue('')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent).toEqual([{ cmd: 'crm_subscription_cancel', args: { id: 7, cancelledOn: today, reason: '', refundCents: null, today } }])
  })

  it('resume proposes the day before today and sends it', async () => {
    const sub = subscription({ status: 'suspended', suspensions: [{ id: 1, fromDate: '2020-01-01', toDate: null, reason: '' }] })
    const w = mountDialog({ action: 'resume', subscription: sub, plans: [] })
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(sent[0]).toEqual({ cmd: 'crm_subscription_resume', args: { id: 7, toDate: addDays(today, -1), today } })
  })

  it('the backdrop and close emit close', async () => {
    const w = mountDialog({ action: 'sell', plans: [plan(1)] })
    await w.get('[data-testid="sub-dialog-backdrop"]').trigger('click')
    await w.get('[data-testid="sub-close"]').trigger('click')
    expect(w.emitted('close')).toHaveLength(2)
    expect(sent).toEqual([])
  })
})
