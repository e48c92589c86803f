// The studio's client of the `crm` command: one call function, the error it
// rejects with, the local date and time texts, what each sub-command answers,
// and one function per sub-command grouped by area.
import { invokeCommand } from '../bridge'
import type {
  AgendaItem, AtRiskMember, BackupDocument, Booking, BookingCheck, Certificate, CertificateInput, CheckinCodes, Clash,
  CopyResult, Course, CourseInput, CourseListItem, CrmSettings, CrmSettingsInput, DayVisits, Device, ExpiringCertificates,
  ExpiringSubscriptions, ImpactResult, Instructor, InstructorInput, LessonBrief, LessonOccurrence, Member, MemberBooking,
  MemberBookings, MemberInput, MemberOverview, MemberRow, MonthlyReport, Plan, PlanInput, Room, RoomInput, SellInput,
  Series, SeriesInput, SubscriptionView, Visit, VisitRegistration,
} from './records'

export type * from './records'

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

/**
 * What each sub-command answers, by name: a result record, a list of them, or
 * null for the sub-commands that answer nothing.
 */
export interface CrmAnswers {
  // members and certificates
  crm_member_create: Member
  crm_member_update: Member
  crm_member_archive: Member
  crm_member_restore: Member
  crm_member_get: Member
  crm_member_search: MemberRow[]
  crm_member_link_athlete: Member
  crm_member_find_by_athlete: Member | null
  crm_member_overview: MemberOverview
  crm_member_delete: null
  crm_certificate_add: Certificate
  crm_certificates_expiring: ExpiringCertificates
  crm_certificate_delete: null
  // plans and settings
  crm_plan_create: Plan
  crm_plan_update: Plan
  crm_plan_list: Plan[]
  crm_plan_delete: null
  crm_settings_get: CrmSettings
  crm_settings_set: CrmSettings
  // subscriptions
  crm_subscription_sell: SubscriptionView
  crm_subscription_renew: SubscriptionView
  crm_subscription_suspend: SubscriptionView
  crm_subscription_resume: SubscriptionView
  crm_subscription_cancel: SubscriptionView
  crm_subscriptions_expiring: ExpiringSubscriptions
  crm_subscription_delete: null
  // export and import
  crm_export: BackupDocument
  crm_import: null
  // agenda and series
  crm_agenda_range: AgendaItem[]
  crm_member_appointments: AgendaItem[]
  crm_agenda_conflicts: Clash[]
  crm_series_get: Series
  crm_series_create: Series
  crm_series_update: Series
  crm_series_delete: null
  crm_series_impact: ImpactResult
  crm_occurrence_set_done: null
  // class catalogue
  crm_room_list: Room[]
  crm_room_create: Room
  crm_room_update: Room
  crm_room_delete: null
  crm_instructor_list: Instructor[]
  crm_instructor_create: Instructor
  crm_instructor_update: Instructor
  crm_instructor_delete: null
  crm_course_list: CourseListItem[]
  crm_course_create: Course
  crm_course_update: Course
  crm_course_delete: null
  // lessons and bookings
  crm_lesson_get: LessonOccurrence
  crm_lesson_conflicts: LessonBrief[]
  crm_bookings_to_notify: MemberBooking[]
  crm_booking_check: BookingCheck
  crm_booking_create: Booking
  crm_booking_cancel: Booking
  crm_booking_set_no_show: Booking
  crm_booking_set_notified: Booking
  crm_member_bookings: MemberBookings
  crm_booking_delete: null
  crm_booking_copy: CopyResult
  // reports
  crm_report_monthly: MonthlyReport[]
  crm_report_at_risk: AtRiskMember[]
  // check-in credentials
  crm_member_checkin_get: CheckinCodes | null
  crm_member_checkin_codes: CheckinCodes
  crm_member_set_pin: CheckinCodes
  crm_member_regenerate_code: CheckinCodes
  // visits
  crm_visit_register: VisitRegistration
  crm_visit_delete: null
  crm_visits_day: DayVisits
  crm_member_visits: Visit[]
  // paired check-in devices
  crm_devices_list: Device[]
  crm_device_revoke: null
}

/** The name of a sub-command. */
export type CrmSubCommand = keyof CrmAnswers

