// Typing and reading times of day in the regional clock: "18:30" in the
// 24-hour format, "6:30 PM" in the 12-hour one.
import { formatTime, regionalFormats } from '../format/regional'

const pad2 = (n: number) => String(n).padStart(2, '0')

/** 'HH:MM' when the text is a time of day in the given clock, else ''. */
export function readTime(text: string, clock: '24h' | '12h' = regionalFormats.timeFormat): string {
  const s = text.trim()
  if (clock === '24h') {
    const m = /^(\d{1,2})[:.]?(\d{2})$/.exec(s)
    if (!m) return ''
    const h = Number(m[1])
    const min = Number(m[2])
    return h <= 23 && min <= 59 ? `${pad2(h)}:${pad2(min)}` : ''
  }
  const m = /^(\d{1,2})(?:[:.]?(\d{2}))?\s*([ap])\.?\s*m?\.?$/i.exec(s)
  if (!m) return ''
  const h = Number(m[1])
  const min = m[2] === undefined ? 0 : Number(m[2])
  if (h < 1 || h > 12 || min > 59) return ''
  const pm = m[3].toLowerCase() === 'p'
  return `${pad2((h % 12) + (pm ? 12 : 0))}:${pad2(min)}`
}

/** In the 24-hour clock the digits typed are cut as "HH:MM"; the 12-hour clock keeps the text as typed. */
export function maskTime(typed: string, clock: '24h' | '12h' = regionalFormats.timeFormat): string {
  if (clock === '12h') return typed.slice(0, 8)
  const digits = typed.replace(/\D/g, '').slice(0, 4)
  return digits.length > 2 ? `${digits.slice(0, 2)}:${digits.slice(2)}` : digits
}

export const writeTime = (hhmm: unknown) => formatTime(hhmm)
