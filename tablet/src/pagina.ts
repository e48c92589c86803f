// What every part of the page shares: the browser it runs in, its stored
// keys and fixed figures, the state it shows and the state it keeps in memory,
// its timers, and the few helpers that show and hide its elements.
import { linguaDi, testoIn, type Lingua } from './testi'

export type Credenziale = { pin: string } | { code: string }
export type Voce = { id: string; pin?: string; code?: string; deviceAt: string }
export type Risultato = { stato: number; dati: any; tipo?: 'pin' | 'qr'; inCoda?: boolean }
export type Esito = { testo: string; colore: 'verde' | 'rosso' | 'neutro'; nome?: string }
export type Svuotata = { ok: boolean; inviati: number; rimasti: number; stato?: number }
export type Abbinamento = { ok: boolean; stato: number; motivo?: string; ricevuta?: string }

// What the page needs from its browser; the tests hand in fakes.
export interface Ambiente {
  document: Document
  location: { origin: string; pathname: string; search: string }
  history?: { replaceState(data: unknown, unused: string, url: string): void }
  storage: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>
  fetch: (url: string, init: RequestInit) => Promise<Response>
  crypto: Crypto
  navigator: {
    language?: string
    mediaDevices?: Partial<MediaDevices>
    serviceWorker?: { register(url: string, opts: { scope: string }): Promise<unknown> }
  }
  now: () => number
  setTimeout: (fn: () => void, ms: number) => any
  clearTimeout: (handle: any) => void
  BarcodeDetector?: any
  jsQR?: (data: Uint8ClampedArray, w: number, h: number, opts: { inversionAttempts: string }) => { data: string } | null
}

export const CHIAVI = {
  token: 'vt-kiosk-token',
  segreto: 'vt-kiosk-secret',
  seq: 'vt-kiosk-seq',
  coda: 'vt-kiosk-coda',
  camera: 'vt-kiosk-camera',
} as const

export const COSTANTI = {
  esitoMs: 3000,
  cicloMs: 15000,
  pausaQrMs: 3000,
  passoScansioneMs: 250,
  latoMassimo: 640,
  lottoVoci: 500,
  lottoByte: 60000,
  codaMassima: 5000,
  tolleranzaOrologio: 120,
  limiteRete: 10000,
  limiteVisita: 4000,
  pinSpentoMs: 300000,
  erroriPinMassimi: 5,
  minutoMs: 60000,
  codaFermaMinuti: 10,
  pinCifre: 6,
  ultimoPuntoMs: 150,
  attesaAttivazioneMs: 50,
} as const

export type Schermo = 'abbina' | 'ingresso' | 'scollegato'

// The state the page exposes (as `kiosk.stato`).
export type Stato = {
  collegato: boolean
  pinSpento: boolean
  pinFermoFino: number
  offline: boolean
  orologioStorto: boolean
  erroriPin: number[]
}

// The state kept in memory only.
export type Vivo = {
  fermato: boolean
  cablato: boolean
  schermo: '' | Schermo
  inCorso: boolean
  esitoAperto: boolean
  pin: string
  ultimoQr: string | null
  ultimoQrVisto: number
  swFallita: boolean
  flusso: Promise<Svuotata> | null
  catena: Promise<unknown>
  camera: MediaStream | null
  rilevatore: any
  giroCamera: number
  scansione: any
  timerEsito: any
  timerPinSpento: any
  timerCiclo: any
}

export type Colore = '' | 'rosso' | 'verde'

export interface Pagina {
  amb: Ambiente
  el(id: string): HTMLElement | null
  lingua: Lingua
  // The address requests go to.
  base: { indirizzo: string }
  stato: Stato
  vivo: Vivo
  // Every timer still pending, so that stopping the page clears them all.
  timers: Set<any>
  timer(fn: () => void, ms: number): any
  annulla(h: any): void
  t(chiave: string, valori?: Record<string, unknown>): string
  mostra(e: HTMLElement | null, si: boolean): void
  messaggio(e: HTMLElement | null, testo: string, colore?: Colore): void
}

export function creaPagina(amb: Ambiente): Pagina {
  const doc = amb.document
  const timers = new Set<any>()
  const pag: Pagina = {
    amb,
    el: (id: string) => doc.getElementById(id) as HTMLElement | null,
    lingua: linguaDi(amb.navigator.language),
    base: { indirizzo: amb.location.origin },
    stato: {
      collegato: false,
      pinSpento: false,
      pinFermoFino: 0,
      offline: false,
      orologioStorto: false,
      erroriPin: [],
    },
    vivo: {
      fermato: false,
      cablato: false,
      schermo: '',
      inCorso: false,
      esitoAperto: false,
      pin: '',
      ultimoQr: null,
      ultimoQrVisto: -Infinity,
      swFallita: false,
      flusso: null,
      catena: Promise.resolve(),
      camera: null,
      rilevatore: null,
      giroCamera: 0,
      scansione: null,
      timerEsito: null,
      timerPinSpento: null,
      timerCiclo: null,
    },
    timers,
    timer(fn: () => void, ms: number) {
      const h = amb.setTimeout(() => { timers.delete(h); fn() }, ms)
      timers.add(h)
      return h
    },
    annulla(h: any) {
      if (h == null) return
      amb.clearTimeout(h)
      timers.delete(h)
    },
    t: (chiave: string, valori: Record<string, unknown> = {}) => testoIn(pag.lingua, chiave, valori),
    mostra(e: HTMLElement | null, si: boolean) { e?.classList.toggle('nascosto', !si) },
    messaggio(e: HTMLElement | null, testo: string, colore: Colore = '') {
      if (!e) return
      e.textContent = testo
      e.classList.toggle('rosso', colore === 'rosso')
      e.classList.toggle('verde', colore === 'verde')
    },
  }
  return pag
}
