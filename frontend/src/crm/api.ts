// The studio's client of the `crm` command: one call function, the error it
// rejects with, the local date and time texts, and one function per
// sub-command grouped by area.
import { invokeCommand } from '../bridge'

export class CrmError extends Error {
  /** The back-end's code ("crm/plan-not-found"); absent for a failure of the shell itself. */
  readonly code: string | undefined

  constructor(code: string | undefined, message?: string) {
    const text = typeof message === 'string' && message !== '' ? message
      : typeof code === 'string' && code !== '' ? code
      : 'crm'
    super(text)
    this.name = 'CrmError'
    this.code = typeof code === 'string' && code !== '' ? code : undefined
  }
}

/** Turns whatever a call failed with into a `CrmError`. */
export function toCrmError(failure: unknown): CrmError {
  if (failure instanceof CrmError) return failure
  if (failure !== null && typeof failure === 'object') {
    const f = failure as { code?: unknown; message?: unknown }
    const code = typeof f.code === 'string' ? f.code : undefined
    const message = typeof f.message === 'string' ? f.message : ''
    return new CrmError(code, message)
  }
  // Plain text (the shell's own refusals) keeps its text.
  return new CrmError(undefined, failure === undefined || failure === null ? '' : String(failure))
}

/** Sends one sub-command; resolves to its result as received, rejects with a `CrmError`. */
export async function crmCall<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invokeCommand()<T>('crm', { cmd, args })
  } catch (e) {
    throw toCrmError(e)
  }
}

/** The key of the interface text for an error: crm.errors.<camelCase> for "crm/" codes, else generic. */
export function crmErrorKey(error: unknown): string {
  const code = error !== null && typeof error === 'object' ? (error as { code?: unknown }).code : undefined
  if (typeof code === 'string' && code.startsWith('crm/')) {
    return 'crm.errors.' + code.slice(4).replace(/-([a-z])/g, (_, c: string) => c.toUpperCase())
  }
  return 'crm.errors.generic'
}

const pad2 = (n: number) => String(n).padStart(2, '0')

/** The local calendar date, 'YYYY-MM-DD'. */
export function localToday(at: Date = new Date()): string {
  return `${at.getFullYear()}-${pad2(at.getMonth() + 1)}-${pad2(at.getDate())}`
}

/** The local date and time, 'YYYY-MM-DDTHH:MM:SS' (seconds truncated, no zone). */
export function localNow(at: Date = new Date()): string {
  return `${localToday(at)}T${pad2(at.getHours())}:${pad2(at.getMinutes())}:${pad2(at.getSeconds())}`
}

type Pair = readonly [string, unknown]

/** Builds an argument object in the given key order; an undefined value leaves its key out. */
function args(...pairs: Pair[]): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const [k, v] of pairs) if (v !== undefined) out[k] = v
  return out
}

type Id = number | string
type Json = unknown

export const members = Object.freeze({
  create: (input: Json) => crmCall('crm_member_create', args(['input', input])),
  update: (id: Id, input: Json) => crmCall('crm_member_update', args(['id', id], ['input', input])),
  archive: (id: Id) => crmCall('crm_member_archive', args(['id', id], ['today', localToday()])),
  restore: (id: Id) => crmCall('crm_member_restore', args(['id', id])),
  get: (id: Id) => crmCall('crm_member_get', args(['id', id])),
  search: (text = '', includeArchived = false) =>
    crmCall('crm_member_search', args(['text', text], ['includeArchived', includeArchived], ['today', localToday()])),
  linkAthlete: (id: Id, athleteKey?: string | null) =>
    crmCall('crm_member_link_athlete', args(['id', id], ['athleteKey', athleteKey ?? null])),
  findByAthlete: (athleteKey: string) => crmCall('crm_member_find_by_athlete', args(['athleteKey', athleteKey])),
  overview: (id: Id) => crmCall('crm_member_overview', args(['id', id], ['today', localToday()])),
  remove: (id: Id) => crmCall('crm_member_delete', args(['id', id], ['today', localToday()])),
})

