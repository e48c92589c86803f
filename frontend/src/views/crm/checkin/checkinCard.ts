// Rules of a member's check-in card: the QR's content and image, the file
// name of the saved image, the share message and its links, and the printed
// card.
import { safeFileName } from '../../../platform/fileName'
import QRCode from 'qrcode'
import { QR_PREFIX } from '../visits/visitsDesk'

export interface CardMember {
  firstName?: string | null
  lastName?: string | null
  phone?: string | null
  email?: string | null
}

type T = (key: string, values?: Record<string, unknown>) => string

export const fullName = (m: CardMember) => `${m.firstName ?? ''} ${m.lastName ?? ''}`.trim()

export function imageFileName(m: CardMember): string {
  return safeFileName(`qr-${m.lastName ?? ''}-${m.firstName ?? ''}.png`.toLowerCase().replace(/\s+/g, '-'))
}

export const qrContent = (code: string) => QR_PREFIX + code

/** The PNG data URL of a text's QR code: quiet zone 1, 240 px, level M. */
export function qrDataUrl(text: string): Promise<string> {
  return QRCode.toDataURL(text, { margin: 1, width: 240, errorCorrectionLevel: 'M' })
}

export function shareMessage(m: CardMember, pin: string | null | undefined, pinEnabled: boolean, t: T): string {
  let text = t('crm.checkin.message', { nome: m.firstName ?? '' })
  if (pinEnabled && pin) text += '\n' + t('crm.checkin.messagePin', { pin })
  return text
}

export const WHATSAPP_HOST = 'https://wa.me/'

/** The digits of a phone for click-to-chat: a leading "00" dropped, then anything not a digit. */
export function whatsappDigits(phone: string | null | undefined): string {
  let p = (phone ?? '').trim()
  if (p.startsWith('00')) p = p.slice(2)
  return p.replace(/[^0-9]/g, '')
}

export function whatsappLink(phone: string | null | undefined, message: string): string | null {
  const digits = whatsappDigits(phone)
  if (!digits) return null
  return `${WHATSAPP_HOST}${digits}?text=${encodeURIComponent(message)}`
}

/** A mailto link; the address is percent-encoded so it cannot add recipients or change the message. */
export function mailLink(email: string | null | undefined, subject: string, message: string): string | null {
  const address = (email ?? '').trim()
  if (!address) return null
  return `mailto:${encodeURIComponent(address)}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(message)}`
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const escapeHtml = (s: string) => s.replace(/[&<>"']/g, (c) => ESCAPES[c])

/** The one-page document of the printed card. */
export function printDocument(name: string, qrImage: string, pinLabel: string, pin: string | null, pinEnabled: boolean): string {
  const n = escapeHtml(name)
  const pinLine = pinEnabled && pin
    ? `<p style="font-size:22px;margin:12px 0">${escapeHtml(pinLabel)}: <b>${escapeHtml(pin)}</b></p>`
    : ''
  return '<!doctype html><html><head><meta charset="utf-8"><title>' + n + '</title></head>'
    + '<body style="font-family:sans-serif;text-align:center;margin:40px">'
    + `<h1 style="font-size:28px;margin:0 0 16px">${n}</h1>`
    + `<img src="${escapeHtml(qrImage)}" width="260" height="260" style="width:260px;height:260px" alt="QR">`
    + pinLine + '</body></html>'
}

export const PRINT_FRAME_LIFE_MS = 1_000

/**
 * Prints a document through an invisible frame appended to the page; the frame
 * goes 1 s after its load in any case. `onFail` hears a failure of the print.
 */
export function printThroughFrame(html: string, onFail: () => void): HTMLIFrameElement {
  const frame = document.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  Object.assign(frame.style, { position: 'fixed', width: '0', height: '0', border: '0', visibility: 'hidden', right: '0', bottom: '0' })
  frame.onload = () => {
    try {
      const w = frame.contentWindow
      if (!w) throw new Error('no frame window')
      w.focus()
      w.print()
    } catch {
      onFail()
    } finally {
      setTimeout(() => frame.remove(), PRINT_FRAME_LIFE_MS)
    }
  }
  frame.srcdoc = html
  document.body.appendChild(frame)
  return frame
}

/** The bytes of a base64 data URL as a Blob of its type. */
export function dataUrlBlob(url: string): Blob {
  const m = /^data:([^;,]+)?(;base64)?,(.*)$/s.exec(url)
  if (!m || !m[2]) throw new Error('not a base64 data URL')
  const bin = atob(m[3])
  const bytes = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i)
  return new Blob([bytes], { type: m[1] ?? 'application/octet-stream' })
}
