// Records of the studio views built in code for the front-end tests.
import type { Plan, SubscriptionView } from '../../src/crm/records'

export function plan(id: number, patch: Partial<Plan> = {}): Plan {
  return { id, name: `Plan ${id}`, priceCents: 5000, durationN: 1, durationUnit: 'month', rules: {}, active: true, ...patch }
}

export function subscription(patch: Partial<SubscriptionView> = {}): SubscriptionView {
  return {
    id: 7, memberId: 3, planId: 1, planName: 'Plan 1', priceCents: 5000, durationN: 1, durationUnit: 'month',
    startDate: '2024-03-11', endDate: '2024-04-10', effectiveEnd: '2024-04-10', status: 'active',
    renewalOf: null, renewedBy: null, followedBy: null, enrollmentFeeCents: 0, cancelledOn: null, cancelReason: null,
    refundCents: null, suspensions: [], createdAt: '2024-03-11T09:00:00Z', entries: null,
    ...patch,
  }
}
