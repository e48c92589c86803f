import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import * as crm from '../../src/crm'
import { CrmError, crmCall, crmErrorKey, localNow, localToday } from '../../src/crm'

let calls: Array<{ cmd: string; args: Record<string, unknown> }>
beforeEach(() => {
  calls = []
  ;(globalThis as any).__VT_INVOKE__ = async (name: string, payload: any) => {
    expect(name).toBe('crm')
    calls.push(payload)
    return null
  }
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 2, 1, 9, 5, 7, 900))
})
afterEach(() => {
  vi.useRealTimers()
  delete (globalThis as any).__VT_INVOKE__
})

describe('local date and time', () => {
  it('formats the local clock', () => {
    expect(localToday()).toBe('2026-03-01')
    expect(localNow()).toBe('2026-03-01T09:05:07')
    expect(localNow(new Date(987, 0, 5, 23, 59, 59, 999))).toBe('987-01-05T23:59:59')
  })
})

describe('local clock in Europe/Rome', () => {
  it.each([
    ['just after local midnight, UTC still the day before', Date.UTC(2026, 2, 28, 23, 30), '2026-03-29', '2026-03-29T00:30:00'],
    ['after the spring change (02:00 → 03:00)', Date.UTC(2026, 2, 29, 1, 30), '2026-03-29', '2026-03-29T03:30:00'],
    ['before the spring change', Date.UTC(2026, 2, 29, 0, 59, 59), '2026-03-29', '2026-03-29T01:59:59'],
    ['autumn change, second 02:30', Date.UTC(2026, 9, 25, 1, 30), '2026-10-25', '2026-10-25T02:30:00'],
  ])('%s', (_n, utc, today, now) => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('Europe/Rome')
    expect(localToday(new Date(utc))).toBe(today)
    expect(localNow(new Date(utc))).toBe(now)
  })
  it('sends the local date as today after midnight', async () => {
    vi.setSystemTime(new Date(Date.UTC(2026, 2, 28, 23, 30)))
    await crm.members.archive(1)
    expect(calls[0].args).toEqual({ id: 1, today: '2026-03-29' })
  })
})

describe('failures become CrmError', () => {
  it.each([
    ['AppError object', { code: 'crm/plan-not-found', message: 'piano inesistente' }, 'crm/plan-not-found', 'piano inesistente'],
    ['plain text refusal', 'Command crm not allowed by ACL', undefined, 'Command crm not allowed by ACL'],
    ['object without code', { message: 'boom' }, undefined, 'boom'],
    ['code with empty message', { code: 'db/locked', message: '' }, 'db/locked', 'db/locked'],
    ['empty object', {}, undefined, 'crm'],
    ['undefined', undefined, undefined, 'crm'],
    ['an Error', new Error('network down'), undefined, 'network down'],
  ])('%s', async (_n, failure, code, message) => {
    ;(globalThis as any).__VT_INVOKE__ = () => Promise.reject(failure)
    const err: any = await crmCall('crm_plan_list').catch((e: unknown) => e)
    expect(err).toBeInstanceOf(CrmError)
    expect(err).toBeInstanceOf(Error)
    expect(err.code).toBe(code)
    expect(err.message).toBe(message)
  })
  it('catches a synchronous throw of the command call', async () => {
    ;(globalThis as any).__VT_INVOKE__ = () => {
      throw 'sync failure'
    }
    await expect(crmCall('crm_plan_list')).rejects.toMatchObject({ code: undefined, message: 'sync failure' })
  })
  it('resolves the result as received', async () => {
    ;(globalThis as any).__VT_INVOKE__ = async () => [{ id: 1 }]
    await expect(crmCall('crm_plan_list')).resolves.toEqual([{ id: 1 }])
  })
})

describe('crmErrorKey', () => {
  it.each([
    [{ code: 'crm/plan-not-found' }, 'crm.errors.planNotFound'],
    [{ code: 'crm/subscription-already-renewed' }, 'crm.errors.subscriptionAlreadyRenewed'],
    [{ code: 'crm/checkin-server-off' }, 'crm.errors.checkinServerOff'],
    [{ code: 'db/locked' }, 'crm.errors.generic'],
    [{ code: 42 }, 'crm.errors.generic'],
    [new CrmError(undefined, 'x'), 'crm.errors.generic'],
    [null, 'crm.errors.generic'],
  ])('%j → %s', (err, key) => {
    expect(crmErrorKey(err)).toBe(key)
  })
})

