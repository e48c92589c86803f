// Texts, languages, the three screens and pairing.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { TESTI, linguaDi } from '../../src/testi'
import { accesa, assesta, banco } from './banco'

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

const F = 'AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89'
const PAIR_OK = { status: 200, body: { certFingerprint: F, signSecret: 'f'.repeat(64), token: 'e'.repeat(64) } }

describe('texts', () => {
  test.each([
    ['it', 'it'], ['it-IT', 'it'], ['IT_ch', 'it'], ['it-CH', 'it'],
    ['fr-FR', 'en'], ['en-US', 'en'], ['italian', 'en'], ['', 'en'], [undefined, 'en'],
  ])('the tag %s gets %s', (tag, lingua) => {
    expect(linguaDi(tag)).toBe(lingua)
  })

  test('both languages have the same keys, and the document carries the Italian defaults', () => {
    expect(Object.keys(TESTI.en).sort()).toEqual(Object.keys(TESTI.it).sort())
    const b = banco({ lingua: 'fr-FR' })
    for (const e of document.querySelectorAll<HTMLElement>('[data-t]')) expect(e.textContent).toBe(TESTI.it[e.dataset.t!])
    b.kiosk.avvia()
    expect(document.documentElement.lang).toBe('en')
    expect(b.testo('schermo-scollegato')).toContain(TESTI.en.nonCollegato)
  })

  test('placeholders, accessible names, fallbacks and the language switch', () => {
    const b = banco({ lingua: 'en-GB', percorso: '/abbina', ricerca: '?t=abc&f=' + F })
    b.kiosk.avvia()
    expect(b.el('nome-dispositivo').getAttribute('placeholder')).toBe('Main entrance')
    expect(document.querySelector('[data-tasto="indietro"]')!.getAttribute('aria-label')).toBe('Back')
    expect(b.kiosk.t('benvenuto', { nome: 'Anna' })).toBe('Welcome, Anna')
    expect(b.kiosk.t('inAttesa')).toBe('Pending: ')
    expect(b.kiosk.t('chiaveInesistente')).toBe('chiaveInesistente')
    delete (TESTI.en as Record<string, string>).collega
    try { expect(b.kiosk.t('collega')).toBe('Collega') } finally { TESTI.en.collega = 'Connect' }
    b.kiosk.impostaLingua('it')
    expect(b.testo('bottone-abbina')).toBe('Collega')
    expect(document.documentElement.lang).toBe('it')
    b.kiosk.impostaLingua('de-DE')
    expect(b.testo('bottone-abbina')).toBe('Connect')
  })
})

describe('screens', () => {
  test.each([
    ['/', '', true, 'schermo-ingresso'],
    ['/', '', false, 'schermo-scollegato'],
    ['/abbina', '?t=abc&f=AA', true, 'schermo-abbina'],
    ['/qualcosa', '', true, 'schermo-ingresso'],
  ])('%s%s with credentials %s shows %s, one screen at a time', (percorso, ricerca, collegato, atteso) => {
    const b = banco({ percorso, ricerca, collegato })
    b.kiosk.avvia()
    for (const s of ['schermo-abbina', 'schermo-ingresso', 'schermo-scollegato']) expect(b.visibile(s)).toBe(s === atteso)
    expect(b.kiosk.stato.collegato).toBe(collegato)
  })

  test('credentials count only with a token and a 64-digit secret', () => {
    for (const [archivio, atteso] of [
      [{ 'vt-kiosk-token': 't', 'vt-kiosk-secret': 'A'.repeat(64) }, true],
      [{ 'vt-kiosk-token': '', 'vt-kiosk-secret': 'a'.repeat(64) }, false],
      [{ 'vt-kiosk-token': 't', 'vt-kiosk-secret': 'a'.repeat(63) }, false],
      [{ 'vt-kiosk-token': 't', 'vt-kiosk-secret': 'g'.repeat(64) }, false],
    ] as const) {
      const b = banco({ collegato: false, archivio })
      b.kiosk.avvia()
      expect(b.kiosk.stato.collegato).toBe(atteso)
      b.kiosk.ferma()
    }
  })

  test('indicators and overlay start hidden', () => {
    const b = banco()
    b.kiosk.avvia()
    for (const id of ['esito', 'coda-ferma', 'in-attesa', 'orologio', 'nota-certificato', 'pin-fermo']) expect(b.visibile(id)).toBe(false)
  })
})

