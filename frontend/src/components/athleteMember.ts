// The rules of the athlete's link to a studio member: the name split that
// pre-fills a new member, and the members offered for a link.
import { crmErrorKey } from '../crm/api'
import type { Member } from '../crm/records'

/** The CRM text of a failure by its code; "Something went wrong." for a code without a text. */
export function crmErrorText(e: unknown, t: (key: string) => string, te: (key: string) => boolean): string {
  const key = crmErrorKey(e)
  return te(key) ? t(key) : t('crm.errors.generic')
}

/** The first word as first name, the other words (single blanks) as last name. */
export function splitDisplayName(name: unknown): { firstName: string; lastName: string } {
  const words = String(name ?? '').trim().split(/\s+/).filter((w) => w !== '')
  return { firstName: words[0] ?? '', lastName: words.slice(1).join(' ') }
}

export const MAX_LINK_CANDIDATES = 20

/** The searched members that no athlete is linked to, the first 20 in the answer's order. */
export function unlinkedCandidates(rows: ReadonlyArray<{ member: Member }>): Member[] {
  return rows.map((r) => r.member).filter((m) => !m.athleteKey).slice(0, MAX_LINK_CANDIDATES)
}
