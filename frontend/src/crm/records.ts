// The records of the `crm` command as the back-end writes and reads them:
// one type per argument and result record, the keys spelled as in the JSON.
// A key that the back-end always writes is required here; an optional value
// is written as null when none (`T | null`); the few keys that are left out
// when none are optional (`key?: T`). Whole numbers are numbers; the words
// that the handlers check after decoding (kinds, scopes, statuses) are texts.

// ---- members and certificates ------------------------------------------------

/** The data of a member; every key may be left out (the member rules then judge the names). */
export interface MemberInput {
  firstName?: string
  lastName?: string
  birthDate?: string | null
  taxCode?: string | null
  sex?: string | null
  email?: string | null
  phone?: string | null
  street?: string | null
  postalCode?: string | null
  city?: string | null
  province?: string | null
  notes?: string
  /** Read only when creating. */
  athleteKey?: string | null
}

export interface Member {
  id: number
  firstName: string
  lastName: string
  birthDate: string | null
  taxCode: string | null
  sex: string | null
  email: string | null
  phone: string | null
  street: string | null
  postalCode: string | null
  city: string | null
  province: string | null
  notes: string
  athleteKey: string | null
  createdAt: string
  archivedAt: string | null
}

/** The short form of a member in the lists of other areas. */
export interface MemberSummary {
  id: number
  firstName: string
  lastName: string
  phone: string | null
}

/** kind: "non_agonistico" or "agonistico". */
export interface CertificateInput {
  kind: string
  expiresOn: string
}

export interface Certificate {
  id: number
  memberId: number
  kind: string
  expiresOn: string
  createdAt: string
}

/** One row of the member search. */
export interface MemberRow {
  member: Member
  current: SubscriptionView | null
  certificate: Certificate | null
}

export interface MemberOverview {
  member: Member
  certificate: Certificate | null
  current: SubscriptionView | null
  /** Newest first. */
  history: SubscriptionView[]
}

export interface ExpiringSubscription {
  member: MemberSummary
  subscription: SubscriptionView
}

export interface ExpiringSubscriptions {
  upcoming: ExpiringSubscription[]
  expired: ExpiringSubscription[]
}

export interface ExpiringCertificate {
  member: MemberSummary
  certificate: Certificate | null
}

export interface ExpiringCertificates {
  upcoming: ExpiringCertificate[]
  missing: ExpiringCertificate[]
}

// ---- plans and settings ------------------------------------------------------

export interface PlanInput {
  name: string
  priceCents: number
  durationN: number
  /** "day" or "month". */
  durationUnit: string
  active?: boolean
  /** The entries of an entry pass; none: by time only. */
  entries?: number | null
}

/** The stored rules of a plan; `entries` makes it an entry pass. */
export interface PlanRules {
  entries?: number
  readonly [key: string]: unknown
}

export interface Plan {
  id: number
  name: string
  priceCents: number
  durationN: number
  durationUnit: string
  rules: PlanRules
  active: boolean
}

export interface CrmSettings {
  enrollmentFeeCents: number
  checkinPinEnabled: boolean
  checkinTabletEnabled: boolean
  checkinAttendanceEnabled: boolean
  checkinPort: number
}

/** The settings to save: the fee is required, the switches and the port take their defaults. */
export type CrmSettingsInput = Pick<CrmSettings, 'enrollmentFeeCents'> & Partial<Omit<CrmSettings, 'enrollmentFeeCents'>>

// ---- subscriptions -------------------------------------------------------------

export interface SellInput {
  memberId: number
  planId: number
  startDate: string
  /** None: the CRM setting. */
  enrollmentFeeCents?: number | null
}

export interface Suspension {
  id: number
  fromDate: string
  /** Null while open. */
  toDate: string | null
  reason: string
}

export interface EntriesUsage {
  total: number
  used: number
  remaining: number
  exhaustedOn: string | null
}

