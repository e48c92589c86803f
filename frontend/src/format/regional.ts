// Regional formats: currency symbol and position, separators, date format,
// clock and week start. They follow the interface language until the user
// saves formats of their own (meta key "regional").
import { reactive, ref } from 'vue'
import { getMeta, setMeta, type StoreHandle } from '../db'

export const dateFormats = Object.freeze(['dd/mm/yyyy', 'mm/dd/yyyy', 'yyyy-mm-dd', 'dd.mm.yyyy', 'dd-mm-yyyy'] as const)
export const thousandsSeparators = Object.freeze(['.', ',', "'", ' ', ''] as const)
export const weekStarts = Object.freeze(['MO', 'SU', 'SA'] as const)
export const currencyPositions = Object.freeze(['before', 'after'] as const)
export const decimalSeparators = Object.freeze([',', '.'] as const)
export const timeFormats = Object.freeze(['24h', '12h'] as const)

export type DateFormat = (typeof dateFormats)[number]
export type ThousandsSeparator = (typeof thousandsSeparators)[number]

export interface RegionalFormats {
  currencySymbol: string
  currencyPosition: 'before' | 'after'
  decimalSeparator: ',' | '.'
  thousandsSeparator: ThousandsSeparator
  dateFormat: DateFormat
  timeFormat: '24h' | '12h'
  weekStart: 'MO' | 'SU' | 'SA'
}

const FALLBACK: RegionalFormats = Object.freeze({
  currencySymbol: '€',
  currencyPosition: 'after',
  decimalSeparator: ',',
  thousandsSeparator: '.',
  dateFormat: 'dd/mm/yyyy',
  timeFormat: '24h',
  weekStart: 'MO',
}) as RegionalFormats

const otherSeparator = (decimal: string) => (decimal === ',' ? '.' : ',')

function numberSeparators(locale: string): Pick<RegionalFormats, 'decimalSeparator' | 'thousandsSeparator'> {
  const parts = new Intl.NumberFormat(locale).formatToParts(1234567.5)
  const decimalSeparator = parts.find((p) => p.type === 'decimal')?.value === ',' ? ',' : '.'
  const group = parts.find((p) => p.type === 'group')
  let thousands: string
  if (!group) thousands = ''
  else {
    thousands = group.value.replace(/\s/g, ' ').replace(/\u2019/g, "'")
    if (!(thousandsSeparators as readonly string[]).includes(thousands) || thousands === decimalSeparator) {
      thousands = otherSeparator(decimalSeparator)
    }
  }
  return { decimalSeparator, thousandsSeparator: thousands as ThousandsSeparator }
}

function currencyPosition(locale: string): 'before' | 'after' {
  const parts = new Intl.NumberFormat(locale, { style: 'currency', currency: 'EUR' }).formatToParts(1)
  const cur = parts.findIndex((p) => p.type === 'currency')
  const digits = parts.findIndex((p) => p.type === 'integer')
  return cur >= 0 && digits >= 0 && cur < digits ? 'before' : 'after'
}

function dateFormatOf(locale: string): DateFormat {
  const parts = new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' })
    .formatToParts(new Date(Date.UTC(2026, 9, 6)))
  const order = parts.filter((p) => p.type === 'day' || p.type === 'month' || p.type === 'year').map((p) => p.type[0]).join('')
  if (order === 'mdy') return 'mm/dd/yyyy'
  if (order === 'ymd') return 'yyyy-mm-dd'
  const lit = parts.find((p) => p.type === 'literal')
  const sep = lit ? lit.value.trim() || '/' : '/'
  if (sep === '.') return 'dd.mm.yyyy'
  if (sep === '-') return 'dd-mm-yyyy'
  return 'dd/mm/yyyy'
}

function timeFormatOf(locale: string): '24h' | '12h' {
  const cycle = new Intl.DateTimeFormat(locale, { hour: 'numeric' }).resolvedOptions().hourCycle
  return cycle === 'h12' || cycle === 'h11' ? '12h' : '24h'
}