describe('group functions', () => {
  const T = '2026-03-01'
  const lesson: crm.SeriesInput = { kind: 'lesson', title: 'x', startDate: '2026-03-02', allDay: false, freq: 'weekly' }
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['plans.list', () => crm.plans.list(), 'crm_plan_list', {}],
    ['members.search()', () => crm.members.search(), 'crm_member_search', { text: '', includeArchived: false, today: T }],
    ['members.linkAthlete(id)', () => crm.members.linkAthlete(3), 'crm_member_link_athlete', { id: 3, athleteKey: null }],
    ['members.linkAthlete(id, key)', () => crm.members.linkAthlete(3, 'v1'), 'crm_member_link_athlete', { id: 3, athleteKey: 'v1' }],
    ['subscriptions.renew', () => crm.subscriptions.renew(4, 'fromEnd'), 'crm_subscription_renew',
      { id: 4, mode: 'fromEnd', planId: null, today: T }],
    ['subscriptions.suspend', () => crm.subscriptions.suspend(4, '2026-03-02'), 'crm_subscription_suspend',
      { id: 4, fromDate: '2026-03-02', reason: '', today: T }],
    ['subscriptions.cancel', () => crm.subscriptions.cancel(4, { cancelledOn: '2026-03-03' }), 'crm_subscription_cancel',
      { id: 4, cancelledOn: '2026-03-03', reason: '', refundCents: null, today: T }],
    ['series.update', () => crm.series.update(5, lesson), 'crm_series_update',
      { id: 5, input: lesson, scope: 'all', occurrenceDate: null, today: T }],
    ['visits.register', () => crm.visits.register({ memberId: 9, source: 'desk' }), 'crm_visit_register',
      { memberId: 9, source: 'desk', at: '2026-03-01T09:05:07' }],
    ['visits.ofMember', () => crm.visits.ofMember(9), 'crm_member_visits', { memberId: 9 }],
    ['reports.monthly default today', () => crm.reports.monthly('2026-01', '2026-02'), 'crm_report_monthly',
      { from: '2026-01', to: '2026-02', today: T }],
    ['reports.monthly given today', () => crm.reports.monthly('2026-01', '2026-02', '2025-12-31'), 'crm_report_monthly',
      { from: '2026-01', to: '2026-02', today: '2025-12-31' }],
    ['certificates.expiring', () => crm.certificates.expiring(30), 'crm_certificates_expiring', { today: T, days: 30 }],
    ['bookings.create', () => crm.bookings.create(1, '2026-03-04', 2), 'crm_booking_create',
      { seriesId: 1, occurrenceDate: '2026-03-04', memberId: 2, force: false, today: T }],
    ['bookings.copy', () => crm.bookings.copy(1, 'a', 2, 'b'), 'crm_booking_copy',
      { fromSeriesId: 1, fromDate: 'a', toSeriesId: 2, toDate: 'b', force: false, today: T }],
    ['rooms.list', () => crm.rooms.list(), 'crm_room_list', { includeArchived: false }],
    ['courses.list', () => crm.courses.list(true), 'crm_course_list', { includeArchived: true, today: T }],
    ['lessons.toNotify', () => crm.lessons.toNotify(), 'crm_bookings_to_notify', { today: T }],
    ['plans.settingsSet', () => crm.plans.settingsSet({ enrollmentFeeCents: 0, checkinPort: 8787 }), 'crm_settings_set',
      { settings: { enrollmentFeeCents: 0, checkinPort: 8787 }, today: T }],
    ['backup.export', () => crm.backup.export(), 'crm_export', {}],
    ['checkin.setPin', () => crm.checkin.setPin(2, '123456'), 'crm_member_set_pin', { memberId: 2, pin: '123456' }],
    ['devices.list', () => crm.devices.list(), 'crm_devices_list', {}],
    ['devices.revoke', () => crm.devices.revoke(7), 'crm_device_revoke', { id: 7 }],
  ])('%s', async (_n, call, cmd, args) => {
    await call()
    expect(calls).toHaveLength(1)
    expect(calls[0].cmd).toBe(cmd)
    expect(calls[0].args).toEqual(args)
    expect(Object.keys(calls[0].args)).toEqual(Object.keys(args))
  })

  it('sends null as given, and leaves out what the caller left out', async () => {
    await crm.subscriptions.cancel(4, { cancelledOn: '2026-03-03', refundCents: null, reason: undefined })
    await crm.series.remove(5, 'one', null)
    await crm.series.impact(5, 'delete')
    expect(calls[0].args.refundCents).toBeNull()
    expect(calls[1].args).toEqual({ id: 5, scope: 'one', occurrenceDate: null, today: T })
    expect(calls[2].args).toEqual({ id: 5, action: 'delete', scope: 'all', occurrenceDate: null, today: T })
    expect('input' in calls[2].args).toBe(false)
  })

  it('the namespace object and its groups are read-only', () => {
    expect(Object.isFrozen(crm.api)).toBe(true)
    for (const [name, group] of Object.entries(crm.api)) {
      if (typeof group === 'object') expect(Object.isFrozen(group), name).toBe(true)
    }
  })
})