describe('pairing screen', () => {
  test.each([
    ['no code', '?f=' + F],
    ['no fingerprint', '?t=abc'],
    ['neither', ''],
  ])('a link with %s shows the incomplete-link text in red and no form, and sends nothing', async (_, ricerca) => {
    const b = banco({ percorso: '/abbina', ricerca, collegato: false })
    b.kiosk.avvia()
    expect(b.visibile('modulo-abbina')).toBe(false)
    expect(b.testo('messaggio-abbina')).toBe(TESTI.it.linkIncompleto)
    expect(b.el('messaggio-abbina').classList.contains('rosso')).toBe(true)
    await expect(b.kiosk.abbina('abc', 'x', '')).resolves.toMatchObject({ ok: false, motivo: 'linkIncompleto' })
    await assesta()
    expect(b.srv.richieste).toHaveLength(0)
  })

  test('a successful pairing stores the credentials, shows both fingerprints and continues to the entrance', async () => {
    const b = banco({ percorso: '/abbina', ricerca: '?t=%20abc%20&f=' + encodeURIComponent(F.toLowerCase()), collegato: false })
    b.kiosk.avvia()
    expect(b.testo('impronta-qr')).toBe(F.toLowerCase())
    ;(b.el('nome-dispositivo') as HTMLInputElement).value = '  Ingresso  '
    b.srv.rispondi(PAIR_OK)
    const r = await b.inviaAbbina(' abc ', F.toLowerCase())
    expect(r).toEqual({ ok: true, stato: 200, ricevuta: F })
    expect(b.srv.corpi('/api/pair')).toEqual([{ codice: 'abc', nome: 'Ingresso' }])
    expect(b.srv.richieste[0].headers).toEqual({ 'Content-Type': 'application/json' })
    expect(b.archivio.m.get('vt-kiosk-token')).toBe('e'.repeat(64))
    expect(b.archivio.m.get('vt-kiosk-secret')).toBe('f'.repeat(64))
    expect(b.archivio.m.get('vt-kiosk-seq')).toBe('0')
    expect(b.testo('impronta-ricevuta')).toBe(F)
    expect(b.visibile('impronta-studio')).toBe(true)
    expect(b.visibile('modulo-abbina')).toBe(false)
    expect(b.testo('messaggio-abbina')).toBe('Tablet collegato.')
    expect(b.el('messaggio-abbina').classList.contains('verde')).toBe(true)
    b.el('bottone-continua').click()
    expect(b.storia).toEqual(['/'])
    expect(b.visibile('schermo-ingresso')).toBe(true)
    expect(b.kiosk.stato).toMatchObject({ collegato: true, offline: false })
  })

  test('a fingerprint that differs only in case and colons is accepted; one digit off stores nothing', async () => {
    const b = banco({ collegato: false })
    b.srv.rispondi(PAIR_OK)
    expect(await b.kiosk.abbina('c', 'n', F.replace(/:/g, '').toLowerCase())).toMatchObject({ ok: true })
    const c = banco({ percorso: '/abbina', ricerca: '?t=c&f=' + F.replace(/^AB/, 'AC'), collegato: false })
    c.kiosk.avvia()
    c.srv.rispondi(PAIR_OK)
    const r = await c.inviaAbbina('c', F.replace(/^AB/, 'AC'))
    expect(r).toMatchObject({ ok: false, motivo: 'improntaDiversa', ricevuta: F })
    expect(c.archivio.m.has('vt-kiosk-secret')).toBe(false)
    expect(c.testo('messaggio-abbina')).toBe(TESTI.it.improntaDiversa)
    expect(c.testo('impronta-ricevuta')).toBe(F)
    expect(c.visibile('modulo-abbina')).toBe(true)
  })

  test.each([
    [{ status: 503, body: { error: 'disabled' } }, 'spento'],
    [{ status: 503, body: { error: 'unavailable' } }, 'nonRaggiungibile'],
    ['rete', 'nonRaggiungibile'],
    [{ status: 500, body: { error: 'internal' } }, 'nonRaggiungibile'],
    [{ status: 400, body: { error: 'bad-name' } }, 'nomeNonValido'],
    [{ status: 429, body: { error: 'rate-limited' } }, 'riprovaFraUnMinuto'],
    [{ status: 403, body: { error: 'unauthorized' } }, 'codiceScaduto'],
    [{ status: 403, body: { error: 'blocked' } }, 'codiceScaduto'],
    [{ status: 200, body: { token: 'x' } }, 'codiceScaduto'],
    [{ status: 200, body: 'not json' }, 'codiceScaduto'],
  ] as const)('the answer %j fails with %s and shows no received fingerprint', async (risposta, motivo) => {
    const b = banco({ percorso: '/abbina', ricerca: '?t=c&f=AA', collegato: false })
    b.kiosk.avvia()
    b.srv.rispondi(risposta as any)
    const r = await b.inviaAbbina('c', 'AA')
    expect(r.motivo).toBe(motivo)
    expect(r.ricevuta).toBeUndefined()
    expect(b.testo('messaggio-abbina')).toBe(TESTI.it[motivo])
    expect(b.visibile('impronta-studio')).toBe(false)
    expect((b.el('bottone-abbina') as HTMLButtonElement).disabled).toBe(false)
    expect(b.archivio.m.has('vt-kiosk-token')).toBe(false)
  })

  test('pairing that gets no answer gives up after 10 s', async () => {
    const b = banco({ collegato: false })
    b.srv.rispondi('appesa')
    const p = b.kiosk.abbina('c', 'n', F)
    await assesta(9999)
    let fatto = false
    void p.then(() => { fatto = true })
    await assesta()
    expect(fatto).toBe(false)
    await assesta(1)
    expect(await p).toMatchObject({ ok: false, stato: 0, motivo: 'nonRaggiungibile' })
  })

  test('storage that refuses writes stores nothing and shows its text', async () => {
    const b = banco({ percorso: '/abbina', ricerca: '?t=c&f=' + F, collegato: false })
    b.kiosk.avvia()
    b.archivio.rifiuta = true
    b.srv.rispondi(PAIR_OK)
    const r = await b.inviaAbbina('c', F)
    expect(r).toMatchObject({ ok: false, motivo: 'memoriaPiena', ricevuta: F })
    expect([...b.archivio.m.keys()]).toEqual([])
    expect(b.testo('messaggio-abbina')).toBe(TESTI.it.memoriaPiena)
  })

  test('a pairing turns the offline switch off', async () => {
    const b = banco({ collegato: false })
    b.kiosk.stato.offline = true
    b.srv.rispondi(PAIR_OK)
    await b.kiosk.abbina('c', 'n', F)
    expect(b.kiosk.stato.offline).toBe(false)
  })
})

describe('service worker', () => {
  test.each([
    [{ register: () => Promise.resolve({}) }, true, false],
    [{ register: () => Promise.reject(new DOMException('SSL', 'SecurityError')) }, false, true],
    [null, undefined, false],
  ])('registration %#: %s, certificate note shown %s', async (sw, atteso, nota) => {
    const b = banco({ serviceWorker: sw ?? undefined })
    if (!sw) delete (b.amb.navigator as any).serviceWorker
    expect(await b.kiosk.registraSW()).toBe(atteso)
    expect(b.visibile('nota-certificato')).toBe(nota)
  })

  test('the worker is registered at the start with scope /', () => {
    const register = vi.fn(() => Promise.resolve({}))
    const b = banco({ serviceWorker: { register } })
    b.kiosk.avvia()
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/' })
  })
})
