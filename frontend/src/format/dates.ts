// Calendar-day helpers on 'YYYY-MM-DD' texts and the UTC calendar, free of the
// reactive regional formats so that pure modules can load them on their own.

const pad2 = (n: number) => String(n).padStart(2, '0')

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/

export function parseIsoDate(text: unknown): { y: number; m: number; d: number } | null {
  if (typeof text !== 'string') return null
  const m = ISO_DATE.exec(text)
  return m ? { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) } : null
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