/** Every sub-command, in the order of CrmAnswers. */
export const crmSubCommands = Object.freeze([
  'crm_member_create', 'crm_member_update', 'crm_member_archive', 'crm_member_restore', 'crm_member_get',
  'crm_member_search', 'crm_member_link_athlete', 'crm_member_find_by_athlete', 'crm_member_overview',
  'crm_member_delete', 'crm_certificate_add', 'crm_certificates_expiring', 'crm_certificate_delete',
  'crm_plan_create', 'crm_plan_update', 'crm_plan_list', 'crm_plan_delete', 'crm_settings_get', 'crm_settings_set',
  'crm_subscription_sell', 'crm_subscription_renew', 'crm_subscription_suspend', 'crm_subscription_resume',
  'crm_subscription_cancel', 'crm_subscriptions_expiring', 'crm_subscription_delete',
  'crm_export', 'crm_import',
  'crm_agenda_range', 'crm_member_appointments', 'crm_agenda_conflicts', 'crm_series_get', 'crm_series_create',
  'crm_series_update', 'crm_series_delete', 'crm_series_impact', 'crm_occurrence_set_done',
  'crm_room_list', 'crm_room_create', 'crm_room_update', 'crm_room_delete',
  'crm_instructor_list', 'crm_instructor_create', 'crm_instructor_update', 'crm_instructor_delete',
  'crm_course_list', 'crm_course_create', 'crm_course_update', 'crm_course_delete',
  'crm_lesson_get', 'crm_lesson_conflicts', 'crm_bookings_to_notify', 'crm_booking_check', 'crm_booking_create',
  'crm_booking_cancel', 'crm_booking_set_no_show', 'crm_booking_set_notified', 'crm_member_bookings',
  'crm_booking_delete', 'crm_booking_copy',
  'crm_report_monthly', 'crm_report_at_risk',
  'crm_member_checkin_get', 'crm_member_checkin_codes', 'crm_member_set_pin', 'crm_member_regenerate_code',
  'crm_visit_register', 'crm_visit_delete', 'crm_visits_day', 'crm_member_visits',
  'crm_devices_list', 'crm_device_revoke',
] as const satisfies readonly CrmSubCommand[])

// The list holds every name of CrmAnswers (a name left out fails the type check here).
type Unlisted = Exclude<CrmSubCommand, (typeof crmSubCommands)[number]>
const everyNameListed: [Unlisted] extends [never] ? true : Unlisted = true
void everyNameListed

