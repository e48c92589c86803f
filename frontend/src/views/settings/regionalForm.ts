// The pure side of the regional-formats card: the choices each select offers
// and the preview line, computed with a form's values instead of the formats
// in force.
import { toRaw } from 'vue'
import {
  formatDate, formatMoney, formatTime, normalizeRegional, regionalFormats, thousandsSeparators, type RegionalFormats,
  type ThousandsSeparator,
} from '../../format'

/** The thousands separators a decimal separator leaves (never the same character). */
export function thousandsChoices(decimal: string): ThousandsSeparator[] {
  return thousandsSeparators.filter((s) => s !== decimal)
}

/** The days whose names stand for the week starts: 5, 4 and 3 October 2026. */
const WEEK_START_DAYS = { MO: 5, SU: 4, SA: 3 } as const

/** The full weekday name of a week start in a language. */
export function weekStartName(start: keyof typeof WEEK_START_DAYS, locale: string): string {
  const day = new Date(Date.UTC(2026, 9, WEEK_START_DAYS[start]))
  try {
    return new Intl.DateTimeFormat(locale, { weekday: 'long', timeZone: 'UTC' }).format(day)
  } catch {
    return new Intl.DateTimeFormat('en', { weekday: 'long', timeZone: 'UTC' }).format(day)
  }
}

/**
 * Runs `fn` with `formats` standing in for the formats in force. The swap goes
 * to the raw object, so nothing that watches the formats sees it.
 */
export function withFormats<T>(formats: RegionalFormats, fn: () => T): T {
  const raw = toRaw(regionalFormats)
  const kept = { ...raw }
  Object.assign(raw, formats)
  try {
    return fn()
  } finally {
    Object.assign(raw, kept)
  }
}

/** The preview: an amount, a date and a time in the form's formats, joined by " · ". */
export function previewText(form: unknown, locale: string): string {
  const f = normalizeRegional(form, locale)
  return withFormats(f, () => [formatMoney(123456), formatDate('2026-10-06'), formatTime('19:30')].join(' · '))
}
