// The offline queue: what is stored, the batch estimate, the flush and its
// cycle, the stuck-queue banner, a full queue and storage that refuses.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { lotto, pulisciCoda } from '../../src/coda'
import { oraLocale } from '../../src/ora'
import type { Voce } from '../../src/pagina'
import { TESTI } from '../../src/testi'
import { accesa, assesta, banco } from './banco'

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

const it = TESTI.it
const ora = () => oraLocale(Date.now())
function voci(n: number, deviceAt = '2026-03-14T08:59:00', da = 0): Voce[] {
  return Array.from({ length: n }, (_, i) => ({ id: `id-${da + i}`, code: 'vtz1:ABC' + (da + i), deviceAt }))
}
// A server that answers every batch item "ok" and every single check-in with a welcome.
function risponde(b: ReturnType<typeof banco>) {
  b.srv.gestisci((r) => {
    if (r.path === '/api/visits/batch') {
      const items = JSON.parse(r.body).items as Voce[]
      return { status: 200, body: { results: items.map((x) => ({ esito: 'ok', id: x.id })), skewSeconds: 0 } }
    }
    return { status: 200, body: { direction: 'in', firstName: 'Anna', ok: true, skewSeconds: 0 } }
  })
}

describe('the stored queue', () => {
  test('reading drops what is not an entry and any other member', () => {
    expect(pulisciCoda({ a: 1 })).toEqual([])
    expect(pulisciCoda([
      { id: 'a', code: 'vtz1:A', deviceAt: 't', extra: 1 },
      { id: 'b', pin: '123456', deviceAt: 't' },
      { id: 'c', pin: '1', code: 'vtz1:A', deviceAt: 't' },
      { id: 'd', deviceAt: 't' },
      { id: 5, code: 'x', deviceAt: 't' },
      { id: 'e', code: 'x' },
      { id: 'f', pin: 123456, deviceAt: 't' },
      null, 'x',
    ])).toEqual([{ id: 'a', code: 'vtz1:A', deviceAt: 't' }, { id: 'b', pin: '123456', deviceAt: 't' }])
    for (const grezzo of ['not json', '{"a":1}', '"x"']) {
      expect(banco({ archivio: { 'vt-kiosk-coda': grezzo } }).kiosk.coda()).toEqual([])
    }
  })

  test('accoda stores {id, credential, deviceAt} with a UUID, and shows the count', () => {
    const b = banco()
    b.kiosk.avvia()
    expect(b.kiosk.accoda({ pin: '123456' }, '2026-03-14T08:00:00')).toBe(true)
    expect(b.kiosk.accoda({ code: 'vtz1:A' }, '2026-03-14T08:00:01')).toBe(true)
    const q = JSON.parse(b.archivio.m.get('vt-kiosk-coda')!)
    expect(q.map((e: any) => Object.keys(e))).toEqual([['id', 'pin', 'deviceAt'], ['id', 'code', 'deviceAt']])
    expect(q[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/)
    expect(b.testo('in-attesa')).toBe('In attesa: 2')
    expect(b.visibile('in-attesa')).toBe(true)
  })

  test('without randomUUID the id is 32 lower-case hex digits', () => {
    const b = banco()
    const c = b.amb.crypto as any
    b.amb.crypto = { getRandomValues: c.getRandomValues, subtle: c.subtle } as Crypto
    b.kiosk.accoda({ pin: '123456' }, 't')
    expect(b.kiosk.coda()[0].id).toMatch(/^[0-9a-f]{32}$/)
  })

  test('a full queue of 5,000 refuses the next one; the member sees "unreachable" and the queue is unchanged', async () => {
    const piena = JSON.stringify(voci(5000))
    const b = banco({ archivio: { 'vt-kiosk-coda': piena } })
    b.kiosk.avvia()
    b.kiosk.stato.offline = true
    expect(b.kiosk.accoda({ pin: '123456' }, ora())).toBe(false)
    await b.kiosk.leggiQr('vtz1:NEW')
    expect(b.testo('esito-testo')).toBe(it.nonRaggiungibile)
    expect(b.archivio.m.get('vt-kiosk-coda')).toBe(piena)
    expect(b.testo('in-attesa')).toBe('In attesa: 5000')
  })

  test('storage that refuses writes loses the check-in and says so', async () => {
    const b = banco()
    b.kiosk.avvia()
    b.kiosk.stato.offline = true
    b.archivio.rifiuta = true
    const r = await b.kiosk.invia({ code: 'vtz1:A' })
    expect(r).toMatchObject({ stato: 0, inCoda: false })
    expect(b.kiosk.esito(r).testo).toBe(it.nonRaggiungibile)
    expect(b.kiosk.coda()).toEqual([])
  })
})

describe('batch estimate', () => {
  test('at most 500 entries', () => {
    expect(lotto(voci(501))).toHaveLength(500)
    expect(lotto(voci(3))).toHaveLength(3)
    expect(lotto([])).toEqual([])
  })

  test('an estimate of 64 plus each entry and 1 stays at most 60,000', () => {
    // Entries of exactly 119 characters of JSON: 64 + n * 120 <= 60000 for n <= 499.
    const base = (i: number, k: number): Voce => ({ id: String(i).padStart(10, '0'), code: 'vtz1:' + 'A'.repeat(k), deviceAt: '2026-03-14T08:59:00' })
    const k = 119 - JSON.stringify(base(0, 0)).length
    const q = Array.from({ length: 600 }, (_, i) => base(i, k))
    expect(JSON.stringify(q[0]).length).toBe(119)
    expect(lotto(q)).toHaveLength(499)
    expect(lotto(q.slice(0, 499))).toHaveLength(499)
    const piccolo = Array.from({ length: 600 }, (_, i) => ({ id: String(i), pin: '1', deviceAt: 't' }))
    expect(lotto(piccolo)).toHaveLength(500)
    const corpo = JSON.stringify({ deviceNow: '2026-03-14T08:59:00', items: lotto(q) })
    expect(corpo.length).toBeLessThan(65536)
  })
})

describe('going offline and back', () => {
  test('the first check-in waits 4 s and is queued; the next ones are queued at once; the cycle drains in batches of 500', async () => {
    const b = banco()
    b.kiosk.avvia()
    b.srv.rispondi('appesa')
    const p = b.kiosk.leggiQr('vtz1:ONE')
    await assesta(3999)
    expect(b.testo('esito-testo')).toBe(it.unMomento)
    await assesta(1)
    await p
    expect(b.testo('esito-testo')).toBe(it.salvatoInCoda)
    expect(b.kiosk.stato.offline).toBe(true)
    b.srv.gestisci(() => 'rete')
    b.archivio.m.set('vt-kiosk-coda', JSON.stringify([...b.kiosk.coda(), ...voci(1200, ora())]))
    const inviate = b.srv.richieste.length
    await b.kiosk.invia({ pin: '999999' })
    expect(b.srv.richieste.length).toBe(inviate)
    expect(b.testo('in-attesa')).toBe('In attesa: 1202')
    risponde(b)
    await assesta(15000)
    for (let i = 0; i < 5; i++) await assesta(10)
    const lotti = b.srv.corpi('/api/visits/batch').filter((c) => c.items.length)
    expect(lotti.map((c) => c.items.length)).toEqual([500, 500, 202])
    for (const c of lotti) expect(typeof c.deviceNow).toBe('string')
    const ids = lotti.flatMap((c) => c.items.map((x: Voce) => x.id))
    expect(new Set(ids).size).toBe(1202)
    expect(b.kiosk.coda()).toEqual([])
    expect(b.visibile('in-attesa')).toBe(false)
    expect(b.kiosk.stato.offline).toBe(false)
  })

  test('deviceNow is the request\'s own X-VT-Time', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(2)) } })
    risponde(b)
    await b.kiosk.avvia()
    const r = b.srv.richieste[0]
    expect(JSON.parse(r.body).deviceNow).toBe(r.headers['X-VT-Time'])
    expect(r.path).toBe('/api/visits/batch')
  })

  test('with the switch on and an empty queue a probe with no items turns it off', async () => {
    const b = banco()
    risponde(b)
    b.kiosk.stato.offline = true
    expect(await b.kiosk.svuota()).toEqual({ ok: true, inviati: 0, rimasti: 0 })
    expect(b.srv.corpi('/api/visits/batch').map((c) => c.items)).toEqual([[]])
    expect(b.kiosk.stato.offline).toBe(false)
  })

  test.each([
    [{ status: 413, body: { error: 'too-large' } }, false],
    [{ status: 500, body: { error: 'internal' } }, false],
    ['rete', true],
    [{ status: 200, body: { skewSeconds: 0 } }, false],
  ] as const)('a failed batch (%j) leaves the queue as it was', async (risposta, offline) => {
    const q = voci(3)
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(q) } })
    b.srv.rispondi(risposta as any)
    const r = await b.kiosk.svuota()
    expect(r.ok).toBe(false)
    expect(b.kiosk.coda()).toEqual(q)
    expect(b.kiosk.stato.offline).toBe(offline)
  })

  test('a partly answered batch removes only the answered entries, whatever their outcome, and stops', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(4)) } })
    b.srv.rispondi({ status: 200, body: { results: [
      { esito: 'duplicate', id: 'id-0' }, { esito: 'unknown', id: 'id-1' }, { id: 'id-2' }, { esito: 'out-of-range', id: 'nessuno' },
    ], skewSeconds: 0 } })
    expect(await b.kiosk.svuota()).toEqual({ ok: false, inviati: 2, rimasti: 2 })
    expect(b.kiosk.coda().map((e) => e.id)).toEqual(['id-2', 'id-3'])
  })

  test('check-ins made during a flush are queued at once and survive it', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(2)) } })
    risponde(b)
    const f = b.kiosk.svuota()
    expect(b.kiosk.svuota()).toBe(f)
    const r = await b.kiosk.invia({ pin: '123456' })
    expect(r).toMatchObject({ stato: 0, inCoda: true })
    expect(await f).toEqual({ ok: true, inviati: 3, rimasti: 0 })
  })

  test('a batch answered 401 marks the page not connected', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(1)) } })
    b.kiosk.stato.collegato = true
    b.srv.rispondi({ status: 401, body: { error: 'unauthorized' } })
    expect(await b.kiosk.svuota()).toMatchObject({ ok: false, stato: 401 })
    expect(b.kiosk.stato.collegato).toBe(false)
  })

  test('a 200 to a check-in sends the waiting queue', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(2)) } })
    risponde(b)
    await b.kiosk.invia({ code: 'vtz1:A' })
    await assesta()
    expect(b.kiosk.coda()).toEqual([])
  })

  test('a stopped page ends its flush', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify(voci(2)) } })
    risponde(b)
    await b.kiosk.ferma()
    expect(await b.kiosk.svuota()).toMatchObject({ ok: false, rimasti: 2 })
    expect(b.srv.richieste).toHaveLength(0)
  })

  test('413 or a 403 other than pin-disabled to a check-in queues nothing', async () => {
    const b = banco()
    b.srv.rispondi({ status: 413, body: { error: 'too-large' } }, { status: 403, body: { error: 'blocked' } })
    expect(await b.kiosk.invia({ code: 'vtz1:A' })).not.toHaveProperty('inCoda')
    expect(await b.kiosk.invia({ code: 'vtz1:A' })).not.toHaveProperty('inCoda')
    expect(b.kiosk.coda()).toEqual([])
  })
})

