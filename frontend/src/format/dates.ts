// Calendar-day helpers on 'YYYY-MM-DD' texts and the UTC calendar, free of the
// reactive regional formats so that pure modules can load them on their own.

const pad2 = (n: number) => String(n).padStart(2, '0')

/** The value of the ASCII digits of `text` from `from` to `to` (excluded); -1 when any is not one. */
function digitsAt(text: string, from: number, to: number): number {
  let v = 0
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i) - 48
    if (c < 0 || c > 9) return -1
    v = v * 10 + c
  }
  return v
}

/** 'YYYY-MM-DD' exactly (ASCII digits, nothing before or after) as numbers; null for anything else. */
export function parseIsoDate(text: unknown): { y: number; m: number; d: number } | null {
  if (typeof text !== 'string' || text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return null
  const y = digitsAt(text, 0, 4)
  const m = digitsAt(text, 5, 7)
  const d = digitsAt(text, 8, 10)
  return y < 0 || m < 0 || d < 0 ? null : { y, m, d }
}

export function isoDate(y: number, m: number, d: number): string {
  return `${String(y).padStart(4, '0')}-${pad2(m)}-${pad2(d)}`
}

/** The date n days later on the UTC calendar. */
export function addDays(date: string, n: number): string {
  const p = parseIsoDate(date)
  if (!p) throw new RangeError(`invalid date: ${date}`)
  const t = new Date(Date.UTC(p.y, p.m - 1, p.d + n))
  return isoDate(t.getUTCFullYear(), t.getUTCMonth() + 1, t.getUTCDate())
}

const daysInMonth = (y: number, m: number) => new Date(Date.UTC(y, m, 0)).getUTCDate()

const TWO_DIGITS = Array.from({ length: 32 }, (_, n) => pad2(n))
const leapYear = (y: number) => y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0)
const MONTH_DAYS = [0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]

/**
 * `addDays(date, 1)`: the same text, without parsing the date into a time.
 * Dates of the years 1000 to 9998 are stepped on the calendar; any other
 * text goes through `addDays`.
 */
export function nextDay(date: string): string {
  const p = parseIsoDate(date)
  if (p && p.y >= 1000 && p.y <= 9998 && p.m >= 1 && p.m <= 12 && p.d >= 1) {
    const last = p.m === 2 && leapYear(p.y) ? 29 : MONTH_DAYS[p.m]
    if (p.d < last) return date.slice(0, 8) + TWO_DIGITS[p.d + 1]
    if (p.d === last) return p.m < 12 ? `${date.slice(0, 5)}${TWO_DIGITS[p.m + 1]}-01` : `${p.y + 1}-01-01`
  }
  return addDays(date, 1)
}

/** The last day of a period of n days or n months starting on `start`. */
export function periodEnd(start: string, n: number, unit: 'day' | 'month'): string {
  if (unit === 'day') return addDays(start, n - 1)
  const p = parseIsoDate(start)
  if (!p) throw new RangeError(`invalid date: ${start}`)
  const idx = p.y * 12 + (p.m - 1) + n
  const y = Math.floor(idx / 12)
  const m = idx - y * 12 + 1
  const last = daysInMonth(y, m)
  return p.d <= last ? addDays(isoDate(y, m, p.d), -1) : isoDate(y, m, last)
}

/** The first 10 characters of a time stamp. */
export function datePart(stamp: unknown): string {
  return typeof stamp === 'string' ? stamp.slice(0, 10) : ''
}
