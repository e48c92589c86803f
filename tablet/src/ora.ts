// The tablet's clock: local wall-clock times as the server reads them, and
// whether the server's measured offset means the clock is out of sync.
import { COSTANTI } from './pagina'

const RE_ORA = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/

// The local wall-clock time as "%Y-%m-%dT%H:%M:%S".
export function oraLocale(ms: number): string {
  const d = new Date(ms)
  const due = (n: number) => String(n).padStart(2, '0')
  return `${String(d.getFullYear()).padStart(4, '0')}-${due(d.getMonth() + 1)}-${due(d.getDate())}` +
    `T${due(d.getHours())}:${due(d.getMinutes())}:${due(d.getSeconds())}`
}

// A local time text back to milliseconds, or null when it is not one.
export function leggiOraLocale(testo: unknown): number | null {
  if (typeof testo !== 'string') return null
  const m = RE_ORA.exec(testo)
  if (!m) return null
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number)
  const t = new Date(y, mo - 1, d, h, mi, s)
  if (t.getFullYear() !== y || t.getMonth() !== mo - 1 || t.getDate() !== d || t.getHours() !== h ||
      t.getMinutes() !== mi || t.getSeconds() !== s) return null
  return t.getTime()
}

export function scartoStorto(secondi: unknown): boolean {
  return typeof secondi === 'number' && Number.isFinite(secondi) && Math.abs(secondi) > COSTANTI.tolleranzaOrologio
}
