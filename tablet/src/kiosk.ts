// The entrance tablet's page, wired from its parts: the screens and texts,
// the indicators, pairing, signed requests, the offline queue and its
// batches, the camera with QR reading and the PIN pad. The build turns these
// modules into one classic script whose closure exposes the page as
// `window.kiosk`.
import { creaAbbina } from './abbina'
import { creaArchivio } from './archivio'
import { creaCamera } from './camera'
import { creaCoda, lotto } from './coda'
import { firma } from './firma'
import { creaIndicatori } from './indicatori'
import { creaIngresso } from './ingresso'
import { oraLocale, scartoStorto } from './ora'
import { CHIAVI, creaPagina, type Ambiente, type Svuotata } from './pagina'
import { creaLettore, qrNostro } from './qr'
import { creaRichieste } from './richieste'
import { creaSchermi } from './schermi'
import { creaTastierino } from './tastierino'
import { TESTI, linguaDi } from './testi'

// The page over one environment; `kiosk` holds the keys the page exposes,
// the rest is there for the tests.
export function creaKiosk(amb: Ambiente) {
  const pag = creaPagina(amb)
  const { stato, vivo } = pag
  const archivio = creaArchivio(pag)
  // The parts call one another only once the page runs, so those made later
  // are reached through these arrows.
  const indicatori = creaIndicatori(pag, {
    coda: () => coda.coda(),
    minutiCodaFerma: (ora) => coda.minutiCodaFerma(ora),
  })
  const schermi = creaSchermi(pag, {
    aggiornaIndicatori: indicatori.aggiornaIndicatori,
    avviaCamera: () => camera.avviaCamera(),
    fermaCamera: () => camera.fermaCamera(),
  })
  const richieste = creaRichieste(pag, archivio, indicatori)
  const coda = creaCoda(pag, archivio, richieste, indicatori)
  const tastierino = creaTastierino(pag, { passa: (cred) => ingresso.passa(cred) })
  const ingresso = creaIngresso(pag, { archivio, richieste, coda, tastierino, schermi, indicatori })
  const lettore = creaLettore(pag, ingresso)
  const camera = creaCamera(pag, archivio, lettore)
  const abbina = creaAbbina(pag, archivio, richieste, { aggiornaPin: tastierino.aggiornaPin, mostraSchermo: schermi.mostraSchermo })

  function cabla() {
    if (vivo.cablato) return
    vivo.cablato = true
    pag.el('tastierino')?.addEventListener('click', (ev) => {
      const b = (ev.target as HTMLElement | null)?.closest?.('button') as HTMLElement | null
      if (!b) return
      const tasto = b.dataset.cifra ?? b.dataset.tasto
      if (tasto) void tastierino.premi(tasto)
    })
    pag.el('camera-riprova')?.addEventListener('click', () => { void camera.riprovaCamera() })
    pag.el('camera-cambia')?.addEventListener('click', () => { void camera.cambiaCamera() })
  }
  function avvia(indirizzo?: string): Promise<Svuotata> | undefined {
    vivo.fermato = false
    if (indirizzo) pag.base.indirizzo = indirizzo
    schermi.traduci()
    void indicatori.registraSW()
    cabla()
    stato.collegato = archivio.credenziali() != null
    if (amb.location.pathname === '/abbina') {
      const q = new URLSearchParams(amb.location.search)
      schermi.mostraSchermo('abbina')
      abbina.schermoAbbina(q.get('t') ?? '', q.get('f') ?? '')
    } else {
      schermi.mostraSchermo(stato.collegato ? 'ingresso' : 'scollegato')
    }
    tastierino.aggiornaPin()
    return coda.ciclo()
  }
  function ferma(): Promise<void> {
    vivo.fermato = true
    for (const h of [...pag.timers]) pag.annulla(h)
    vivo.timerCiclo = vivo.timerEsito = vivo.timerPinSpento = vivo.scansione = null
    camera.fermaCamera()
    return vivo.catena.then(() => undefined)
  }

  const kiosk = {
    CHIAVI, TESTI, stato, t: pag.t, impostaLingua: schermi.impostaLingua, linguaDi, oraLocale,
    firma: (segreto: string, metodo: string, percorso: string, ora: string, seq: string, corpo: string) =>
      firma(amb.crypto, segreto, metodo, percorso, ora, seq, corpo),
    prossimaSeq: archivio.prossimaSeq, chiamata: richieste.chiamata, abbina: abbina.abbina, invia: ingresso.invia,
    esito: ingresso.esito, coda: coda.coda, accoda: coda.accoda, svuota: coda.svuota, minutiCodaFerma: coda.minutiCodaFerma,
    lotto, scartoStorto, pinFermo: tastierino.pinFermo, qrNuovo: lettore.qrNuovo, qrNostro, chiudiEsito: schermi.chiudiEsito,
    premi: tastierino.premi, leggiQr: lettore.leggiQr, registraSW: indicatori.registraSW, avvia, ferma,
  }
  return {
    kiosk, passa: ingresso.passa, vivo, inviaAbbina: abbina.inviaAbbina, mostraSchermo: schermi.mostraSchermo,
    aggiornaIndicatori: indicatori.aggiornaIndicatori, cambiaCamera: camera.cambiaCamera, riprovaCamera: camera.riprovaCamera,
  }
}

// The page in its browser: one kiosk over the window, started when the
// document is ready unless the global `kioskSenzaAvvio` is set.
export function avvioPagina(w: Window & typeof globalThis) {
  const g = w as any
  let storage: Ambiente['storage']
  try {
    storage = w.localStorage
  } catch {
    storage = { getItem: () => null, setItem: () => { throw new Error('no storage') }, removeItem: () => undefined }
  }
  const { kiosk } = creaKiosk({
    document: w.document,
    location: w.location,
    history: w.history,
    storage,
    fetch: (url, init) => w.fetch(url, init),
    crypto: w.crypto,
    navigator: w.navigator,
    now: () => Date.now(),
    setTimeout: (fn, ms) => w.setTimeout(fn, ms),
    clearTimeout: (h) => w.clearTimeout(h),
    BarcodeDetector: g.BarcodeDetector,
    get jsQR() { return g.jsQR },
  })
  g.kiosk = kiosk
  if (g.kioskSenzaAvvio) return
  if (w.document.readyState === 'loading') w.document.addEventListener('DOMContentLoaded', () => { void kiosk.avvia() })
  else void kiosk.avvia()
}
