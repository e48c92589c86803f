// The check-in as the member sees it: outcomes for every answer, the PIN pad
// with its locks, QR readings with their pause, the overlay's timing.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { TESTI } from '../../src/testi'
import { accesa, assesta, banco } from './banco'

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

const BENVENUTO = { status: 200, body: { direction: 'in', firstName: 'Anna', ok: true, skewSeconds: 0 } }
const it = TESTI.it

function pronta(o: Parameters<typeof banco>[0] = {}) {
  const b = banco(o)
  b.kiosk.avvia()
  return b
}
async function digita(b: ReturnType<typeof banco>, pin: string) {
  let p: Promise<void> | undefined
  for (const c of pin) p = b.kiosk.premi(c) ?? p
  await p
  await assesta()
}

describe('outcomes', () => {
  test.each([
    ['none', null, it.reception, 'rosso', undefined],
    ['queued', { stato: 0, dati: null, tipo: 'qr', inCoda: true }, it.salvatoInCoda, 'neutro', undefined],
    ['no answer, not queued', { stato: 0, dati: null, tipo: 'qr', inCoda: false }, it.nonRaggiungibile, 'rosso', undefined],
    ['503, not queued', { stato: 503, dati: null, tipo: 'pin', inCoda: false }, it.nonRaggiungibile, 'rosso', undefined],
    ['200 with a warning', { stato: 200, dati: { ok: false, firstName: '  Anna  ', direction: 'in' } }, it.reception, 'rosso', 'Anna'],
    ['200 with a warning, no name', { stato: 200, dati: { ok: false, firstName: ' ' } }, it.reception, 'rosso', undefined],
    ['200 out', { stato: 200, dati: { ok: true, firstName: 'Luca', direction: 'out' } }, 'A presto, Luca', 'verde', undefined],
    ['200 out, no name', { stato: 200, dati: { ok: true, firstName: '', direction: 'out' } }, it.aPrestoSenzaNome, 'verde', undefined],
    ['200 in', { stato: 200, dati: { ok: true, firstName: 'Luca', direction: 'in' } }, 'Benvenuto, Luca', 'verde', undefined],
    ['200 in, no name', { stato: 200, dati: { ok: true } }, it.benvenutoSenzaNome, 'verde', undefined],
    ['404 QR', { stato: 404, dati: { error: 'unknown' }, tipo: 'qr' }, it.qrSconosciuto, 'rosso', undefined],
    ['404 PIN', { stato: 404, dati: { error: 'unknown' }, tipo: 'pin' }, it.pinSconosciuto, 'rosso', undefined],
    ['429', { stato: 429, dati: { error: 'pin-locked' }, tipo: 'pin' }, it.riprovaFraUnMinuto, 'rosso', undefined],
    ['401', { stato: 401, dati: { error: 'unauthorized' } }, it.nonCollegato, 'rosso', undefined],
    ['403 pin-disabled', { stato: 403, dati: { error: 'pin-disabled' }, tipo: 'pin' }, it.pinSpento, 'rosso', undefined],
    ['403 blocked', { stato: 403, dati: { error: 'blocked' } }, it.reception, 'rosso', undefined],
    ['413', { stato: 413, dati: { error: 'too-large' } }, it.reception, 'rosso', undefined],
    ['400', { stato: 400, dati: { error: 'bad-request' } }, it.reception, 'rosso', undefined],
  ] as const)('%s', (_, r, testo, colore, nome) => {
    const b = banco()
    const e = b.kiosk.esito(r as any)
    expect(e).toEqual(nome === undefined ? { testo, colore } : { testo, colore, nome })
  })

  test('the first name is cut to 40 characters', () => {
    const b = banco()
    const nome = 'Ä'.repeat(45)
    expect(b.kiosk.esito({ stato: 200, dati: { ok: true, firstName: nome } }).testo).toBe('Benvenuto, ' + 'Ä'.repeat(40))
  })

  test('a queued check-in never shows the recorded text, in either language', () => {
    const b = banco({ lingua: 'en' })
    const e = b.kiosk.esito({ stato: 0, dati: null, tipo: 'pin', inCoda: true })
    expect(e.testo).toBe('Check-in saved: it will be sent when the connection is back')
    expect(e.testo).not.toBe(TESTI.en.registrato)
  })
})

