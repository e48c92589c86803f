// A tablet at the entrance as a small Node client of the check-in server's
// signed protocol: it pairs with the code of a pairing address, then sends
// check-ins signed with the secret it was given, over HTTPS trusting only the
// studio's root certificate.
import { createHash, createHmac } from 'node:crypto'
import { request } from 'node:https'

const pad2 = (n) => String(n).padStart(2, '0')
/** The device's local time, 'YYYY-MM-DDTHH:MM:SS'. */
export function deviceTime(at = new Date()) {
  return `${at.getFullYear()}-${pad2(at.getMonth() + 1)}-${pad2(at.getDate())}T${pad2(at.getHours())}:${pad2(at.getMinutes())}:${pad2(at.getSeconds())}`
}

/** The PEM text of a DER certificate given in Base64. */
export const pemOf = (derBase64) => `-----BEGIN CERTIFICATE-----\n${derBase64.match(/.{1,64}/g).join('\n')}\n-----END CERTIFICATE-----\n`

/** The pairing code of a pairing address (its `t` query value). */
export function pairingCode(url) {
  const u = new URL(url)
  return u.searchParams.get('t') ?? new URLSearchParams(u.hash.slice(1)).get('t')
}

function post(origin, ca, path, body, headers = {}) {
  const u = new URL(path, origin)
  return new Promise((resolve, reject) => {
    const req = request({
      host: u.hostname, port: u.port, path: u.pathname, method: 'POST', ca,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), ...headers },
    }, (res) => {
      const chunks = []
      res.on('data', (c) => chunks.push(c))
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8')
        let json = null
        try { json = JSON.parse(text) } catch { /* not JSON */ }
        resolve({ status: res.statusCode, text, json })
      })
    })
    req.on('error', reject)
    req.end(body)
  })
}

export class Tablet {
  constructor(origin, caPem) { this.origin = origin; this.ca = caPem; this.seq = 0; this.token = ''; this.secret = '' }

  async pair(code, name) {
    const r = await post(this.origin, this.ca, '/api/pair', JSON.stringify({ codice: code, nome: name }))
    if (r.status === 200) {
      this.token = r.json.token
      this.secret = r.json.signSecret
    }
    return r
  }

  /** One signed request: method, path, time, sequence and the body's SHA-256, joined by new lines. */
  signed(path, payload, at = new Date()) {
    const body = JSON.stringify(payload)
    const time = deviceTime(at)
    const seq = String(++this.seq)
    const digest = createHash('sha256').update(body).digest('hex')
    const text = ['POST', path, time, seq, digest].join('\n')
    const mac = createHmac('sha256', Buffer.from(this.secret, 'hex')).update(text).digest('hex')
    return post(this.origin, this.ca, path, body, {
      authorization: `Bearer ${this.token}`, 'x-vt-time': time, 'x-vt-seq': seq, 'x-vt-signature': mac,
    })
  }

  checkIn(credentials) { return this.signed('/api/visit', credentials) }
}