export const certificates = Object.freeze({
  add: (memberId: Id, input: Json) => crmCall('crm_certificate_add', args(['memberId', memberId], ['input', input])),
  expiring: (days?: number) => crmCall('crm_certificates_expiring', args(['today', localToday()], ['days', days])),
  remove: (id: Id) => crmCall('crm_certificate_delete', args(['id', id])),
})

export const plans = Object.freeze({
  create: (input: Json) => crmCall('crm_plan_create', args(['input', input])),
  update: (id: Id, input: Json) => crmCall('crm_plan_update', args(['id', id], ['input', input])),
  list: () => crmCall('crm_plan_list', {}),
  remove: (id: Id) => crmCall('crm_plan_delete', args(['id', id])),
  settingsGet: () => crmCall('crm_settings_get', {}),
  settingsSet: (settings: Json) => crmCall('crm_settings_set', args(['settings', settings], ['today', localToday()])),
})

export interface CancelOptions {
  cancelledOn?: string
  reason?: string
  refundCents?: number | null
}

export const subscriptions = Object.freeze({
  sell: (input: Json) => crmCall('crm_subscription_sell', args(['input', input], ['today', localToday()])),
  renew: (id: Id, mode?: string, planId: Id | null = null) =>
    crmCall('crm_subscription_renew', args(['id', id], ['mode', mode], ['planId', planId], ['today', localToday()])),
  suspend: (id: Id, fromDate?: string, reason = '') =>
    crmCall('crm_subscription_suspend', args(['id', id], ['fromDate', fromDate], ['reason', reason], ['today', localToday()])),
  resume: (id: Id, toDate?: string) =>
    crmCall('crm_subscription_resume', args(['id', id], ['toDate', toDate], ['today', localToday()])),
  cancel: (id: Id, { cancelledOn, reason = '', refundCents = null }: CancelOptions = {}) =>
    crmCall('crm_subscription_cancel', args(
      ['id', id], ['cancelledOn', cancelledOn], ['reason', reason], ['refundCents', refundCents], ['today', localToday()],
    )),
  expiring: (days?: number) => crmCall('crm_subscriptions_expiring', args(['today', localToday()], ['days', days])),
  remove: (id: Id) => crmCall('crm_subscription_delete', args(['id', id])),
})

export const backup = Object.freeze({
  export: () => crmCall('crm_export', {}),
  import: (data: Json) => crmCall('crm_import', args(['data', data])),
})

export const agenda = Object.freeze({
  range: (from?: string, to?: string) => crmCall('crm_agenda_range', args(['from', from], ['to', to], ['today', localToday()])),
  memberAppointments: (memberId: Id) =>
    crmCall('crm_member_appointments', args(['memberId', memberId], ['today', localToday()])),
  conflicts: (from?: string, to?: string) =>
    crmCall('crm_agenda_conflicts', args(['from', from], ['to', to], ['today', localToday()])),
})

