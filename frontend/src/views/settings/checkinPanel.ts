// Rules of the check-in server panel: the port field, the start error's text,
// the pairing countdown, a device's clock drift, the server's addresses and
// the stamps of devices.
import { localNow } from '../../crm/api'
import type { DeviceView, StatoIngressi } from '../../crm/ingressi'
import { formatDate, formatTime } from '../../format'

export const DEFAULT_PORT = 8787
export const PANEL_REFRESH_MS = 30_000
export const COUNTDOWN_TICK_MS = 1_000
export const DRIFT_LIMIT_S = 120
export const ROOT_FILE = 'ventora-studio.crt'
export const ROOT_TYPE = 'application/x-x509-ca-cert'

/** The port typed, or null when it is not 1024..65535 in ASCII digits. */
export function parsePort(text: string): number | null {
  const s = text.trim()
  if (!/^[0-9]+$/.test(s)) return null
  const n = Number(s)
  return n >= 1024 && n <= 65535 ? n : null
}

/** A valid port that differs from the stored one, or the same after a failed start. */
export function portCanApply(text: string, porta: number, stato: StatoIngressi | null): boolean {
  const n = parsePort(text)
  return n !== null && (n !== porta || !!stato?.errore)
}

type T = (key: string, values?: Record<string, unknown>) => string
type Has = (key: string) => boolean

export function errorText(stato: StatoIngressi | null, t: T, has: Has): string | null {
  if (!stato?.errore) return null
  if (stato.tipoErrore) {
    const key = `crm.checkinSettings.serverErrors.${stato.tipoErrore}`
    if (has(key)) return t(key)
  }
  return stato.errore
}

export const activeDevices = (devices: DeviceView[]) => devices.filter((d) => !d.revokedAt)

export const secondsLeft = (scade: number, nowMs: number) => Math.max(0, scade - Math.floor(nowMs / 1000))

export function countdown(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds))
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`
}

export const addressUrls = (stato: StatoIngressi | null) =>
  (stato?.indirizzi ?? []).map((ip) => `https://${ip}:${stato!.porta}`)

export function certificateUrl(stato: StatoIngressi | null): string | null {
  const list = addressUrls(stato)
  return list.length ? `${list[0]}/certificato` : null
}

/** Host and port of an address (its third "/"-separated piece). */
export const hostOf = (url: string) => url.split('/')[2] ?? url

/** A device stamp (UTC, ending in Z) as the local date and time; "—" when empty or unreadable. */
export function stampText(stamp: string | null | undefined): string {
  if (!stamp) return '—'
  const d = new Date(stamp)
  if (Number.isNaN(d.getTime())) return '—'
  const local = localNow(d)
  return `${formatDate(local.slice(0, 10))} ${formatTime(local.slice(11, 16))}`
}

/** The clock drift line of a device, or null when within two minutes. */
export function driftText(device: Pick<DeviceView, 'name' | 'clockSkewSeconds'>, t: T): string | null {
  const skew = device.clockSkewSeconds
  if (typeof skew !== 'number' || !Number.isFinite(skew) || Math.abs(skew) <= DRIFT_LIMIT_S) return null
  const n = Math.round(Math.abs(skew) / 60)
  return t(skew > 0 ? 'crm.checkinSettings.clockBehind' : 'crm.checkinSettings.clockAhead', { nome: device.name, n })
}

/** The bytes of a standard Base64 text. */
export function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const bin = atob(text)
  const out = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i)
  return out
}
