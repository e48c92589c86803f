// A scripted phone for the end-to-end sync tests, bundled into one classic
// script for a Chromium page: it makes a fixture vault, waits under
// "vtsync-" + code on the signalling server and, greeted by the dashboard,
// sends the vault in chunks; it can also read the code and the passphrase
// from the QR image of the dashboard's page. Installs `__vtPhone`.
import { Peer } from 'peerjs'
import jsQR from 'jsqr'
import { FIXTURE_ATHLETES, fixtureVaultBytes } from '../fixtures/vaultFixture'
import { toBase64, fromBase64 } from '../../src/imports/hash'
import { openBrowserDb } from '../../src/db/browser'
import { exportDashboard } from '../../src/imports/dashboardBackup'
import { activityFit } from '../fixtures/fitEncoder'

interface PhoneOptions {
  host: string
  port: number
  path: string
  code: string
  vaultBase64: string
  chunkSize?: number
}

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource))
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('')
}

/** Waits under the code; resolves when the dashboard acknowledged, with every message it sent. */
function serve(o: PhoneOptions): { ready: Promise<void>; done: Promise<unknown[]> } {
  const received: unknown[] = []
  const bytes = fromBase64(o.vaultBase64)
  const size = o.chunkSize ?? 16 * 1024
  const peer = new Peer('vtsync-' + o.code, { host: o.host, port: o.port, path: o.path, secure: false, config: { iceServers: [] }, debug: 0 })
  const ready = new Promise<void>((ok, ko) => {
    peer.on('open', () => ok())
    peer.on('error', (e) => ko(e))
  })
  const done = new Promise<unknown[]>((ok, ko) => {
    peer.on('connection', (conn) => {
      conn.on('data', async (msg: any) => {
        received.push(msg)
        if (msg?.type === 'syncHello') {
          conn.send({ type: 'syncMode', mode: 'send' })
          const count = Math.ceil(bytes.length / size)
          conn.send({ type: 'syncMeta', totalBytes: bytes.length, chunkCount: count, sha256: await sha256Hex(bytes), exportedAt: '2025-03-31T09:00:00.000Z', entryCount: 10 })
          for (let i = 0; i < count; i++) conn.send({ type: 'syncChunk', seq: i, data: bytes.slice(i * size, (i + 1) * size) })
          conn.send({ type: 'syncEnd' })
        } else if (msg?.type === 'syncAck' || msg?.type === 'syncError') {
          setTimeout(() => peer.destroy(), 200)
          ok(received)
        }
      })
      conn.on('error', ko)
    })
  })
  return { ready, done }
}

/** The sync link of a QR image given as a data address. */
async function readQr(dataUrl: string): Promise<{ code: string; passphrase: string } | null> {
  const img = new Image()
  img.src = dataUrl
  await img.decode()
  const canvas = document.createElement('canvas')
  canvas.width = img.width
  canvas.height = img.height
  const ctx = canvas.getContext('2d')!
  ctx.drawImage(img, 0, 0)
  const data = ctx.getImageData(0, 0, img.width, img.height)
  const found = jsQR(data.data, img.width, img.height)
  if (!found) return null
  const u = new URL(found.data)
  return { code: u.searchParams.get('sync') ?? '', passphrase: u.searchParams.get('k') ?? '' }
}

let pending: Promise<unknown[]> | null = null

;(globalThis as unknown as { __vtPhone: unknown }).__vtPhone = Object.freeze({
  athletes: FIXTURE_ATHLETES,
  async vault(vaultId: string, passphrase?: string): Promise<string> {
    return toBase64(await fixtureVaultBytes(vaultId, { passphrase }))
  },
  async start(o: PhoneOptions): Promise<void> {
    const s = serve(o)
    pending = s.done
    await s.ready
  },
  /** Every message of the dashboard, once it acknowledged (or refused). */
  finished(): Promise<unknown[]> {
    return pending ?? Promise.resolve([])
  },
  readQr,
  /** A run of 10 records as a FIT file. */
  fit: () => toBase64(activityFit()),
  /** A dashboard backup of this origin's store (the app's, when both pages share the origin). */
  async dashboard(): Promise<string> {
    const { blob } = await exportDashboard(await openBrowserDb(), { appVersion: '1.0.1' })
    return toBase64(new Uint8Array(await blob.arrayBuffer()))
  },
})