describe('stuck queue', () => {
  test.each([
    [0, 0], [10 * 60000, 0], [10 * 60000 + 1000, 10], [11 * 60000, 11], [125 * 60000 + 59000, 125],
  ])('an oldest entry %s ms old counts %s minutes', (eta, minuti) => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify([
      { id: 'b', code: 'vtz1:B', deviceAt: oraLocale(Date.now()) },
      { id: 'a', code: 'vtz1:A', deviceAt: oraLocale(Date.now() - eta) },
      { id: 'c', code: 'vtz1:C', deviceAt: 'not a time' },
    ]) } })
    expect(b.kiosk.minutiCodaFerma(Date.now())).toBe(minuti)
  })

  test('the banner shows after ten minutes without writes, and leaves when the queue drains', async () => {
    const b = banco({ archivio: { 'vt-kiosk-coda': JSON.stringify([{ id: 'a', pin: '123456', deviceAt: ora() }]) } })
    b.srv.gestisci(() => 'rete')
    b.kiosk.avvia()
    await assesta(10 * 60000)
    expect(b.visibile('coda-ferma')).toBe(false)
    await assesta(60000)
    expect(b.visibile('coda-ferma')).toBe(true)
    expect(b.testo('coda-ferma')).toBe('Studio non raggiungibile da 11 minuti: avvisa la reception')
    risponde(b)
    await assesta(15000)
    expect(b.visibile('coda-ferma')).toBe(false)
    expect(b.kiosk.minutiCodaFerma(Date.now())).toBe(0)
  })

  test('an empty queue counts 0', () => {
    expect(banco().kiosk.minutiCodaFerma(Date.now())).toBe(0)
  })
})
