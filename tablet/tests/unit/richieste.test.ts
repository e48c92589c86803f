// Signing against the shared vector, the signed headers, sequence numbers and
// the one-at-a-time request chain.
import { createHash, createHmac } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { firma } from '../../src/firma'
import { oraLocale } from '../../src/ora'
import { accesa, assesta, banco, SEGRETO, TOKEN } from './banco'
import { webcrypto } from 'node:crypto'

const vettore = JSON.parse(readFileSync(join(__dirname, '..', '..', '..', 'tests', 'fixtures', 'device_signature.json'), 'utf8'))

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

function verifica(segreto: string, r: { path: string; headers: Record<string, string>; body: string }) {
  const h = createHash('sha256').update(r.body, 'utf8').digest('hex')
  const testo = ['POST', r.path, r.headers['X-VT-Time'], r.headers['X-VT-Seq'], h].join('\n')
  return createHmac('sha256', Buffer.from(segreto, 'hex')).update(testo, 'utf8').digest('hex')
}

describe('signature', () => {
  test.each(vettore.cases.map((c: any) => [c.name, c]))('the shared vector: %s', async (_, c: any) => {
    expect(createHash('sha256').update(c.body, 'utf8').digest('hex')).toBe(c.bodySha256)
    expect([c.method, c.path, c.time, c.seq, c.bodySha256].join('\n')).toBe(c.signingText)
    expect(await firma(webcrypto as unknown as Crypto, vettore.secret, c.method, c.path, c.time, c.seq, c.body)).toBe(c.signature)
    expect(await firma(webcrypto as unknown as Crypto, vettore.secret.toUpperCase(), c.method, c.path, c.time, c.seq, c.body)).toBe(c.signature)
  })

  test('the page signs a check-in exactly as the vector does, with its headers', async () => {
    const c = vettore.cases[0]
    vi.setSystemTime(new Date(2026, 2, 14, 9, 26, 53))
    const b = banco({ archivio: { 'vt-kiosk-token': vettore.token, 'vt-kiosk-secret': vettore.secret, 'vt-kiosk-seq': '0' } })
    b.srv.rispondi({ status: 200, body: { direction: 'in', firstName: 'Anna', ok: true, skewSeconds: 0 } })
    await b.kiosk.invia({ code: 'vtz1:Ab12Cd34Ef56' })
    const r = b.srv.richieste[0]
    expect(r.url).toBe('https://192.168.1.20:8443/api/visit')
    expect(r.init).toMatchObject({ method: 'POST', cache: 'no-store', credentials: 'omit' })
    expect(r.body).toBe(c.body)
    expect(r.headers).toEqual({
      'Content-Type': 'application/json', Authorization: 'Bearer ' + vettore.token,
      'X-VT-Time': c.time, 'X-VT-Seq': c.seq, 'X-VT-Signature': c.signature,
    })
  })

  test.each(['abc', 'zz'.repeat(32)])('a secret that is not hex bytes fails: %s', async (s) => {
    await expect(firma(webcrypto as unknown as Crypto, s, 'POST', '/', 't', '1', '')).rejects.toThrow()
  })
})

describe('local time', () => {
  test('is the wall-clock time in 19 characters', () => {
    expect(oraLocale(new Date(2026, 0, 2, 3, 4, 5).getTime())).toBe('2026-01-02T03:04:05')
    expect(oraLocale(new Date(999, 11, 31, 23, 59, 59).getTime())).toBe('0999-12-31T23:59:59')
  })
})

