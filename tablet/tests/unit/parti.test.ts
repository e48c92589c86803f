// Each part of the page on its own, over one page and stand-ins for the
// parts it calls: storage, the offline queue's flush, pairing, the PIN pad,
// QR reading, the indicators and the screens.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { creaAbbina } from '../../src/abbina'
import { creaArchivio } from '../../src/archivio'
import { creaCoda } from '../../src/coda'
import { creaIndicatori } from '../../src/indicatori'
import { creaPagina, type Ambiente, type Voce } from '../../src/pagina'
import { creaLettore } from '../../src/qr'
import type { Richieste } from '../../src/richieste'
import { creaSchermi } from '../../src/schermi'
import { creaTastierino } from '../../src/tastierino'
import { TESTI } from '../../src/testi'
import { accesa, assesta, criptoSubito, memoria, SEGRETO, TOKEN } from './banco'

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

const html = readFileSync(join(__dirname, '..', '..', 'src', 'index.html'), 'utf8')
const it = TESTI.it

function pagina(archivio: Record<string, string> = {}) {
  document.documentElement.innerHTML = html.replace(/^<!doctype html>\s*<html[^>]*>/i, '').replace(/<\/html>\s*$/i, '')
  const storage = memoria(archivio)
  const amb: Ambiente = {
    document,
    location: { origin: 'https://192.168.1.20:8443', pathname: '/', search: '' },
    storage,
    fetch: () => Promise.reject(new Error('no network in these tests')),
    crypto: criptoSubito,
    navigator: { language: 'it-IT' },
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h),
  }
  const pag = creaPagina(amb)
  const visibile = (id: string) => !document.getElementById(id)!.classList.contains('nascosto')
  return { pag, storage, archivio: creaArchivio(pag), visibile }
}

// A stand-in for the request chain that answers from a list.
function richieste(...risposte: { stato: number; dati: any }[]) {
  const chieste: { percorso: string; corpo: unknown; firmata: boolean }[] = []
  const r: Richieste = {
    chiamata: async (percorso, corpo, firmata) => {
      chieste.push({ percorso, corpo: corpo('2026-03-14T09:00:00'), firmata })
      return risposte.shift() ?? { stato: 0, dati: null }
    },
  }
  return { r, chieste }
}

describe('storage', () => {
  test('a pairing is kept all or nothing, and the sequence starts over', () => {
    const { storage, archivio } = pagina({ 'vt-kiosk-seq': '41' })
    expect(archivio.conserva(TOKEN, SEGRETO)).toBe(true)
    expect(archivio.credenziali()).toEqual({ token: TOKEN, segreto: SEGRETO })
    expect(archivio.prossimaSeq()).toBe(1)
    storage.setItem = function (k: string, v: string) {
      if (k === 'vt-kiosk-secret') throw new DOMException('full', 'QuotaExceededError')
      this.m.set(k, v)
    }
    expect(archivio.conserva('altro', SEGRETO)).toBe(false)
    expect([...storage.m.keys()]).toEqual([])
    expect(archivio.credenziali()).toBeNull()
  })
})

describe('the offline queue', () => {
  test('a flush sends the queue as one batch and keeps what got no answer', async () => {
    const voci: Voce[] = [{ id: 'a', code: 'vtz1:A', deviceAt: '2026-03-14T08:59:00' }, { id: 'b', pin: '123456', deviceAt: '2026-03-14T08:59:30' }]
    const { pag, archivio, storage } = pagina({ 'vt-kiosk-token': TOKEN, 'vt-kiosk-secret': SEGRETO, 'vt-kiosk-coda': JSON.stringify(voci) })
    const { r, chieste } = richieste({ stato: 200, dati: { results: [{ id: 'a', esito: 'ok' }] } })
    const aggiornaIndicatori = vi.fn()
    const coda = creaCoda(pag, archivio, r, { aggiornaIndicatori })
    expect(await coda.svuota()).toEqual({ ok: false, inviati: 1, rimasti: 1 })
    expect(chieste).toEqual([{ percorso: '/api/visits/batch', corpo: { deviceNow: '2026-03-14T09:00:00', items: voci }, firmata: true }])
    expect(JSON.parse(storage.m.get('vt-kiosk-coda')!)).toEqual([voci[1]])
    expect(aggiornaIndicatori).toHaveBeenCalled()
  })
})