/** Sends one sub-command; resolves to its answer as received, rejects with a `CrmError`. */
export async function crmCall<C extends CrmSubCommand>(cmd: C, args: Record<string, unknown> = {}): Promise<CrmAnswers[C]> {
  try {
    return await invokeCommand()<CrmAnswers[C]>('crm', { cmd, args })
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

type Id = number

export const members = Object.freeze({
  create: (input: MemberInput) => crmCall('crm_member_create', args(['input', input])),
  update: (id: Id, input: MemberInput) => crmCall('crm_member_update', args(['id', id], ['input', input])),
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
  add: (memberId: Id, input: CertificateInput) =>
    crmCall('crm_certificate_add', args(['memberId', memberId], ['input', input])),
  expiring: (days?: number) => crmCall('crm_certificates_expiring', args(['today', localToday()], ['days', days])),
  remove: (id: Id) => crmCall('crm_certificate_delete', args(['id', id])),
})

export const plans = Object.freeze({
  create: (input: PlanInput) => crmCall('crm_plan_create', args(['input', input])),
  update: (id: Id, input: PlanInput) => crmCall('crm_plan_update', args(['id', id], ['input', input])),
  list: () => crmCall('crm_plan_list', {}),
  remove: (id: Id) => crmCall('crm_plan_delete', args(['id', id])),
  settingsGet: () => crmCall('crm_settings_get', {}),
  settingsSet: (settings: CrmSettingsInput) =>
    crmCall('crm_settings_set', args(['settings', settings], ['today', localToday()])),
})

export interface CancelOptions {
  cancelledOn?: string
  reason?: string
  refundCents?: number | null
}

export const subscriptions = Object.freeze({
  sell: (input: SellInput) => crmCall('crm_subscription_sell', args(['input', input], ['today', localToday()])),
  /** mode: "fromEnd" or "fromToday". */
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
  /** data: an export document; the import judges whatever it is given. */
  import: (data: unknown) => crmCall('crm_import', args(['data', data])),
})

export const agenda = Object.freeze({
  range: (from?: string, to?: string) => crmCall('crm_agenda_range', args(['from', from], ['to', to], ['today', localToday()])),
  memberAppointments: (memberId: Id) =>
    crmCall('crm_member_appointments', args(['memberId', memberId], ['today', localToday()])),
  conflicts: (from?: string, to?: string) =>
    crmCall('crm_agenda_conflicts', args(['from', from], ['to', to], ['today', localToday()])),
})

/** Which occurrences a change or a removal touches: "one", "following" or "all". */
type Scope = string

export const series = Object.freeze({
  get: (id: Id) => crmCall('crm_series_get', args(['id', id])),
  create: (input: SeriesInput) => crmCall('crm_series_create', args(['input', input])),
  update: (id: Id, input: SeriesInput, scope: Scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_update', args(
      ['id', id], ['input', input], ['scope', scope], ['occurrenceDate', occurrenceDate], ['today', localToday()],
    )),
  remove: (id: Id, scope: Scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_delete', args(['id', id], ['scope', scope], ['occurrenceDate', occurrenceDate], ['today', localToday()])),
  /** action: "update" (with the new input) or "delete". */
  impact: (id: Id, action?: string, input?: SeriesInput, scope: Scope = 'all', occurrenceDate: string | null = null) =>
    crmCall('crm_series_impact', args(
      ['id', id], ['action', action], ['input', input], ['scope', scope], ['occurrenceDate', occurrenceDate],
      ['today', localToday()],
    )),
  setDone: (seriesId: Id, occurrenceDate?: string, done?: boolean) =>
    crmCall('crm_occurrence_set_done', args(['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['done', done])),
})

export const rooms = Object.freeze({
  list: (includeArchived = false) => crmCall('crm_room_list', args(['includeArchived', includeArchived])),
  create: (input: RoomInput) => crmCall('crm_room_create', args(['input', input])),
  update: (id: Id, input: RoomInput) => crmCall('crm_room_update', args(['id', id], ['input', input])),
  remove: (id: Id) => crmCall('crm_room_delete', args(['id', id])),
})

export const instructors = Object.freeze({
  list: (includeArchived = false) => crmCall('crm_instructor_list', args(['includeArchived', includeArchived])),
  create: (input: InstructorInput) => crmCall('crm_instructor_create', args(['input', input])),
  update: (id: Id, input: InstructorInput) => crmCall('crm_instructor_update', args(['id', id], ['input', input])),
  remove: (id: Id) => crmCall('crm_instructor_delete', args(['id', id])),
})

export const courses = Object.freeze({
  list: (includeArchived = false) =>
    crmCall('crm_course_list', args(['includeArchived', includeArchived], ['today', localToday()])),
  create: (input: CourseInput) => crmCall('crm_course_create', args(['input', input])),
  update: (id: Id, input: CourseInput) => crmCall('crm_course_update', args(['id', id], ['input', input])),
  remove: (id: Id) => crmCall('crm_course_delete', args(['id', id])),
})

export const lessons = Object.freeze({
  get: (seriesId: Id, occurrenceDate?: string) =>
    crmCall('crm_lesson_get', args(['seriesId', seriesId], ['occurrenceDate', occurrenceDate], ['today', localToday()])),
  conflicts: (input: SeriesInput, excludeSeriesId: Id | null = null) =>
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

/** Who enters: exactly one of memberId, code and pin; source "reception", "qr" or "pin". */
export interface VisitRegisterOptions {
  memberId?: Id
  code?: string
  pin?: string
  source?: string
}

export const visits = Object.freeze({
  register: ({ memberId, code, pin, source }: VisitRegisterOptions = {}) =>
    crmCall('crm_visit_register', args(['memberId', memberId], ['code', code], ['pin', pin], ['source', source], ['at', localNow()])),
  remove: (id: Id) => crmCall('crm_visit_delete', args(['id', id])),
  day: (date?: string) => crmCall('crm_visits_day', args(['date', date])),
  ofMember: (memberId: Id) => crmCall('crm_member_visits', args(['memberId', memberId])),
})

/** The paired check-in devices: all of them (linked first), and the revocation of one. */
export const devices = Object.freeze({
  list: () => crmCall('crm_devices_list', {}),
  revoke: (id: Id) => crmCall('crm_device_revoke', args(['id', id])),
})

/** Every export of the client under its name, read-only. */
export const api = Object.freeze({
  crmCall, CrmError, crmErrorKey, localToday, localNow,
  members, certificates, plans, subscriptions, backup, agenda, series, rooms, instructors, courses,
  lessons, bookings, reports, checkin, visits, devices,
})
