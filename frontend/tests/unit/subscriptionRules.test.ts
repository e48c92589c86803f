// The subscription card's actions, the dialog's start values, the new end it
// shows and the request a confirmation makes; the plan form's input.
import { afterEach, describe, expect, it } from 'vitest'
import {
  canConfirm, cardActions, dialogRequest, dialogStart, initialPlan, newEnd, newPlanForm, planFormInput, planToForm,
  type DialogContext, type DialogState, type SubscriptionAction,
} from '../../src/views/crm/members/subscriptionRules'
import { regionalFormats } from '../../src/format/regional'
import { plan, subscription } from './fixtures'

const open = { id: 1, fromDate: '2024-03-20', toDate: null, reason: '' }
const closed = { id: 2, fromDate: '2024-03-14', toDate: '2024-03-16', reason: 'flu' }

afterEach(() => { regionalFormats.decimalSeparator = ',' })

describe('the card\'s actions', () => {
  it.each([
    ['active, alone', {}, ['renew', 'suspend', 'cancel']],
    ['cancelled', { status: 'cancelled' }, []],
    ['an open suspension', { status: 'suspended', suspensions: [closed, open] }, ['resume', 'cancel']],
    ['a closed suspension', { suspensions: [closed] }, ['renew', 'suspend', 'cancel']],
    ['followed by a later one', { followedBy: 9 }, ['renew', 'cancel']],
    ['renewed', { renewedBy: 9 }, []],
    ['renewed with an open suspension', { renewedBy: 9, suspensions: [open] }, ['resume']],
    ['expired', { status: 'expired' }, ['renew', 'cancel']],
    ['future', { status: 'future' }, ['renew', 'cancel']],
  ])('%s offers %j', (_, patch, actions) => {
    expect(cardActions(subscription(patch))).toEqual(actions)
  })
})

const ctx = (action: SubscriptionAction, patch: Partial<DialogContext> = {}): DialogContext & { memberId: number } => ({
  action, subscription: action === 'sell' ? null : subscription(), plans: [plan(1), plan(2)], firstSale: false,
  defaultFeeCents: 0, today: '2024-03-25', memberId: 3, ...patch,
})

describe('the dialog\'s plan', () => {
  it.each([
    ['sell: the first on sale', ctx('sell', { plans: [plan(4, { active: false }), plan(5), plan(6)] }), 5, false],
    ['sell with nothing on sale', ctx('sell', { plans: [plan(4, { active: false })] }), null, false],
    ['sell with no plans', ctx('sell', { plans: [] }), null, false],
    ['renew: its own plan', ctx('renew', { subscription: subscription({ planId: 2 }) }), 2, false],
    ['renew: its plan off sale', ctx('renew', { plans: [plan(1, { active: false }), plan(2)] }), 2, false],
    ['renew: its plan deleted', ctx('renew', { subscription: subscription({ planId: 99 }) }), null, true],
    ['renew: no plan id', ctx('renew', { subscription: subscription({ planId: null }) }), null, true],
  ])('%s', (_, c, planId, planGone) => {
    expect(initialPlan(c)).toEqual({ planId, planGone })
    expect(canConfirm(c.action, { planId })).toBe(planId !== null)
  })
})

describe('the dialog\'s start values', () => {
  it.each([
    ['sell: start today, no fee field', ctx('sell'), { startDate: '2024-03-25', feeText: '' }],
    ['first sale: the default fee as text', ctx('sell', { firstSale: true, defaultFeeCents: 2500 }), { feeText: '25,00' }],
    ['renew from the end', ctx('renew'), { mode: 'fromEnd' }],
    ['suspend from today', ctx('suspend'), { fromDate: '2024-03-25', reason: '' }],
    ['resume: the day before today', ctx('resume', { subscription: subscription({ suspensions: [open] }) }), { toDate: '2024-03-24' }],
    ['resume a suspension opened today', ctx('resume', { subscription: subscription({ suspensions: [{ ...open, fromDate: '2024-03-25' }] }) }), { toDate: '2024-03-25' }],
    ['cancel today', ctx('cancel'), { cancelledOn: '2024-03-25', refundText: '' }],
    ['cancel one starting later', ctx('cancel', { subscription: subscription({ startDate: '2024-04-02' }) }), { cancelledOn: '2024-04-02' }],
  ])('%s', (_, c, expected) => {
    expect(dialogStart(c)).toMatchObject(expected)
  })
})

