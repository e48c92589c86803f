// The rules of the subscription card and dialog that need no Vue: which
// actions a card offers, the dialog's start values, the new end it shows and
// the request its confirmation sends.
import { addDays, centsToInput, parseIsoDate, parseMoney, periodEnd } from '../../../format/format'
import type { Plan, SellInput, SubscriptionView } from '../../../crm/records'

export const subscriptionActions = Object.freeze(['sell', 'renew', 'suspend', 'resume', 'cancel'] as const)
export type SubscriptionAction = (typeof subscriptionActions)[number]
export type CardAction = Exclude<SubscriptionAction, 'sell'>
export type RenewMode = 'fromEnd' | 'fromToday'

type CardFacts = Pick<SubscriptionView, 'status' | 'renewedBy' | 'followedBy' | 'suspensions'>

export function openSuspension(sub: Pick<SubscriptionView, 'suspensions'>) {
  return sub.suspensions.find((s) => s.toDate === null) ?? null
}

/** The card's action buttons in their order; none for a cancelled subscription. */
export function cardActions(sub: CardFacts): CardAction[] {
  if (sub.status === 'cancelled') return []
  const open = openSuspension(sub) !== null
  const out: CardAction[] = []
  if (sub.renewedBy === null && !open) out.push('renew')
  if (sub.status === 'active' && sub.renewedBy === null && sub.followedBy === null && !open) out.push('suspend')
  if (open) out.push('resume')
  if (sub.renewedBy === null) out.push('cancel')
  return out
}

/** An entry pass: its rules carry a non-zero number of entries. */
export function planEntries(plan: Pick<Plan, 'rules'> | null | undefined): number | null {
  const n = plan?.rules?.entries
  return typeof n === 'number' && n !== 0 ? n : null
}

export function plansOnSale(plans: readonly Plan[]): Plan[] {
  return plans.filter((p) => p.active)
}

/** What the dialog needs to start from. */
export interface DialogContext {
  action: SubscriptionAction
  subscription: SubscriptionView | null
  plans: readonly Plan[]
  firstSale: boolean
  defaultFeeCents: number
  today: string
}

/** The dialog's fields. */
export interface DialogState {
  planId: number | null
  startDate: string
  mode: RenewMode
  feeText: string
  fromDate: string
  toDate: string
  cancelledOn: string
  reason: string
  refundText: string
}

/** The plan preselected, and whether the renewed plan is gone (then none is chosen and a warning shows). */
export function initialPlan(ctx: Pick<DialogContext, 'action' | 'subscription' | 'plans'>): { planId: number | null; planGone: boolean } {
  const onSale = plansOnSale(ctx.plans)
  const first = onSale.length > 0 ? onSale[0].id : null
  if (ctx.action === 'renew' && ctx.subscription) {
    const own = ctx.subscription.planId
    const plan = own === null ? undefined : ctx.plans.find((p) => p.id === own)
    if (!plan) return { planId: null, planGone: true }
    return { planId: plan.active ? plan.id : first, planGone: false }
  }
  if (ctx.action === 'sell') return { planId: first, planGone: false }
  return { planId: null, planGone: false }
}

/** The dialog's start values. */
export function dialogStart(ctx: DialogContext): DialogState {
  const sub = ctx.subscription
  const open = sub ? openSuspension(sub) : null
  const dayBefore = addDays(ctx.today, -1)
  return {
    planId: initialPlan(ctx).planId,
    startDate: ctx.today,
    mode: 'fromEnd',
    feeText: ctx.action === 'sell' && ctx.firstSale ? centsToInput(ctx.defaultFeeCents) : '',
    fromDate: ctx.today,
    toDate: open && open.fromDate > dayBefore ? open.fromDate : dayBefore,
    cancelledOn: sub && sub.startDate > ctx.today ? sub.startDate : ctx.today,
    reason: '',
    refundText: '',
  }
}

const validDate = (s: string) => parseIsoDate(s) !== null

/** Where the new period starts: the chosen date (sell), the day after the end or today (renew). */
export function newStart(ctx: Pick<DialogContext, 'action' | 'subscription' | 'today'>, state: Pick<DialogState, 'startDate' | 'mode'>): string | null {
  if (ctx.action === 'sell') return validDate(state.startDate) ? state.startDate : null
  if (ctx.action !== 'renew' || !ctx.subscription) return null
  const sub = ctx.subscription
  if (state.mode === 'fromEnd') return addDays(sub.effectiveEnd, 1)
  const exhausted = sub.entries?.exhaustedOn
  if (sub.status === 'exhausted' && exhausted) {
    const after = addDays(exhausted, 1)
    if (after > ctx.today) return after
  }
  return ctx.today
}

