// The built files as served: the document's contract with the script, the
// one classic script and its `window.kiosk`, the manifest and the service worker.
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { beforeAll, describe, expect, test, vi } from 'vitest'

const radice = join(__dirname, '..', '..')
const dist = (f: string) => join(radice, 'dist', f)
beforeAll(() => { execFileSync(process.execPath, [join(radice, 'build.mjs')], { stdio: 'ignore' }) })

describe('the document', () => {
  test('loads jsqr.js then kiosk.js, both deferred, with no inline script or style', () => {
    const html = readFileSync(dist('index.html'), 'utf8')
    const doc = new DOMParser().parseFromString(html, 'text/html')
    expect([...doc.querySelectorAll('script')].map((s) => [s.getAttribute('src'), s.defer, s.textContent])).toEqual([
      ['/jsqr.js', true, ''], ['/kiosk.js', true, ''],
    ])
    expect(doc.querySelectorAll('style, [style]')).toHaveLength(0)
    expect(html).not.toMatch(/\son[a-z]+=/i)
    expect(doc.documentElement.lang).toBe('it')
    expect(doc.title).toBe('ventora Studio · Ingresso')
    expect(doc.querySelector('meta[name=viewport]')!.getAttribute('content')).toBe(
      'width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover')
    expect(doc.querySelector('meta[name=theme-color]')!.getAttribute('content')).toBe('#000000')
    expect([...doc.querySelectorAll('link')].map((l) => l.getAttribute('href'))).toEqual(['/manifest.webmanifest', '/kiosk.css'])
    const ids = ['app', 'schermo-abbina', 'impronta-qr', 'modulo-abbina', 'nome-dispositivo', 'bottone-abbina', 'impronta-studio',
      'impronta-ricevuta', 'messaggio-abbina', 'bottone-continua', 'schermo-ingresso', 'video', 'camera-messaggio', 'camera-riprova',
      'camera-cambia', 'colonna-pin', 'pin-cifre', 'tastierino', 'pin-fermo', 'schermo-scollegato', 'esito', 'esito-testo',
      'esito-nome', 'coda-ferma', 'in-attesa', 'orologio', 'nota-certificato', 'tela']
    for (const id of ids) expect(doc.getElementById(id), id).not.toBeNull()
    expect([...doc.querySelectorAll('#tastierino button')].map((b) => b.getAttribute('data-cifra') ?? b.getAttribute('data-tasto')))
      .toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', 'cancella', '0', 'indietro'])
    expect(doc.querySelectorAll('#pin-cifre .punto')).toHaveLength(6)
    const nome = doc.getElementById('nome-dispositivo')!
    expect([nome.getAttribute('name'), nome.getAttribute('maxlength'), nome.hasAttribute('required')]).toEqual(['nome', '60', true])
    expect(doc.querySelector('#nota-certificato a')!.getAttribute('href')).toBe('/certificato')
  })
})

describe('kiosk.js', () => {
  function carica(senzaAvvio: boolean) {
    const w = window as any
    delete w.kiosk
    w.kioskSenzaAvvio = senzaAvvio
    document.documentElement.innerHTML = readFileSync(dist('index.html'), 'utf8')
      .replace(/^<!doctype html>\s*<html[^>]*>/i, '').replace(/<\/html>\s*$/i, '')
    // A classic script: evaluated as one, at the top level of the window.
    ;(0, eval)(readFileSync(dist('kiosk.js'), 'utf8'))
    return w.kiosk
  }

  test('one classic script that exposes exactly the page\'s keys and honours kioskSenzaAvvio', () => {
    const src = readFileSync(dist('kiosk.js'), 'utf8')
    expect(src).not.toMatch(/^\s*(import|export)\b/m)
    const k = carica(true)
    expect(Object.keys(k).sort()).toEqual(['CHIAVI', 'TESTI', 'stato', 't', 'impostaLingua', 'linguaDi', 'oraLocale', 'firma',
      'prossimaSeq', 'chiamata', 'abbina', 'invia', 'esito', 'coda', 'accoda', 'svuota', 'minutiCodaFerma', 'lotto',
      'scartoStorto', 'pinFermo', 'qrNuovo', 'qrNostro', 'chiudiEsito', 'premi', 'leggiQr', 'registraSW', 'avvia', 'ferma'].sort())
    expect(document.getElementById('schermo-scollegato')!.classList.contains('nascosto')).toBe(true)
    expect(k.CHIAVI).toEqual({ token: 'vt-kiosk-token', segreto: 'vt-kiosk-secret', seq: 'vt-kiosk-seq', coda: 'vt-kiosk-coda', camera: 'vt-kiosk-camera' })
    expect('creaKiosk' in window).toBe(false)
  })

  test('without kioskSenzaAvvio it starts itself when the document is already loaded', async () => {
    localStorage.clear()
    const k = carica(false)
    expect(document.getElementById('schermo-scollegato')!.classList.contains('nascosto')).toBe(false)
    await k.ferma()
  })
})

