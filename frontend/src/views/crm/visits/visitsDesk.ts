// Rules of the visits desk: what Enter does with the field's text, and the
// banner that shows the outcome of a registration.
import type { VisitRegistration } from '../../../crm/records'

export const QR_PREFIX = 'vtz1:'
export const BANNER_MS = 4_000
export const SEARCH_DEBOUNCE_MS = 150
export const REFRESH_MS = 30_000

export const outcomeColors = Object.freeze({ warning: '#fb7185', in: '#34d399', out: '#38bdf8' })

/** What Enter does with a trimmed, non-empty text. */
export type EnterAction =
  | { kind: 'code'; code: string }
  | { kind: 'pin'; pin: string }
  | { kind: 'search'; text: string }

export function enterAction(text: string, pinEnabled: boolean): EnterAction {
  if (text.startsWith(QR_PREFIX)) return { kind: 'code', code: text }
  if (pinEnabled && /^[0-9]{6}$/.test(text)) return { kind: 'pin', pin: text }
  return { kind: 'search', text }
}

/** Whether a text is searched as a name while typing (a QR text never is). */
export function searchable(trimmed: string): boolean {
  return trimmed !== '' && !trimmed.startsWith(QR_PREFIX)
}

export interface Banner {
  note: string | null
  name: string
  label: string
  color: string
  icon: string
  warnings: string[]
}

type T = (key: string, values?: Record<string, unknown>) => string

/** The banner of a registration; `exitRequest` when it came from an exit button. */
export function bannerOf(reg: VisitRegistration, exitRequest: boolean, t: T): Banner {
  const m = reg.member
  const name = m ? `${m.firstName ?? ''} ${m.lastName ?? ''}` : ''
  const warnings = reg.warnings ?? []
  const isIn = reg.direction === 'in'
  const color = warnings.length > 0 ? outcomeColors.warning : isIn ? outcomeColors.in : outcomeColors.out
  const icon = warnings.length > 0 ? 'warning' : isIn ? 'login' : 'logout'
  let note: string | null = null
  if (reg.duplicate) note = t(exitRequest && isIn ? 'crm.visits.exitTooSoon' : 'crm.visits.duplicate')
  return {
    note,
    name,
    label: t(isIn ? 'crm.visits.in' : 'crm.visits.out'),
    color,
    icon,
    warnings: warnings.map((w) => t(`crm.visits.warning.${w}`)),
  }
}

/** HH:MM of a local stamp 'YYYY-MM-DDTHH:MM:SS'. */
export const stampTime = (at: string) => (at ?? '').slice(11, 16)

/**
 * The avatar's first and last name from a listed name, which is the last
 * name, a blank and the first name: the first word is the last name, the
 * rest the first name (so the initials read first, then last, as everywhere).
 */
export function nameParts(memberName: string): { first: string; last: string } {
  const words = (memberName ?? '').trim().split(/\s+/)
  return { first: words.slice(1).join(' '), last: words[0] ?? '' }
}

export const directionColor = (direction: string) => (direction === 'in' ? outcomeColors.in : outcomeColors.out)