export interface SubscriptionView {
  id: number
  memberId: number
  planId: number | null
  planName: string
  priceCents: number
  durationN: number
  durationUnit: string
  startDate: string
  endDate: string
  effectiveEnd: string
  status: string
  renewalOf: number | null
  renewedBy: number | null
  followedBy: number | null
  enrollmentFeeCents: number
  cancelledOn: string | null
  cancelReason: string | null
  refundCents: number | null
  suspensions: Suspension[]
  createdAt: string
  entries: EntriesUsage | null
}

// ---- reports -------------------------------------------------------------------

export interface MonthlyReport {
  /** "YYYY-MM". */
  month: string
  active: number
  newMembers: number
  renewals: number
  expired: number
  lost: number
  renewed: number
  /** Per cent; null when nothing expired. */
  renewalRate: number | null
  provisional: boolean
  soldCents: number
  refundCents: number
  lessonsBooked: number
  lessonsNoShow: number
  lessonFillPct: number | null
  workouts: number
  visits: number
  avgMinutes: number | null
}

/** kind: "lessons_drop", "workouts_drop", "visits_drop", "inactive" or "expiring"; the counts are left out when absent. */
export interface ActivitySignal {
  kind: string
  recent?: number
  previous?: number
  days?: number
}

export interface AtRiskMember {
  memberId: number
  /** Last name, a blank, first name. */
  memberName: string
  phone: string | null
  athleteKey: string | null
  subscriptionEnd: string
  signals: ActivitySignal[]
}

// ---- export --------------------------------------------------------------------

/** One stored row of a table: each column by its stored type. */
export type BackupRow = Record<string, number | string | null>

/** The export document: every row of the CRM tables and the settings. */
export interface BackupDocument {
  tables: Record<string, BackupRow[]>
  version: number
}

// ---- agenda ----------------------------------------------------------------------

/** The content of an agenda series; the handler checks its meaning. */
export interface SeriesInput {
  /** "generic", "appointment", "gym_event", "task" or "lesson". */
  kind: string
  /** "pt", "trial" or "consultation". */
  category?: string | null
  title: string
  notes?: string
  color?: string | null
  memberId?: number | null
  startDate: string
  allDay: boolean
  startTime?: string | null
  durationMin?: number | null
  days?: number | null
  /** "none", "daily", "weekly", "monthly" or "yearly". */
  freq: string
  interval?: number
  /** "MO" .. "SU". */
  byWeekday?: string[]
  untilDate?: string | null
  count?: number | null
  courseId?: number | null
  roomId?: number | null
  instructorId?: number | null
  capacity?: number | null
}

export interface Series {
  id: number
  kind: string
  category: string | null
  title: string
  notes: string
  color: string | null
  memberId: number | null
  startDate: string
  allDay: boolean
  startTime: string | null
  durationMin: number | null
  days: number | null
  freq: string
  interval: number
  byWeekday: string[]
  untilDate: string | null
  count: number | null
  createdAt: string
  courseId: number | null
  roomId: number | null
  instructorId: number | null
  capacity: number | null
}

/** The places and counts of a lesson. */
export interface LessonSlot {
  courseId: number
  roomId: number | null
  roomName: string | null
  instructorId: number | null
  instructorName: string | null
  capacity: number
  booked: number
  waiting: number
  toNotify: number
}

/** One item of the agenda: an occurrence of a series or an expiry; lesson items also carry the keys of LessonSlot. */
export interface AgendaItem extends Partial<LessonSlot> {
  source: string
  key: string
  seriesId: number | null
  occurrenceDate: string | null
  kind: string
  category: string | null
  title: string
  notes: string | null
  color: string | null
  date: string
  endDate: string
  allDay: boolean
  startTime: string | null
  durationMin: number | null
  memberId: number | null
  memberName: string | null
  detail: string | null
  recurring: boolean
  done: boolean | null
}

export interface ClashItem {
  key: string
  seriesId: number | null
  occurrenceDate: string | null
  title: string
  startTime: string
  durationMin: number
  kind: string
}

/** Two items of one day that overlap and share a room, an instructor or a member. */
export interface Clash {
  kind: string
  date: string
  name: string
  a: ClashItem
  b: ClashItem
}