describe('the new end', () => {
  const eleven = subscription({ effectiveEnd: '2024-04-10' })
  it.each([
    ['renew from the end, 1 month', ctx('renew', { subscription: eleven }), { mode: 'fromEnd' }, '2024-05-10'],
    ['renew from today, 1 month', ctx('renew', { subscription: eleven }), { mode: 'fromToday' }, '2024-04-24'],
    ['renew from today of an exhausted pass, after its last entry',
      ctx('renew', { subscription: subscription({ status: 'exhausted', entries: { total: 10, used: 10, remaining: 0, exhaustedOn: '2024-03-30' } }) }),
      { mode: 'fromToday' }, '2024-04-30'],
    ['renew from today of a pass exhausted in the past',
      ctx('renew', { subscription: subscription({ status: 'exhausted', entries: { total: 10, used: 10, remaining: 0, exhaustedOn: '2024-03-01' } }) }),
      { mode: 'fromToday' }, '2024-04-24'],
    ['sell on 31 January for a month', ctx('sell'), { startDate: '2024-01-31' }, '2024-02-29'],
    ['sell for 10 days', ctx('sell', { plans: [plan(1, { durationN: 10, durationUnit: 'day' })] }), { startDate: '2024-03-25' }, '2024-04-03'],
    ['sell without a valid start', ctx('sell'), { startDate: '' }, null],
    ['sell with no plan', ctx('sell', { plans: [] }), { startDate: '2024-03-25' }, null],
    ['suspend shows none', ctx('suspend'), {}, null],
  ])('%s: %s', (_, c, patch, end) => {
    expect(newEnd(c, { ...dialogStart(c), ...patch } as DialogState)).toBe(end)
  })
})

describe('the request of a confirmation', () => {
  it.each([
    ['sell', ctx('sell'), {}, { action: 'sell', input: { memberId: 3, planId: 1, startDate: '2024-03-25' } }],
    ['first sale with the fee', ctx('sell', { firstSale: true, defaultFeeCents: 2500 }), { feeText: '30,50' },
      { action: 'sell', input: { memberId: 3, planId: 1, startDate: '2024-03-25', enrollmentFeeCents: 3050 } }],
    ['first sale with a blank fee', ctx('sell', { firstSale: true }), { feeText: '  ' },
      { action: 'sell', input: { memberId: 3, planId: 1, startDate: '2024-03-25', enrollmentFeeCents: 0 } }],
    ['first sale with a fee that does not parse', ctx('sell', { firstSale: true }), { feeText: 'abc' }, { error: 'crm.errors.invalidInput' }],
    ['renew', ctx('renew'), { mode: 'fromToday', planId: 2 }, { action: 'renew', id: 7, mode: 'fromToday', planId: 2 }],
    ['suspend', ctx('suspend'), { reason: 'trip' }, { action: 'suspend', id: 7, fromDate: '2024-03-25', reason: 'trip' }],
    ['resume', ctx('resume'), {}, { action: 'resume', id: 7, toDate: '2024-03-24' }],
    ['cancel without a refund', ctx('cancel'), {}, { action: 'cancel', id: 7, cancelledOn: '2024-03-25', reason: '', refundCents: null }],
    ['cancel with a refund', ctx('cancel'), { refundText: '12,34' }, { action: 'cancel', id: 7, cancelledOn: '2024-03-25', reason: '', refundCents: 1234 }],
    ['cancel with a refund that does not parse', ctx('cancel'), { refundText: '1,2,3' }, { error: 'crm.errors.invalidInput' }],
  ])('%s', (_, c, patch, request) => {
    expect(dialogRequest(c, { ...dialogStart(c), ...patch } as DialogState)).toEqual(request)
  })
})

describe('the plan form', () => {
  it('starts a new plan as a one-month time plan at 0', () => {
    expect(newPlanForm()).toEqual({ id: null, name: '', price: '0,00', durationN: 1, durationUnit: 'month', active: true, kind: 'duration', entries: 10 })
  })
  it('opens an entry pass with its entries and a time plan with 10', () => {
    expect(planToForm(plan(3, { rules: { entries: 12 }, priceCents: 12000 }))).toMatchObject({ kind: 'entries', entries: 12, price: '120,00' })
    expect(planToForm(plan(3, { rules: { entries: 0 } }))).toMatchObject({ kind: 'duration', entries: 10 })
  })
  it.each([0, 1000, 2.5])('entries of %s stop the save', (entries) => {
    expect(planFormInput({ ...newPlanForm(), kind: 'entries', entries })).toEqual({ error: 'crm.errors.invalidInput' })
  })
  it('a time plan sends entries null; a price that does not parse travels as null', () => {
    expect(planFormInput({ ...newPlanForm(), name: 'M', price: '45,50', kind: 'duration', entries: 2.5 }))
      .toEqual({ input: { name: 'M', priceCents: 4550, durationN: 1, durationUnit: 'month', active: true, entries: null } })
    expect(planFormInput({ ...newPlanForm(), price: 'x', kind: 'entries', entries: 999 }))
      .toMatchObject({ input: { priceCents: null, entries: 999 } })
  })
})