describe('a check-in on screen', () => {
  test('the overlay shows "one moment", then the outcome for 3 s', async () => {
    const b = pronta()
    b.srv.rispondi(BENVENUTO)
    b.srv.gestisci(() => BENVENUTO)
    const p = b.kiosk.leggiQr('  vtz1:ABC123  ')
    expect(b.visibile('esito')).toBe(true)
    expect(b.testo('esito-testo')).toBe(it.unMomento)
    expect(b.el('esito').classList.contains('neutro')).toBe(true)
    await p
    expect(b.testo('esito-testo')).toBe('Benvenuto, Anna')
    expect(b.el('esito').classList.contains('verde')).toBe(true)
    expect(b.srv.corpi('/api/visit')).toEqual([{ code: 'vtz1:ABC123' }])
    await assesta(2999)
    expect(b.visibile('esito')).toBe(true)
    await assesta(1)
    expect(b.visibile('esito')).toBe(false)
  })

  test('a 401 shows its text, then the not-connected screen 3 s later, and the cycle stops flushing', async () => {
    const b = pronta({ archivio: { 'vt-kiosk-coda': JSON.stringify([{ id: 'a', code: 'vtz1:X', deviceAt: '2026-03-14T08:59:00' }]) } })
    await assesta()
    b.srv.richieste.length = 0
    b.srv.rispondi({ status: 401, body: { error: 'unauthorized' } })
    await b.kiosk.leggiQr('vtz1:ABC')
    expect(b.testo('esito-testo')).toBe(it.nonCollegato)
    expect(b.visibile('schermo-ingresso')).toBe(true)
    await assesta(2999)
    expect(b.visibile('schermo-scollegato')).toBe(false)
    await assesta(1)
    expect(b.visibile('schermo-scollegato')).toBe(true)
    expect(b.kiosk.stato.collegato).toBe(false)
    await assesta(60000)
    expect(b.srv.richieste).toHaveLength(1)
  })

  test('without credentials nothing is sent and the page is not connected', async () => {
    const b = pronta({ collegato: false })
    expect(await b.kiosk.invia({ pin: '123456' })).toEqual({ stato: 401, dati: { error: 'unauthorized' }, tipo: 'pin' })
    expect(b.srv.richieste).toHaveLength(0)
  })

  test('a second check-in while one is in progress is not started', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    const p = b.passa({ code: 'vtz1:A' })
    await b.passa({ pin: '111111' })
    await p
    expect(b.srv.richieste).toHaveLength(1)
  })
})

describe('QR readings', () => {
  test.each([
    ['vtz1:ABC', true], [' vtz1:abc09 \n', true], ['vtz1:' + 'a'.repeat(40), true], ['vtz1:' + 'a'.repeat(41), false],
    ['vtz1:', false], ['https://example.com/vtz1:abc', false], ['VTZ1:abc', false], ['vtz1:ab-c', false], ['vtz1:àb', false],
  ])('%j is ours: %s', (testo, atteso) => {
    expect(banco().kiosk.qrNostro(testo)).toBe(atteso)
  })

  test('a code held in view for 10 s checks in once; 3 s after it left the view it checks in again', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    for (let i = 0; i < 40; i++) { await b.kiosk.leggiQr('vtz1:ABC'); await assesta(250) }
    expect(b.srv.richieste).toHaveLength(1)
    await assesta(3000)
    await b.kiosk.leggiQr('vtz1:ABC')
    expect(b.srv.richieste).toHaveLength(2)
  })

  test('the same code in view during the outcome is not read; its pause restarts when the overlay closes', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    await b.kiosk.leggiQr('vtz1:ABC')
    await assesta(2000)
    b.kiosk.leggiQr('vtz1:ABC')
    await assesta(1000)
    expect(b.visibile('esito')).toBe(false)
    await assesta(2900)
    expect(b.kiosk.leggiQr('vtz1:ABC')).toBeUndefined()
    await assesta(3000)
    await b.kiosk.leggiQr('vtz1:ABC')
    expect(b.srv.richieste).toHaveLength(2)
  })

  test('a different code shown during the outcome is read at the first frame after it closes', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    await b.kiosk.leggiQr('vtz1:ABC')
    await assesta(1000)
    expect(b.kiosk.leggiQr('vtz1:DEF')).toBeUndefined()
    await assesta(2000)
    await b.kiosk.leggiQr('vtz1:DEF')
    expect(b.srv.corpi('/api/visit')).toEqual([{ code: 'vtz1:ABC' }, { code: 'vtz1:DEF' }])
  })

  test('qrNuovo: within 3 s of the last sighting the same text is not new', () => {
    const b = banco()
    expect(b.kiosk.qrNuovo('vtz1:A', 1000)).toBe(true)
    expect(b.kiosk.qrNuovo('vtz1:A', 3999)).toBe(false)
    expect(b.kiosk.qrNuovo('vtz1:A', 6998)).toBe(false)
    expect(b.kiosk.qrNuovo('vtz1:A', 9998)).toBe(true)
    expect(b.kiosk.qrNuovo('vtz1:B', 9999)).toBe(true)
  })
})