// ---- class catalogue -----------------------------------------------------------------

export interface RoomInput {
  name: string
  capacity?: number | null
  color?: string | null
  archived?: boolean
}

export interface InstructorInput {
  name: string
  phone?: string
  color?: string | null
  archived?: boolean
}

export interface CourseInput {
  name: string
  description?: string
  color?: string | null
  defaultCapacity: number
  defaultDurationMin: number
  defaultRoomId?: number | null
  defaultInstructorId?: number | null
  archived?: boolean
}

export interface Room {
  id: number
  name: string
  capacity: number | null
  color: string | null
  archivedAt: string | null
  createdAt: string
}

export interface Instructor {
  id: number
  name: string
  phone: string
  color: string | null
  archivedAt: string | null
  createdAt: string
}

export interface Course {
  id: number
  name: string
  description: string
  color: string | null
  defaultCapacity: number
  defaultDurationMin: number
  defaultRoomId: number | null
  defaultInstructorId: number | null
  archivedAt: string | null
  createdAt: string
}

/** A lesson series of a course that still has lessons ahead. */
export interface CourseSchedule {
  seriesId: number
  freq: string
  byWeekday: string[]
  startDate: string
  untilDate: string | null
  startTime: string | null
  durationMin: number | null
  roomId: number | null
  roomName: string | null
  instructorId: number | null
  instructorName: string | null
  capacity: number | null
}

/** The keys of Course, then its schedules. */
export interface CourseListItem extends Course {
  schedules: CourseSchedule[]
}

// ---- lessons and bookings ----------------------------------------------------------------

export interface Booking {
  id: number
  seriesId: number
  occurrenceDate: string
  memberId: number
  memberName: string
  status: string
  forced: string[]
  promotedAt: string | null
  notifiedAt: string | null
  toNotify: boolean
  createdAt: string
  cancelledAt: string | null
  attendedAt: string | null
}

/** The keys of Booking, then where and when its lesson is. */
export interface MemberBooking extends Booking {
  date: string
  startTime: string
  title: string
  roomName: string | null
}

export interface MemberBookings {
  upcoming: MemberBooking[]
  past: MemberBooking[]
}

/** A lesson with the keys of its LessonSlot and its bookings. */
export interface LessonOccurrence extends LessonSlot {
  seriesId: number
  occurrenceDate: string
  date: string
  startTime: string
  durationMin: number
  title: string
  notes: string
  color: string | null
  courseName: string
  past: boolean
  bookings: Booking[]
}

/** A lesson of another series that would share a room or an instructor. */
export interface LessonBrief {
  date: string
  startTime: string
  title: string
  kind: string
}

/** Why a booking could not be made as asked; empty when it can. */
export interface BookingCheck {
  reasons: string[]
}

/** A member that a copy of bookings left out; `reasons` only with the reason "needsForce". */
export interface BookingIssue {
  memberId: number
  memberName: string
  reason: string
  reasons?: string[]
}

export interface CopyResult {
  booked: number
  waiting: number
  skipped: BookingIssue[]
}

export interface ImpactResult {
  cancelledBookings: number
  lessons: number
}

// ---- visits, check-in credentials and devices -----------------------------------------------

export interface Visit {
  id: number
  memberId: number
  at: string
  direction: string
  source: string
  deviceId: number | null
  warnings: string[]
}

export interface VisitWithMember {
  visit: Visit
  memberName: string
  phone: string | null
}

export interface DayVisits {
  visits: VisitWithMember[]
  inside: VisitWithMember[]
}

export interface VisitRegistration {
  visit: Visit
  member: MemberSummary
  direction: string
  warnings: string[]
  duplicate: boolean
}

export interface CheckinCodes {
  code: string
  pin: string | null
}

/** A paired check-in device. */
export interface Device {
  id: number
  name: string
  pairedAt: string
  lastSeenAt: string | null
  revokedAt: string | null
  clockSkewSeconds: number | null
  rejectedCount: number
  needsPairing: boolean
}
