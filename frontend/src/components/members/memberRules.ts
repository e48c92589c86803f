// The rules of the members list and of the member page that need no Vue: the
// status filters and their counts, the certificate's colour, the form's texts
// and the input it sends, and the lines of a member's personal data.
import { addDays } from '../../format/format'
import type { Certificate, Member, MemberInput, MemberRow } from '../../crm/records'

/** The status filters of the members list, in the order of their buttons. */
export const memberFilters = Object.freeze(['all', 'active', 'suspended', 'expired', 'none'] as const)
export type MemberFilter = (typeof memberFilters)[number]

/** The filters whose button carries a dot in the status colour. */
export const dottedFilters: ReadonlySet<MemberFilter> = new Set(['active', 'suspended', 'expired'])

/** Whether a row shows under a filter; judged on the row's current subscription only. */
export function rowMatches(row: Pick<MemberRow, 'current'>, filter: MemberFilter): boolean {
  const status = row.current?.status
  switch (filter) {
    case 'all': return true
    case 'none': return status === undefined || status === 'cancelled'
    case 'expired': return status === 'expired' || status === 'exhausted'
    case 'active': return status === 'active'
    case 'suspended': return status === 'suspended'
  }
}

/** The rows a filter shows, in the order received. */
export function filterRows<R extends Pick<MemberRow, 'current'>>(rows: readonly R[], filter: MemberFilter): R[] {
  return filter === 'all' ? rows.slice() : rows.filter((r) => rowMatches(r, filter))
}

/**
 * The rows of every filter at once (one pass), so that switching filters
 * builds nothing. A row's status is read once: the filters besides "all" are
 * apart (`rowMatches`), so each row goes to at most one of them.
 */
export function groupRows<R extends Pick<MemberRow, 'current'>>(rows: readonly R[]): Record<MemberFilter, readonly R[]> {
  const out: Record<MemberFilter, R[]> = { all: rows as R[], active: [], suspended: [], expired: [], none: [] }
  for (const r of rows) {
    const status = r.current?.status
    if (status === 'active') out.active.push(r)
    else if (status === 'suspended') out.suspended.push(r)
    else if (status === 'expired' || status === 'exhausted') out.expired.push(r)
    else if (status === undefined || status === 'cancelled') out.none.push(r)
  }
  return out
}

/** For each filter, the number of loaded rows it would show (one pass over the rows). */
export function filterCounts(rows: readonly Pick<MemberRow, 'current'>[]): Record<MemberFilter, number> {
  const counts: Record<MemberFilter, number> = { all: rows.length, active: 0, suspended: 0, expired: 0, none: 0 }
  for (const r of rows) {
    for (const f of memberFilters) if (f !== 'all' && rowMatches(r, f)) counts[f]++
  }
  return counts
}

export type CertTone = 'red' | 'amber' | 'green'

/** How the list shows a certificate: missing or expired in red, due within 30 days amber, else green. */
export function certificateState(cert: Pick<Certificate, 'expiresOn'> | null | undefined, today: string):
  { tone: CertTone; state: 'missing' | 'expired' | 'valid' } {
  if (!cert) return { tone: 'red', state: 'missing' }
  if (cert.expiresOn < today) return { tone: 'red', state: 'expired' }
  return { tone: cert.expiresOn <= addDays(today, 30) ? 'amber' : 'green', state: 'valid' }
}

/** Whether the member page shows the certificate in red: none, or expired before today. */
export function certificateRed(cert: Pick<Certificate, 'expiresOn'> | null | undefined, today: string): boolean {
  return !cert || cert.expiresOn < today
}

/** The form's fields in their order; the required ones and the length limits. */
export const memberFields = Object.freeze([
  'firstName', 'lastName', 'birthDate', 'taxCode', 'sex', 'email', 'phone',
  'street', 'postalCode', 'city', 'province', 'notes',
] as const)
export type MemberField = (typeof memberFields)[number]
export type MemberFormTexts = Record<MemberField, string>

export const requiredFields: ReadonlySet<MemberField> = new Set(['firstName', 'lastName'])
export const fieldMaxLength: Partial<Record<MemberField, number>> = Object.freeze({ taxCode: 16, postalCode: 10, province: 2 })
/** Sent as trimmed text even when empty; the others become null when empty. */
const textFields: ReadonlySet<MemberField> = new Set(['firstName', 'lastName', 'notes'])

/** One text per field from an initial object; a missing value is the empty text. */
export function formTexts(initial: Partial<Record<string, unknown>> | null | undefined): MemberFormTexts {
  const out = {} as MemberFormTexts
  for (const f of memberFields) {
    const v = initial?.[f]
    out[f] = v === null || v === undefined ? '' : String(v)
  }
  return out
}

/** The input of a create or an update: exactly the twelve keys, trimmed, blanks as null but for the names and notes. */
export function formToInput(texts: MemberFormTexts): Required<Omit<MemberInput, 'athleteKey'>> {
  const out: Record<string, string | null> = {}
  for (const f of memberFields) {
    const v = (texts[f] ?? '').trim()
    out[f] = textFields.has(f) || v !== '' ? v : null
  }
  return out as Required<Omit<MemberInput, 'athleteKey'>>
}

/** The address: street, postal code, city and "(province)", the present parts joined by spaces. */
export function addressLine(m: Pick<Member, 'street' | 'postalCode' | 'city' | 'province'>): string {
  const parts = [m.street, m.postalCode, m.city, m.province ? `(${m.province})` : null]
  return parts.filter((p): p is string => typeof p === 'string' && p.trim() !== '').join(' ')
}

export type PersonalLine = { key: 'birthDate' | 'taxCode' | 'sex' | 'email' | 'phone' | 'address' | 'notes'; value: string }

/** The personal data lines of the side column, the empty ones left out (birth date and sex as stored). */
export function personalLines(m: Member): PersonalLine[] {
  const lines: PersonalLine[] = [
    { key: 'birthDate', value: m.birthDate ?? '' },
    { key: 'taxCode', value: m.taxCode ?? '' },
    { key: 'sex', value: m.sex ?? '' },
    { key: 'email', value: m.email ?? '' },
    { key: 'phone', value: m.phone ?? '' },
    { key: 'address', value: addressLine(m) },
    { key: 'notes', value: m.notes ?? '' },
  ]
  return lines.filter((l) => l.value.trim() !== '')
}

/** The last name and the first name separated by a space. */
export function memberName(m: Pick<Member, 'firstName' | 'lastName'>): string {
  return [m.lastName, m.firstName].filter((s) => s !== '').join(' ')
}
