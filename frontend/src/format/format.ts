// Money, calendar and session formatters, all reading the regional formats in force.
import { regionalFormats } from './regional'
import { parseIsoDate } from './dates'

const pad2 = (n: number) => String(n).padStart(2, '0')
const symbolLength = (s: string) => Array.from(s).length

function groupDigits(units: string, sep: string): string {
  if (!sep) return units
  let out = ''
  for (let i = 0; i < units.length; i++) {
    if (i > 0 && (units.length - i) % 3 === 0) out += sep
    out += units[i]
  }
  return out
}

/** Cents as money in the regional formats ('1.234,56 €', '-€5,00', 'CHF 1.234,56'). */
export function formatMoney(cents: unknown, symbol: string = regionalFormats.currencySymbol): string {
  const n = Number(cents ?? 0)
  const v = Number.isFinite(n) ? Math.round(n) : 0
  const abs = Math.abs(v)
  const amount = groupDigits(String(Math.floor(abs / 100)), regionalFormats.thousandsSeparator)
    + regionalFormats.decimalSeparator + pad2(abs % 100)
  const sign = v < 0 ? '-' : ''
  if (regionalFormats.currencyPosition === 'before') {
    return sign + symbol + (symbolLength(symbol) > 1 ? ' ' : '') + amount
  }
  return `${sign}${amount} ${symbol}`
}

/** Cents as the text of a money field: two decimals, no grouping, no symbol. */
export function centsToInput(cents: unknown): string {
  const n = Number(cents ?? 0)
  const v = Number.isFinite(n) ? Math.round(n) : 0
  return (v / 100).toFixed(2).replace('.', regionalFormats.decimalSeparator)
}

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

/** Reads a typed amount as cents; NaN when it is not an amount. */
export function parseMoney(input: unknown): number {
  let s = String(input ?? '').trim().replace(/\s/g, '').replace(/'/g, '')
  if (s === '') return NaN
  const D = regionalFormats.decimalSeparator
  const O = D === ',' ? '.' : ','
  const others = s.split(O).length - 1
  if (!s.includes(D) && others === 1 && new RegExp(`${escapeRe(O)}\\d{1,2}$`).test(s)) s = s.replace(O, D)
  s = s.split(O).join('').replace(D, '.')
  if (!/^-?\d*\.?\d*$/.test(s) || !/\d/.test(s)) return NaN
  const n = Number(s)
  if (!Number.isFinite(n)) return NaN
  return Math.round(Number((n * 100).toFixed(6)))
}

export { parseIsoDate, isoDate, addDays, periodEnd, datePart } from './dates'

/** 'YYYY-MM-DD' in the regional date format; "—" for anything else. */
export function formatDate(text: unknown): string {
  const p = parseIsoDate(text)
  if (!p) return '—'
  return regionalFormats.dateFormat
    .replace('dd', pad2(p.d))
    .replace('mm', pad2(p.m))
    .replace('yyyy', String(p.y).padStart(4, '0'))
}

export function formatDuration(seconds: unknown): string {
  const v = Number(seconds)
  if (typeof seconds !== 'number' || !Number.isFinite(v) || v < 0) return '–'
  const s = Math.round(v)
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  const ss = s % 60
  return h >= 1 ? `${h}:${pad2(m)}:${pad2(ss)}` : `${m}:${pad2(ss)}`
}

export function formatKm(metres: unknown): string {
  if (typeof metres !== 'number' || !Number.isFinite(metres)) return '–'
  return `${(metres / 1000).toFixed(2)} km`
}

export function formatPace(secondsPerKm: unknown): string {
  if (typeof secondsPerKm !== 'number' || !Number.isFinite(secondsPerKm) || secondsPerKm <= 0) return '–'
  const r = Math.round(secondsPerKm)
  return `${Math.floor(r / 60)}:${pad2(r % 60)}/km`
}
