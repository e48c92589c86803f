// Typing and reading dates in the regional date format ("dd/mm/yyyy" and the like).
import { parseIsoDate, isoDate } from '../format/format'

export interface DateLayout {
  sep: string
  parts: Array<{ key: 'd' | 'm' | 'y'; size: number }>
}

export function dateLayout(format: string): DateLayout {
  const sep = Array.from(format).find((c) => c !== 'd' && c !== 'm' && c !== 'y') ?? '/'
  const parts = format.split(sep).filter(Boolean).map((p) => ({ key: p[0] as 'd' | 'm' | 'y', size: p.length }))
  return { sep, parts }
}

/** Keeps at most 8 digits and cuts them into the format's parts, joined by its separator. */
export function maskDate(typed: string, format: string): string {
  const { sep, parts } = dateLayout(format)
  const digits = typed.replace(/\D/g, '').slice(0, 8)
  const out: string[] = []
  let i = 0
  for (const p of parts) {
    if (i >= digits.length) break
    out.push(digits.slice(i, i + p.size))
    i += p.size
  }
  return out.join(sep)
}

const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0
const monthDays = (y: number, m: number) => [31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]

/** 'YYYY-MM-DD' when the text is a complete, real date in the format; else ''. */
export function readDate(text: string, format: string): string {
  const { sep, parts } = dateLayout(format)
  const pieces = text.split(sep)
  if (pieces.length !== 3 || parts.length !== 3) return ''
  const v: Record<string, number> = {}
  for (let i = 0; i < 3; i++) {
    if (pieces[i].length !== parts[i].size || !/^\d+$/.test(pieces[i])) return ''
    v[parts[i].key] = Number(pieces[i])
  }
  const { d, m, y } = v
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > monthDays(y, m)) return ''
  return isoDate(y, m, d)
}

/** An ISO date written in the format; '' for anything that is not 'YYYY-MM-DD'. */
export function writeDate(iso: unknown, format: string): string {
  const p = parseIsoDate(iso)
  if (!p) return ''
  return format
    .replace('dd', String(p.d).padStart(2, '0'))
    .replace('mm', String(p.m).padStart(2, '0'))
    .replace('yyyy', String(p.y).padStart(4, '0'))
}