describe('pairing', () => {
  test.each([
    ['the fingerprints match', 'AB:CD', true, undefined],
    ['the fingerprints differ', 'AB:CE', false, 'improntaDiversa'],
  ])('when %s the pairing is kept or refused', async (_, impronta, ok, motivo) => {
    const { pag, archivio } = pagina()
    const { r, chieste } = richieste({ stato: 200, dati: { token: TOKEN, signSecret: SEGRETO, certFingerprint: 'ab:cd' } })
    const abbina = creaAbbina(pag, archivio, r, { aggiornaPin: vi.fn(), mostraSchermo: vi.fn() })
    const esito = await abbina.abbina(' codice ', 'Ingresso', impronta)
    expect(esito).toEqual({ ok, stato: 200, ricevuta: 'ab:cd', ...(motivo ? { motivo } : {}) })
    expect(chieste).toEqual([{ percorso: '/api/pair', corpo: { codice: 'codice', nome: 'Ingresso' }, firmata: false }])
    expect(archivio.credenziali() != null).toBe(ok)
    expect(pag.stato.collegato).toBe(ok)
  })
})

describe('the PIN pad', () => {
  test('six digits make one PIN passed on; five wrong ones in a minute lock the pad', async () => {
    const { pag } = pagina()
    const passa = vi.fn(async () => undefined)
    const pad = creaTastierino(pag, { passa })
    for (const c of '12x34') pad.premi(c)
    pad.premi('indietro')
    for (const c of '456') pad.premi(c)
    expect(passa.mock.calls).toEqual([[{ pin: '123456' }]])
    for (let i = 0; i < 5; i++) pad.erroreDiPin(Date.now())
    expect(pad.pinFermo()).toBe(true)
    expect(pad.premi('1')).toBeUndefined()
    await assesta(60_050)
    expect(pad.pinFermo()).toBe(false)
  })
})

describe('QR reading', () => {
  test('a code of ours is passed on once per pause; others are ignored', async () => {
    const { pag } = pagina()
    const passa = vi.fn(async () => undefined)
    const lettore = creaLettore(pag, { passa })
    expect(lettore.leggiQr('https://example.com')).toBeUndefined()
    await lettore.leggiQr(' vtz1:ABC ')
    expect(lettore.leggiQr('vtz1:ABC')).toBeUndefined()
    await assesta(3000)
    await lettore.leggiQr('vtz1:ABC')
    expect(passa.mock.calls).toEqual([[{ code: 'vtz1:ABC' }], [{ code: 'vtz1:ABC' }]])
  })
})

describe('indicators and screens', () => {
  test('the pending count and the stuck queue come from the queue given', () => {
    const { pag, visibile } = pagina()
    const indicatori = creaIndicatori(pag, { coda: () => [{ id: 'a', pin: '1', deviceAt: 'x' }, { id: 'b', pin: '2', deviceAt: 'y' }], minutiCodaFerma: () => 12 })
    indicatori.aggiornaIndicatori()
    expect(document.getElementById('in-attesa')!.textContent).toBe(it.inAttesa.replace('{n}', '2'))
    expect(document.getElementById('coda-ferma')!.textContent).toBe(it.codaFerma.replace('{n}', '12'))
    expect([visibile('in-attesa'), visibile('coda-ferma'), visibile('orologio')]).toEqual([true, true, false])
  })

  test('the check-in screen starts the camera when it shows and stops it when it goes', () => {
    const { pag, visibile } = pagina()
    const camera = { avviaCamera: vi.fn(async () => undefined), fermaCamera: vi.fn() }
    const schermi = creaSchermi(pag, { aggiornaIndicatori: vi.fn(), ...camera })
    schermi.mostraSchermo('ingresso')
    schermi.mostraSchermo('ingresso')
    expect(visibile('schermo-ingresso')).toBe(true)
    schermi.mostraSchermo('scollegato')
    expect([visibile('schermo-ingresso'), visibile('schermo-scollegato')]).toEqual([false, true])
    expect([camera.avviaCamera.mock.calls.length, camera.fermaCamera.mock.calls.length]).toEqual([1, 1])
  })
})
