// The tablet page over fakes: the real document in jsdom, a scripted server
// behind fetch, storage that can refuse writes, a camera, a detector and the
// fake clock of Vitest.
import { readFileSync } from 'node:fs'
import { createHash, createHmac, randomUUID, webcrypto } from 'node:crypto'
import { join } from 'node:path'
import { vi } from 'vitest'
import { creaKiosk } from '../../src/kiosk'
import type { Ambiente } from '../../src/pagina'

export const SEGRETO = 'ab'.repeat(32)
export const TOKEN = 'c0ffee'.repeat(10)

const pagina = readFileSync(join(__dirname, '..', '..', 'src', 'index.html'), 'utf8')

// Web Crypto's answers computed at once, so that only the fake clock decides
// when things happen; the shared vector is also checked with the real one.
export const criptoSubito = {
  getRandomValues: <T extends ArrayBufferView>(a: T) => webcrypto.getRandomValues(a as any) as T,
  randomUUID: () => randomUUID(),
  subtle: {
    digest: async (_alg: string, data: Uint8Array) => new Uint8Array(createHash('sha256').update(data).digest()).buffer,
    importKey: async (_f: string, raw: Uint8Array) => ({ raw: Buffer.from(raw) }),
    sign: async (_alg: string, key: { raw: Buffer }, data: Uint8Array) =>
      new Uint8Array(createHmac('sha256', key.raw).update(data).digest()).buffer,
  },
} as unknown as Crypto

export function memoria(iniziale: Record<string, string> = {}) {
  const m = new Map(Object.entries(iniziale))
  return {
    m,
    rifiuta: false,
    getItem(k: string) { return m.has(k) ? m.get(k)! : null },
    setItem(k: string, v: string) { if (this.rifiuta) throw new DOMException('full', 'QuotaExceededError'); m.set(k, String(v)) },
    removeItem(k: string) { m.delete(k) },
  }
}

export type Richiesta = { url: string; path: string; headers: Record<string, string>; body: string; init: RequestInit }
export type Risposta = { status: number; body?: unknown } | 'rete' | 'appesa'

// A server that answers from a script, one answer per call, or from a handler.
export function server() {
  const richieste: Richiesta[] = []
  const coda: Risposta[] = []
  let gestore: ((r: Richiesta) => Risposta) | null = null
  const fetch = (url: string, init: RequestInit): Promise<Response> => {
    const u = new URL(url)
    const r: Richiesta = { url, path: u.pathname, headers: { ...(init.headers as Record<string, string>) }, body: String(init.body), init }
    richieste.push(r)
    const a = coda.length ? coda.shift()! : gestore ? gestore(r) : { status: 500, body: { error: 'internal' } }
    if (a === 'rete') return Promise.reject(new TypeError('Failed to fetch'))
    if (a === 'appesa') {
      return new Promise((_, rifiuta) => init.signal?.addEventListener('abort', () => rifiuta(new DOMException('aborted', 'AbortError'))))
    }
    const testo = typeof a.body === 'string' ? a.body : a.body === undefined ? '' : JSON.stringify(a.body)
    return Promise.resolve(new Response(testo, { status: a.status }))
  }
  return {
    fetch, richieste,
    rispondi(...a: Risposta[]) { coda.push(...a) },
    gestisci(g: (r: Richiesta) => Risposta) { gestore = g },
    corpi(path: string) { return richieste.filter((r) => r.path === path).map((r) => JSON.parse(r.body)) },
  }
}

export function traccia(opzioni: { facing?: string; deviceId?: string } = {}) {
  const t = { stopped: false, stop() { t.stopped = true }, getSettings: () => ({ facingMode: opzioni.facing, deviceId: opzioni.deviceId }) }
  return t
}
export function flusso(opzioni: { facing?: string; deviceId?: string } = {}) {
  const t = traccia(opzioni)
  return { t, getTracks: () => [t], getVideoTracks: () => [t] } as any
}

export type Opzioni = {
  percorso?: string
  ricerca?: string
  lingua?: string
  collegato?: boolean
  archivio?: Record<string, string>
  mediaDevices?: any
  serviceWorker?: any
  BarcodeDetector?: any
  jsQR?: Ambiente['jsQR']
}

export function banco(o: Opzioni = {}) {
  // jsdom plays no media.
  HTMLMediaElement.prototype.play = () => Promise.resolve()
  document.documentElement.innerHTML = pagina.replace(/^<!doctype html>\s*<html[^>]*>/i, '').replace(/<\/html>\s*$/i, '')
  const archivio = memoria({
    ...(o.collegato === false ? {} : { 'vt-kiosk-token': TOKEN, 'vt-kiosk-secret': SEGRETO, 'vt-kiosk-seq': '0' }),
    ...o.archivio,
  })
  const srv = server()
  const storia: string[] = []
  const amb: Ambiente = {
    document,
    location: { origin: 'https://192.168.1.20:8443', pathname: o.percorso ?? '/', search: o.ricerca ?? '' },
    history: { replaceState: (_d, _u, url) => { storia.push(url) } },
    storage: archivio,
    fetch: srv.fetch,
    crypto: criptoSubito,
    navigator: {
      language: o.lingua ?? 'it-IT',
      mediaDevices: o.mediaDevices,
      serviceWorker: o.serviceWorker ?? { register: () => Promise.resolve({}) },
    },
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h),
    BarcodeDetector: o.BarcodeDetector,
    jsQR: o.jsQR,
  }
  const k = creaKiosk(amb)
  const el = (id: string) => document.getElementById(id)!
  const visibile = (id: string) => !el(id).classList.contains('nascosto')
  const testo = (id: string) => el(id).textContent ?? ''
  return { ...k, amb, archivio, srv, storia, el, visibile, testo }
}

// Lets pending promises (Web Crypto, fetch, JSON) settle without moving the clock far.
// Web Crypto answers from Node's thread pool, so real turns of the event loop
// are given as well as the fake clock's.
async function giri(n: number) {
  for (let i = 0; i < n; i++) {
    await new Promise((r) => setImmediate(r))
    await vi.advanceTimersByTimeAsync(0)
  }
}
export async function assesta(ms = 0) {
  await giri(12)
  if (ms) {
    await vi.advanceTimersByTimeAsync(ms)
    await giri(12)
  }
}

export function accesa(ms = Date.UTC(2026, 2, 14, 8, 0, 0)) {
  vi.useFakeTimers({ now: ms, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
}