describe('sequence numbers', () => {
  test.each([
    [undefined, 1], ['0', 1], ['41', 42], ['-3', 1], ['abc', 1], ['1.5', 1], [String(2 ** 53), 1], ['007', 8],
  ])('stored %s gives %s, stored before use', (prima, dopo) => {
    const b = banco({ archivio: prima === undefined ? {} : { 'vt-kiosk-seq': prima } })
    if (prima === undefined) b.archivio.m.delete('vt-kiosk-seq')
    expect(b.kiosk.prossimaSeq()).toBe(dopo)
    expect(b.archivio.m.get('vt-kiosk-seq')).toBe(String(dopo))
  })

  test('the first signed request after pairing carries 1; a lost answer still uses its number', async () => {
    const b = banco()
    b.srv.rispondi('rete', { status: 200, body: { results: [], skewSeconds: 0 } })
    await b.kiosk.chiamata('/api/visit', () => ({ pin: '123456' }), true, 4000)
    await b.kiosk.chiamata('/api/visits/batch', (t) => ({ deviceNow: t, items: [] }), true)
    expect(b.srv.richieste.map((r) => r.headers['X-VT-Seq'])).toEqual(['1', '2'])
    for (const r of b.srv.richieste) expect(r.headers['X-VT-Signature']).toBe(verifica(SEGRETO, r))
  })

  test('a number that cannot be stored sends nothing and answers status 0', async () => {
    const b = banco()
    b.archivio.rifiuta = true
    expect(await b.kiosk.chiamata('/api/visit', () => ({}), true)).toEqual({ stato: 0, dati: null })
    expect(b.srv.richieste).toHaveLength(0)
  })

  test('without credentials a signed request is 401 and nothing leaves', async () => {
    const b = banco({ collegato: false })
    expect(await b.kiosk.chiamata('/api/visit', () => ({}), true)).toEqual({ stato: 401, dati: { error: 'unauthorized' } })
    expect(b.srv.richieste).toHaveLength(0)
  })
})

describe('request chain', () => {
  test('requests leave one at a time, in the order of their numbers', async () => {
    const b = banco()
    const inVolo: number[] = []
    let attivi = 0
    b.srv.gestisci(() => {
      attivi++
      inVolo.push(attivi)
      return { status: 200, body: { ok: true } }
    })
    const origFetch = b.amb.fetch
    b.amb.fetch = async (u, i) => { const r = await origFetch(u, i); await new Promise((x) => setTimeout(x, 50)); attivi--; return r }
    const tutte = [1, 2, 3, 4].map(() => b.kiosk.chiamata('/api/visit', () => ({}), true))
    for (let i = 0; i < 8; i++) await assesta(60)
    await Promise.all(tutte)
    expect(inVolo).toEqual([1, 1, 1, 1])
    expect(b.srv.richieste.map((r) => r.headers['X-VT-Seq'])).toEqual(['1', '2', '3', '4'])
  })

  test('an answer that is not JSON gives null data; a timeout gives status 0', async () => {
    const b = banco()
    b.srv.rispondi({ status: 502, body: '<html>' }, 'appesa')
    expect(await b.kiosk.chiamata('/api/visit', () => ({}), true)).toEqual({ stato: 502, dati: null })
    const p = b.kiosk.chiamata('/api/visit', () => ({}), true, 4000)
    await assesta(4000)
    expect(await p).toEqual({ stato: 0, dati: null })
  })

  test.each([[121, true], [-121, true], [120, false], [-120, false], [0, false]])(
    'skewSeconds %s shows the clock corner: %s', async (skew, storto) => {
      const b = banco()
      b.kiosk.avvia()
      b.srv.rispondi({ status: 200, body: { direction: 'in', firstName: 'A', ok: true, skewSeconds: skew } })
      await b.kiosk.invia({ pin: '123456' })
      expect(b.kiosk.stato.orologioStorto).toBe(storto)
      expect(b.visibile('orologio')).toBe(storto)
      expect(b.kiosk.scartoStorto(skew)).toBe(storto)
    })

  test('ferma settles when the request in progress has finished', async () => {
    const b = banco()
    b.srv.rispondi({ status: 200, body: {} })
    const origFetch = b.amb.fetch
    b.amb.fetch = async (u, i) => { await new Promise((x) => setTimeout(x, 100)); return origFetch(u, i) }
    const p = b.kiosk.chiamata('/api/visit', () => ({}), true, 4000)
    await assesta()
    let fermato = false
    void b.kiosk.ferma().then(() => { fermato = true })
    await assesta(50)
    expect(fermato).toBe(false)
    await assesta(60)
    expect(fermato).toBe(true)
    expect(await p).toEqual({ stato: 200, dati: {} })
  })
})