export const series = Object.freeze({
  get: (id: Id) => crmCall('crm_series_get', args(['id', id])),
  create: (input: Json) => crmCall('crm_series_create', args(['input', input])),
  update: (id: Id, input: Json, scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_update', args(
      ['id', id], ['input', input], ['scope', scope], ['occurrenceDate', occurrenceDate], ['today', localToday()],
    )),
  remove: (id: Id, scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_delete', args(['id', id], ['scope', scope], ['occurrenceDate', occurrenceDate], ['today', localToday()])),
  impact: (id: Id, action?: string, input?: Json, scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_impact', args(
      ['id', id], ['action', action], ['input', input], ['scope', scope], ['occurrenceDate', occurrenceDate],
      ['today', localToday()],
    )),
  setDone: (seriesId: Id, occurrenceDate?: string, done?: boolean) =>
    crmCall('crm_occurrence_set_done', args(['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['done', done])),
})

function catalog(name: 'room' | 'instructor') {
  return Object.freeze({
    list: (includeArchived = false) => crmCall(`crm_${name}_list`, args(['includeArchived', includeArchived])),
    create: (input: Json) => crmCall(`crm_${name}_create`, args(['input', input])),
    update: (id: Id, input: Json) => crmCall(`crm_${name}_update`, args(['id', id], ['input', input])),
    remove: (id: Id) => crmCall(`crm_${name}_delete`, args(['id', id])),
  })
}

export const rooms = catalog('room')
export const instructors = catalog('instructor')

export const courses = Object.freeze({
  list: (includeArchived = false) =>
    crmCall('crm_course_list', args(['includeArchived', includeArchived], ['today', localToday()])),
  create: (input: Json) => crmCall('crm_course_create', args(['input', input])),
  update: (id: Id, input: Json) => crmCall('crm_course_update', args(['id', id], ['input', input])),
  remove: (id: Id) => crmCall('crm_course_delete', args(['id', id])),
})

export const lessons = Object.freeze({
  get: (seriesId: Id, occurrenceDate?: string) =>
    crmCall('crm_lesson_get', args(['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['today', localToday()])),
  conflicts: (input: Json, excludeSeriesId: Id | null = null) =>
    crmCall('crm_lesson_conflicts', args(['input', input], ['excludeSeriesId', excludeSeriesId], ['today', localToday()])),
  toNotify: () => crmCall('crm_bookings_to_notify', args(['today', localToday()])),
})

export const bookings = Object.freeze({
  check: (seriesId: Id, occurrenceDate?: string, memberId?: Id) =>
    crmCall('crm_booking_check', args(
      ['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['memberId', memberId], ['today', localToday()],
    )),
  create: (seriesId: Id, occurrenceDate?: string, memberId?: Id, force = false) =>
    crmCall('crm_booking_create', args(
      ['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['memberId', memberId], ['force', force],
      ['today', localToday()],
    )),
  cancel: (id: Id) => crmCall('crm_booking_cancel', args(['id', id], ['today', localToday()])),
  setNoShow: (id: Id, noShow?: boolean) =>
    crmCall('crm_booking_set_no_show', args(['id', id], ['noShow', noShow], ['today', localToday()])),
  setNotified: (id: Id) => crmCall('crm_booking_set_notified', args(['id', id])),
  ofMember: (memberId: Id) => crmCall('crm_member_bookings', args(['memberId', memberId], ['today', localToday()])),
  remove: (id: Id) => crmCall('crm_booking_delete', args(['id', id], ['today', localToday()])),
  copy: (fromSeriesId: Id, fromDate?: string, toSeriesId?: Id, toDate?: string, force = false) =>
    crmCall('crm_booking_copy', args(
      ['fromSeriesId', fromSeriesId], ['fromDate', fromDate], ['toSeriesId', toSeriesId], ['toDate', toDate],
      ['force', force], ['today', localToday()],
    )),
})

export const reports = Object.freeze({
  monthly: (from?: string, to?: string, today: string = localToday()) =>
    crmCall('crm_report_monthly', args(['from', from], ['to', to], ['today', today])),
  atRisk: () => crmCall('crm_report_at_risk', args(['today', localToday()])),
})

export const checkin = Object.freeze({
  get: (memberId: Id) => crmCall('crm_member_checkin_get', args(['memberId', memberId])),
  codes: (memberId: Id) => crmCall('crm_member_checkin_codes', args(['memberId', memberId])),
  setPin: (memberId: Id, pin?: string) => crmCall('crm_member_set_pin', args(['memberId', memberId], ['pin', pin])),
  regenerate: (memberId: Id) => crmCall('crm_member_regenerate_code', args(['memberId', memberId])),
})

export interface VisitRegistration {
  memberId?: Id
  code?: string
  pin?: string
  source?: string
}

export const visits = Object.freeze({
  register: ({ memberId, code, pin, source }: VisitRegistration = {}) =>
    crmCall('crm_visit_register', args(['memberId', memberId], ['code', code], ['pin', pin], ['source', source], ['at', localNow()])),
  remove: (id: Id) => crmCall('crm_visit_delete', args(['id', id])),
  day: (date?: string) => crmCall('crm_visits_day', args(['date', date])),
  ofMember: (memberId: Id) => crmCall('crm_member_visits', args(['memberId', memberId])),
})

/** Every export of the client under its name, read-only. */
export const api = Object.freeze({
  crmCall, CrmError, crmErrorKey, localToday, localNow,
  members, certificates, plans, subscriptions, backup, agenda, series, rooms, instructors, courses,
  lessons, bookings, reports, checkin, visits,
})