/** The formats that a language suggests, from the platform's internationalisation. */
export function regionalDefaults(locale: string): RegionalFormats {
  try {
    return {
      currencySymbol: '€',
      currencyPosition: currencyPosition(locale),
      ...numberSeparators(locale),
      dateFormat: dateFormatOf(locale),
      timeFormat: timeFormatOf(locale),
      weekStart: 'MO',
    }
  } catch {
    return { ...FALLBACK }
  }
}

const pick = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T =>
  typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback

/** A complete, valid set of formats from a saved value; invalid fields take the locale's defaults. */
export function normalizeRegional(saved: unknown, locale = 'it'): RegionalFormats {
  const d = regionalDefaults(locale)
  const s = (saved !== null && typeof saved === 'object' ? saved : {}) as Record<string, unknown>
  const rawSymbol = s.currencySymbol === undefined || s.currencySymbol === null ? '' : String(s.currencySymbol)
  const symbol = Array.from(rawSymbol.trim()).slice(0, 5).join('')
  const out: RegionalFormats = {
    currencySymbol: symbol || '€',
    currencyPosition: pick(s.currencyPosition, currencyPositions, d.currencyPosition),
    decimalSeparator: pick(s.decimalSeparator, decimalSeparators, d.decimalSeparator),
    thousandsSeparator: pick(s.thousandsSeparator, thousandsSeparators, d.thousandsSeparator),
    dateFormat: pick(s.dateFormat, dateFormats, d.dateFormat),
    timeFormat: pick(s.timeFormat, timeFormats, d.timeFormat),
    weekStart: pick(s.weekStart, weekStarts, d.weekStart),
  }
  if (out.thousandsSeparator === out.decimalSeparator) {
    out.thousandsSeparator = otherSeparator(out.decimalSeparator) as ThousandsSeparator
  }
  return out
}

/** The formats in force, shared by the whole front-end. */
export const regionalFormats = reactive<RegionalFormats>(regionalDefaults('it'))
/** Whether the formats in force come from a saved value. */
export const regionalSaved = ref(false)

function putInForce(value: RegionalFormats) {
  Object.assign(regionalFormats, value)
}

/** Reads the saved formats (or takes the language's); a failed read rejects. */
export async function loadRegionalFormats(db: StoreHandle, locale: string): Promise<void> {
  const saved = await getMeta(db, 'regional')
  regionalSaved.value = saved !== undefined
  putInForce(saved !== undefined ? normalizeRegional(saved, locale) : regionalDefaults(locale))
}

export async function saveRegionalFormats(db: StoreHandle, value: unknown): Promise<RegionalFormats> {
  const n = normalizeRegional(value)
  await setMeta(db, 'regional', n)
  regionalSaved.value = true
  putInForce(n)
  return n
}

/** Follows the interface language while nothing is saved. */
export function followLanguage(locale: string): void {
  if (!regionalSaved.value) putInForce(regionalDefaults(locale))
}

const pad2 = (n: number) => String(n).padStart(2, '0')

/** 'HH:MM' on the clock in force; anything else gives the empty text. */
export function formatTime(hhmm: unknown): string {
  if (typeof hhmm !== 'string') return ''
  const m = /^(\d{2}):(\d{2})$/.exec(hhmm)
  if (!m) return ''
  const h = Number(m[1])
  const min = Number(m[2])
  if (h > 23 || min > 59) return ''
  if (regionalFormats.timeFormat === '24h') return hhmm
  return `${h % 12 || 12}:${m[2]} ${h < 12 ? 'AM' : 'PM'}`
}

export function formatHour(hour: number): string {
  if (regionalFormats.timeFormat === '24h') return pad2(hour)
  return `${hour % 12 || 12} ${hour % 24 < 12 ? 'AM' : 'PM'}`
}

/** The date format as a placeholder ('gg/mm/aaaa' in Italian). */
export function datePlaceholder(locale: string): string {
  const f = regionalFormats.dateFormat
  return /^it\b/i.test(locale) ? f.replace(/d/g, 'g').replace(/y/g, 'a') : f
}