/** The new end shown for a sale or a renewal; none without a plan or a start. */
export function newEnd(ctx: DialogContext, state: DialogState): string | null {
  if (ctx.action !== 'sell' && ctx.action !== 'renew') return null
  const plan = ctx.plans.find((p) => p.id === state.planId)
  const start = newStart(ctx, state)
  if (!plan || start === null) return null
  return periodEnd(start, plan.durationN, plan.durationUnit === 'day' ? 'day' : 'month')
}

/** Whether confirm is allowed (besides the busy flag): sell and renew need a plan. */
export function canConfirm(action: SubscriptionAction, state: Pick<DialogState, 'planId'>): boolean {
  return action === 'sell' || action === 'renew' ? state.planId !== null : true
}

/** The call a confirmation makes, or the error key that stops it. */
export type DialogRequest =
  | { action: 'sell'; input: SellInput }
  | { action: 'renew'; id: number; mode: RenewMode; planId: number }
  | { action: 'suspend'; id: number; fromDate: string; reason: string }
  | { action: 'resume'; id: number; toDate: string }
  | { action: 'cancel'; id: number; cancelledOn: string; reason: string; refundCents: number | null }
  | { error: string }

export function dialogRequest(ctx: DialogContext & { memberId: number }, state: DialogState): DialogRequest {
  const id = ctx.subscription?.id ?? 0
  switch (ctx.action) {
    case 'sell': {
      if (state.planId === null) return { error: 'crm.errors.invalidInput' }
      const input: SellInput = { memberId: ctx.memberId, planId: state.planId, startDate: state.startDate }
      if (ctx.firstSale) {
        const fee = state.feeText.trim() === '' ? 0 : parseMoney(state.feeText)
        if (!Number.isFinite(fee)) return { error: 'crm.errors.invalidInput' }
        input.enrollmentFeeCents = fee
      }
      return { action: 'sell', input }
    }
    case 'renew':
      if (state.planId === null) return { error: 'crm.errors.invalidInput' }
      return { action: 'renew', id, mode: state.mode, planId: state.planId }
    case 'suspend':
      return { action: 'suspend', id, fromDate: state.fromDate, reason: state.reason }
    case 'resume':
      return { action: 'resume', id, toDate: state.toDate }
    case 'cancel': {
      const refund = state.refundText.trim() === '' ? null : parseMoney(state.refundText)
      if (refund !== null && !Number.isFinite(refund)) return { error: 'crm.errors.invalidInput' }
      return { action: 'cancel', id, cancelledOn: state.cancelledOn, reason: state.reason, refundCents: refund }
    }
  }
}

/** The plan form of the plans page. */
export interface PlanForm {
  id: number | null
  name: string
  price: string
  durationN: number
  durationUnit: 'month' | 'day'
  active: boolean
  kind: 'duration' | 'entries'
  entries: number
}

export function newPlanForm(): PlanForm {
  return { id: null, name: '', price: centsToInput(0), durationN: 1, durationUnit: 'month', active: true, kind: 'duration', entries: 10 }
}

export function planToForm(p: Plan): PlanForm {
  const entries = planEntries(p)
  return {
    id: p.id, name: p.name, price: centsToInput(p.priceCents), durationN: p.durationN,
    durationUnit: p.durationUnit === 'day' ? 'day' : 'month', active: p.active,
    kind: entries !== null ? 'entries' : 'duration', entries: entries ?? 10,
  }
}

/** The plan input of a form, or the error that stops the save before any call. */
export function planFormInput(f: PlanForm): { input: { name: string; priceCents: number | null; durationN: number; durationUnit: string; active: boolean; entries: number | null } } | { error: string } {
  const entries = f.kind === 'entries' ? Number(f.entries) : null
  if (entries !== null && !(Number.isInteger(entries) && entries >= 1 && entries <= 999)) return { error: 'crm.errors.invalidInput' }
  const price = parseMoney(f.price)
  return {
    input: {
      name: f.name, priceCents: Number.isFinite(price) ? price : null, durationN: Number(f.durationN),
      durationUnit: f.durationUnit, active: f.active, entries,
    },
  }
}