describe('manifest', () => {
  test('has the members in order', () => {
    const m = JSON.parse(readFileSync(dist('manifest.webmanifest'), 'utf8'))
    expect(Object.keys(m)).toEqual(['name', 'short_name', 'lang', 'start_url', 'scope', 'display', 'orientation',
      'background_color', 'theme_color', 'icons'])
    expect(m).toMatchObject({ name: 'ventora Studio · Ingresso', short_name: 'Ingresso', display: 'standalone', start_url: '/' })
    expect(m.icons).toEqual([
      { src: '/icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
      { src: '/icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
    ])
  })

  test.each([['icon-192.png', 192], ['icon-512.png', 512]])('%s is an 8-bit RGBA PNG of %s pixels', (f, n) => {
    const b = readFileSync(dist(f))
    expect(b.subarray(1, 4).toString()).toBe('PNG')
    expect([b.readUInt32BE(16), b.readUInt32BE(20), b[24], b[25]]).toEqual([n, n, 8, 6])
  })
})

describe('service worker', () => {
  // The worker's script over fake caches, fetch and timers.
  function lavoratore(rete: (url: string) => Promise<Response>) {
    const ascolti: Record<string, (e: any) => void> = {}
    const cache = new Map<string, Response>()
    const nomi = new Set(['vt-kiosk-v0', 'vt-kiosk-v1'])
    const self: any = {
      location: { origin: 'https://tablet.test' },
      addEventListener: (n: string, f: any) => { ascolti[n] = f },
      skipWaiting: vi.fn(), clients: { claim: vi.fn() },
    }
    const caches = {
      open: async () => ({
        addAll: async (l: string[]) => { for (const p of l) cache.set(p, new Response('kept ' + p)) },
        put: async (k: string, r: Response) => { cache.set(k, r) },
      }),
      match: async (k: string) => cache.get(k)?.clone(),
      keys: async () => [...nomi],
      delete: async (n: string) => nomi.delete(n),
    }
    new Function('self', 'caches', 'fetch', 'setTimeout', readFileSync(dist('sw.js'), 'utf8'))(
      self, caches, (r: Request) => rete(r.url), setTimeout)
    const chiedi = (url: string, method = 'GET') => {
      let risposta: Promise<Response> | undefined
      ascolti.fetch({ request: new Request(url, { method }), respondWith: (p: Promise<Response>) => { risposta = p } })
      return risposta
    }
    const attendi = async (n: string) => { let p: any; ascolti[n]({ waitUntil: (x: any) => { p = x } }); await p }
    return { chiedi, attendi, cache, nomi, self }
  }

  test('install keeps the five files, activate drops other caches', async () => {
    const w = lavoratore(async () => new Response('x'))
    await w.attendi('install')
    expect([...w.cache.keys()]).toEqual(['/', '/kiosk.js', '/kiosk.css', '/jsqr.js', '/manifest.webmanifest'])
    expect(w.self.skipWaiting).toHaveBeenCalled()
    await w.attendi('activate')
    expect([...w.nomi]).toEqual(['vt-kiosk-v1'])
    expect(w.self.clients.claim).toHaveBeenCalled()
  })

  test.each([
    ['https://tablet.test/api/visit', 'GET'], ['https://tablet.test/', 'POST'], ['https://tablet.test/icon-192.png', 'GET'],
    ['https://tablet.test/certificato', 'GET'], ['https://tablet.test/sw.js', 'GET'], ['https://other.test/', 'GET'],
  ])('%s by %s is left to the browser', (url, method) => {
    expect(lavoratore(async () => new Response('x')).chiedi(url, method)).toBeUndefined()
  })

  test('the network wins and refreshes the copy; /abbina is kept under /; a 404 is passed on, not kept', async () => {
    const w = lavoratore(async (u) => (u.endsWith('/kiosk.css') ? new Response('no', { status: 404 }) : new Response('new ' + u)))
    expect(await (await w.chiedi('https://tablet.test/abbina?t=1&f=2'))!.text()).toBe('new https://tablet.test/abbina?t=1&f=2')
    await new Promise((r) => setTimeout(r, 0))
    expect(await w.cache.get('/')!.text()).toBe('new https://tablet.test/abbina?t=1&f=2')
    expect((await w.chiedi('https://tablet.test/kiosk.css'))!.status).toBe(404)
    expect(w.cache.has('/kiosk.css')).toBe(false)
  })

  test('a network that fails or takes over 3 s gives the kept copy', async () => {
    vi.useFakeTimers()
    try {
      const w = lavoratore((u) => (u.endsWith('.js') ? Promise.reject(new TypeError('offline')) : new Promise(() => {})))
      await w.attendi('install')
      expect(await (await w.chiedi('https://tablet.test/kiosk.js'))!.text()).toBe('kept /kiosk.js')
      const lenta = w.chiedi('https://tablet.test/')!
      await vi.advanceTimersByTimeAsync(3000)
      expect(await (await lenta).text()).toBe('kept /')
    } finally { vi.useRealTimers() }
  })
})