describe('PIN pad', () => {
  const punti = (b: ReturnType<typeof banco>) => b.el('pin-cifre').querySelectorAll('.punto.pieno').length

  test('five digits and C clear; back removes one; the sixth sends, its dot stays 150 ms', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    for (const c of '12345') b.kiosk.premi(c)
    expect(punti(b)).toBe(5)
    b.kiosk.premi('cancella')
    expect(punti(b)).toBe(0)
    for (const c of '9876') b.kiosk.premi(c)
    b.kiosk.premi('indietro')
    expect(punti(b)).toBe(3)
    b.kiosk.premi('x')
    expect(punti(b)).toBe(3)
    b.kiosk.premi('5'); b.kiosk.premi('4')
    const p = b.kiosk.premi('3')
    expect(punti(b)).toBe(6)
    await assesta(150)
    expect(punti(b)).toBe(0)
    await p
    expect(b.srv.corpi('/api/visit')).toEqual([{ pin: '987543' }])
  })

  test('clicks on the keypad reach the pad', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    for (const c of '123456') (document.querySelector(`[data-cifra="${c}"]`) as HTMLButtonElement).click()
    await assesta()
    expect(b.srv.corpi('/api/visit')).toEqual([{ pin: '123456' }])
  })

  test('keys pressed while the overlay shows an outcome are ignored', async () => {
    const b = pronta()
    b.srv.gestisci(() => BENVENUTO)
    await digita(b, '123456')
    expect(b.visibile('esito')).toBe(true)
    for (const c of '1234') b.kiosk.premi(c)
    expect(punti(b)).toBe(0)
  })

  test('five wrong PINs within 60 s lock the pad for a minute', async () => {
    const b = pronta()
    b.srv.gestisci(() => ({ status: 404, body: { error: 'unknown' } }))
    for (let i = 0; i < 5; i++) { await digita(b, '000000'); expect(b.testo('esito-testo')).toBe(it.pinSconosciuto); await assesta(3000) }
    expect(b.kiosk.pinFermo(Date.now())).toBe(true)
    expect(b.visibile('pin-fermo')).toBe(true)
    expect(b.el('tastierino').classList.contains('spento')).toBe(true)
    expect((document.querySelector('[data-cifra="1"]') as HTMLButtonElement).disabled).toBe(true)
    b.kiosk.premi('1')
    expect(punti(b)).toBe(0)
    await assesta(60000 - 3000 - 1)
    expect(b.kiosk.pinFermo(Date.now())).toBe(true)
    await assesta(51)
    expect(b.kiosk.pinFermo(Date.now())).toBe(false)
    expect(b.visibile('pin-fermo')).toBe(false)
    expect(b.el('tastierino').classList.contains('spento')).toBe(false)
  })

  test('four wrong PINs and a fifth a minute later do not lock', async () => {
    const b = pronta()
    b.srv.gestisci(() => ({ status: 404, body: { error: 'unknown' } }))
    for (let i = 0; i < 4; i++) { await digita(b, '000000'); await assesta(3000) }
    await assesta(60000)
    await digita(b, '000000')
    expect(b.kiosk.pinFermo(Date.now())).toBe(false)
    expect(b.kiosk.stato.erroriPin).toHaveLength(1)
  })

  test('a 429 to a PIN locks the pad for a minute; to a QR it only shows its text', async () => {
    const b = pronta()
    b.srv.gestisci(() => ({ status: 429, body: { error: 'pin-locked' } }))
    await b.kiosk.leggiQr('vtz1:A')
    expect(b.testo('esito-testo')).toBe(it.riprovaFraUnMinuto)
    expect(b.kiosk.pinFermo(Date.now())).toBe(false)
    await assesta(3000)
    await digita(b, '123456')
    expect(b.kiosk.pinFermo(Date.now())).toBe(true)
    expect(b.kiosk.pinFermo(Date.now() + 59999)).toBe(true)
    expect(b.kiosk.pinFermo(Date.now() + 60000)).toBe(false)
  })

  test('"pin-disabled" hides the PIN column for five minutes', async () => {
    const b = pronta()
    b.srv.rispondi({ status: 403, body: { error: 'pin-disabled' } })
    await digita(b, '123456')
    expect(b.testo('esito-testo')).toBe(it.pinSpento)
    expect(b.visibile('colonna-pin')).toBe(false)
    expect(b.kiosk.stato.pinSpento).toBe(true)
    b.kiosk.chiudiEsito()
    expect(b.kiosk.premi('1')).toBeUndefined()
    await assesta(300000 - 1)
    expect(b.visibile('colonna-pin')).toBe(false)
    await assesta(1)
    expect(b.visibile('colonna-pin')).toBe(true)
    expect(b.kiosk.stato.pinSpento).toBe(false)
  })

  test('a successful PIN check-in turns the PIN-off flag back off', async () => {
    const b = pronta()
    b.kiosk.stato.pinSpento = true
    b.srv.rispondi(BENVENUTO)
    await b.kiosk.invia({ pin: '123456' })
    expect(b.kiosk.stato.pinSpento).toBe(false)
    expect(b.visibile('colonna-pin')).toBe(true)
  })
})
