// The entrance tablet's page: its screens and texts, pairing, signed
// check-ins with the offline queue and its batches, the camera with QR
// reading, the PIN pad and the indicators. The build turns this file into one
// classic script whose closure exposes the page as `window.kiosk`.

export type Lingua = 'it' | 'en'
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

export const TESTI: Record<Lingua, Record<string, string>> = {
  it: {
    abbinaTitolo: 'Collega questo tablet',
    improntaQr: 'Impronta indicata dal QR',
    improntaNota: 'Confrontala con quella nelle Impostazioni di Studio.',
    improntaStudio: 'Impronta del certificato di Studio',
    improntaDiversa: 'Le impronte non coincidono: il tablet NON è stato collegato. Controlla di essere sulla rete della palestra e riprova da Studio.',
    improntaAssente: "Il link non riporta l'impronta: confronta quella qui sopra con le Impostazioni di Studio.",
    nomeDispositivo: 'Nome del dispositivo',
    nomeEsempio: 'Ingresso principale',
    nomeNonValido: 'Scrivi un nome di al massimo 60 caratteri.',
    collega: 'Collega',
    collegato: 'Tablet collegato.',
    continua: 'Continua',
    codiceScaduto: 'Codice di collegamento non valido o scaduto: generane uno nuovo da Studio.',
    linkIncompleto: 'Link di collegamento incompleto: riaprilo dal QR in Studio.',
    spento: "Il tablet all'ingresso è spento nelle Impostazioni di Studio.",
    memoriaPiena: 'Il browser non permette di salvare i dati del collegamento.',
    benvenuto: 'Benvenuto, {nome}',
    aPresto: 'A presto, {nome}',
    benvenutoSenzaNome: 'Benvenuto!',
    aPrestoSenzaNome: 'A presto!',
    unMomento: 'Un momento…',
    reception: 'Passa dalla reception',
    pinSconosciuto: 'PIN non riconosciuto',
    qrSconosciuto: 'QR non riconosciuto',
    riprovaFraUnMinuto: 'Riprova fra un minuto',
    nonCollegato: 'Dispositivo non collegato: collegalo dalle Impostazioni di Studio',
    nonRaggiungibile: 'Studio non raggiungibile, passa dalla reception',
    registrato: 'Passaggio registrato',
    salvatoInCoda: 'Passaggio salvato: verrà inviato quando torna la connessione',
    inAttesa: 'In attesa: {n}',
    codaFerma: 'Studio non raggiungibile da {n} minuti: avvisa la reception',
    orologioStorto: 'Orologio del tablet non allineato',
    pinSpento: 'PIN non attivo: usa il QR',
    mostraQr: 'Mostra il QR alla fotocamera',
    digitaPin: 'oppure digita il PIN',
    cancella: 'Cancella',
    indietro: 'Indietro',
    riprovaCamera: 'Consenti la fotocamera',
    cambiaCamera: 'Cambia fotocamera',
    cameraNegata: "Per leggere i QR serve la fotocamera: consenti l'accesso quando il browser lo chiede, poi tocca il pulsante qui sotto.",
    cameraAssente: 'Fotocamera non disponibile: usa il PIN.',
    installaCertificato: 'Installa il certificato di Studio per usare il tablet anche con Studio spento',
  },
  en: {
    abbinaTitolo: 'Connect this tablet',
    improntaQr: 'Fingerprint from the QR code',
    improntaNota: "Compare it with the one in Studio's Settings.",
    improntaStudio: 'Studio certificate fingerprint',
    improntaDiversa: "The fingerprints do not match: the tablet has NOT been connected. Make sure you are on the gym's network and try again from Studio.",
    improntaAssente: "The link carries no fingerprint: compare the one above with Studio's Settings.",
    nomeDispositivo: 'Device name',
    nomeEsempio: 'Main entrance',
    nomeNonValido: 'Enter a name of at most 60 characters.',
    collega: 'Connect',
    collegato: 'Tablet connected.',
    continua: 'Continue',
    codiceScaduto: 'Pairing code invalid or expired: create a new one in Studio.',
    linkIncompleto: 'Incomplete pairing link: open it again from the QR code in Studio.',
    spento: "The entrance tablet is turned off in Studio's Settings.",
    memoriaPiena: 'The browser does not allow saving the connection data.',
    benvenuto: 'Welcome, {nome}',
    aPresto: 'See you soon, {nome}',
    benvenutoSenzaNome: 'Welcome!',
    aPrestoSenzaNome: 'See you soon!',
    unMomento: 'One moment…',
    reception: 'Please see the front desk',
    pinSconosciuto: 'PIN not recognised',
    qrSconosciuto: 'QR code not recognised',
    riprovaFraUnMinuto: 'Try again in a minute',
    nonCollegato: "Device not connected: connect it from Studio's Settings",
    nonRaggiungibile: 'Studio unreachable, please see the front desk',
    registrato: 'Check-in recorded',
    salvatoInCoda: 'Check-in saved: it will be sent when the connection is back',
    inAttesa: 'Pending: {n}',
    codaFerma: 'Studio unreachable for {n} minutes: tell the front desk',
    orologioStorto: 'Tablet clock out of sync',
    pinSpento: 'PIN not enabled: use your QR code',
    mostraQr: 'Show your QR code to the camera',
    digitaPin: 'or type your PIN',
    cancella: 'Clear',
    indietro: 'Back',
    riprovaCamera: 'Allow the camera',
    cambiaCamera: 'Switch camera',
    cameraNegata: 'The camera is needed to read QR codes: allow access when the browser asks, then tap the button below.',
    cameraAssente: 'Camera not available: use your PIN.',
    installaCertificato: 'Install the Studio certificate to use the tablet even when Studio is off',
  },
}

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

const RE_QR = /^vtz1:[A-Za-z0-9]{1,40}$/
const RE_SEGRETO = /^[0-9a-fA-F]{64}$/
const RE_ORA = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/

// "it", "it-IT", "IT_ch" are Italian; every other tag is English.
export function linguaDi(tag: unknown): Lingua {
  return typeof tag === 'string' && /^it([-_]|$)/i.test(tag) ? 'it' : 'en'
}

// The local wall-clock time as "%Y-%m-%dT%H:%M:%S".
export function oraLocale(ms: number): string {
  const d = new Date(ms)
  const due = (n: number) => String(n).padStart(2, '0')
  return `${String(d.getFullYear()).padStart(4, '0')}-${due(d.getMonth() + 1)}-${due(d.getDate())}` +
    `T${due(d.getHours())}:${due(d.getMinutes())}:${due(d.getSeconds())}`
}

// A local time text back to milliseconds, or null when it is not one.
export function leggiOraLocale(testo: unknown): number | null {
  if (typeof testo !== 'string') return null
  const m = RE_ORA.exec(testo)
  if (!m) return null
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number)
  const t = new Date(y, mo - 1, d, h, mi, s)
  if (t.getFullYear() !== y || t.getMonth() !== mo - 1 || t.getDate() !== d || t.getHours() !== h ||
      t.getMinutes() !== mi || t.getSeconds() !== s) return null
  return t.getTime()
}

export function qrNostro(testo: unknown): boolean {
  return typeof testo === 'string' && RE_QR.test(testo.trim())
}

export function scartoStorto(secondi: unknown): boolean {
  return typeof secondi === 'number' && Number.isFinite(secondi) && Math.abs(secondi) > COSTANTI.tolleranzaOrologio
}

// The first batch of a queue: at most 500 entries and an estimated body of
// at most 60,000 bytes (64 for the frame, each entry's JSON text plus 1).
export function lotto(coda: Voce[]): Voce[] {
  const fuori: Voce[] = []
  let stima = 64
  for (const voce of coda) {
    if (fuori.length >= COSTANTI.lottoVoci) break
    const n = JSON.stringify(voce).length + 1
    if (stima + n > COSTANTI.lottoByte) break
    stima += n
    fuori.push(voce)
  }
  return fuori
}

function esadecimale(bytes: ArrayBuffer | Uint8Array): string {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  let s = ''
  for (const x of b) s += x.toString(16).padStart(2, '0')
  return s
}

function daEsadecimale(hex: string): Uint8Array<ArrayBuffer> {
  if (!/^(?:[0-9a-fA-F]{2})*$/.test(hex)) throw new Error('the secret is not hexadecimal')
  const out = new Uint8Array(new ArrayBuffer(hex.length / 2))
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16)
  return out
}

// HMAC-SHA256 keyed with the hex-decoded secret over the five lines method,
// path, time, sequence and the body's SHA-256, joined by "\n".
export async function firma(crypto: Crypto, segreto: string, metodo: string, percorso: string, ora: string,
  seq: string, corpo: string): Promise<string> {
  const enc = new TextEncoder()
  const chiave = daEsadecimale(segreto)
  const impronta = esadecimale(await crypto.subtle.digest('SHA-256', enc.encode(corpo)))
  const testo = [metodo, percorso, ora, seq, impronta].join('\n')
  const k = await crypto.subtle.importKey('raw', chiave, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign'])
  return esadecimale(await crypto.subtle.sign('HMAC', k, enc.encode(testo)))
}

// A stored queue as read: anything but an array is empty, bad entries and
// unknown members are dropped.
export function pulisciCoda(grezza: unknown): Voce[] {
  if (!Array.isArray(grezza)) return []
  const fuori: Voce[] = []
  for (const e of grezza) {
    if (!e || typeof e !== 'object') continue
    const { id, deviceAt, pin, code } = e as Record<string, unknown>
    if (typeof id !== 'string' || typeof deviceAt !== 'string') continue
    const haPin = typeof pin === 'string', haCode = typeof code === 'string'
    if (haPin === haCode) continue
    fuori.push(haPin ? { id, pin: pin as string, deviceAt } : { id, code: code as string, deviceAt })
  }
  return fuori
}

function primoNome(dati: any): string {
  const n = typeof dati?.firstName === 'string' ? dati.firstName.trim() : ''
  return Array.from(n).slice(0, 40).join('')
}

// The page over one environment; `kiosk` holds the keys the page exposes,
// the rest is there for the tests.
export function creaKiosk(amb: Ambiente) {
  const doc = amb.document
  const el = (id: string) => doc.getElementById(id) as HTMLElement | null
  let lingua: Lingua = linguaDi(amb.navigator.language)
  const base = { indirizzo: amb.location.origin }

  const stato = {
    collegato: false,
    pinSpento: false,
    pinFermoFino: 0,
    offline: false,
    orologioStorto: false,
    erroriPin: [] as number[],
  }
  // In memory only.
  const vivo = {
    fermato: false,
    cablato: false,
    schermo: '' as '' | 'abbina' | 'ingresso' | 'scollegato',
    inCorso: false,
    esitoAperto: false,
    pin: '',
    ultimoQr: null as string | null,
    ultimoQrVisto: -Infinity,
    swFallita: false,
    flusso: null as Promise<Svuotata> | null,
    catena: Promise.resolve() as Promise<unknown>,
    camera: null as MediaStream | null,
    rilevatore: null as any,
    giroCamera: 0,
    scansione: null as any,
    timerEsito: null as any,
    timerPinSpento: null as any,
    timerCiclo: null as any,
  }
  const timers = new Set<any>()
  function timer(fn: () => void, ms: number) {
    const h = amb.setTimeout(() => { timers.delete(h); fn() }, ms)
    timers.add(h)
    return h
  }
  function annulla(h: any) {
    if (h == null) return
    amb.clearTimeout(h)
    timers.delete(h)
  }

  // ---- texts ----
  function t(chiave: string, valori: Record<string, unknown> = {}): string {
    const testo = TESTI[lingua][chiave] ?? TESTI.it[chiave] ?? chiave
    return testo.replace(/\{(nome|n)\}/g, (_, k: string) => (valori[k] == null ? '' : String(valori[k])))
  }
  function traduci() {
    doc.documentElement.lang = lingua
    doc.querySelectorAll<HTMLElement>('[data-t]').forEach((e) => { e.textContent = t(e.dataset.t!) })
    doc.querySelectorAll<HTMLElement>('[data-t-placeholder]').forEach((e) => {
      e.setAttribute('placeholder', t(e.dataset.tPlaceholder!))
    })
    doc.querySelectorAll<HTMLElement>('[data-t-aria]').forEach((e) => { e.setAttribute('aria-label', t(e.dataset.tAria!)) })
  }
  function impostaLingua(tag: string) {
    lingua = tag === 'it' || tag === 'en' ? tag : linguaDi(tag)
    traduci()
    aggiornaIndicatori()
  }
  function mostra(e: HTMLElement | null, si: boolean) { e?.classList.toggle('nascosto', !si) }
  function messaggio(e: HTMLElement | null, testo: string, colore: '' | 'rosso' | 'verde' = '') {
    if (!e) return
    e.textContent = testo
    e.classList.toggle('rosso', colore === 'rosso')
    e.classList.toggle('verde', colore === 'verde')
  }

  // ---- storage ----
  function leggi(k: string): string | null {
    try { return amb.storage.getItem(k) } catch { return null }
  }
  function credenziali(): { token: string; segreto: string } | null {
    const token = leggi(CHIAVI.token), segreto = leggi(CHIAVI.segreto)
    if (!token || !segreto || !RE_SEGRETO.test(segreto)) return null
    return { token, segreto }
  }
  function coda(): Voce[] {
    const s = leggi(CHIAVI.coda)
    if (s == null) return []
    try { return pulisciCoda(JSON.parse(s)) } catch { return [] }
  }
  function scriviCoda(q: Voce[]): boolean {
    try { amb.storage.setItem(CHIAVI.coda, JSON.stringify(q)); return true } catch { return false }
  }
  function nuovoId(): string {
    const c = amb.crypto as Crypto & { randomUUID?: () => string }
    if (typeof c.randomUUID === 'function') return c.randomUUID()
    return esadecimale(c.getRandomValues(new Uint8Array(16)))
  }
  function accoda(cred: Credenziale, deviceAt: string): boolean {
    const q = coda()
    if (q.length >= COSTANTI.codaMassima) return false
    q.push('pin' in cred ? { id: nuovoId(), pin: cred.pin, deviceAt } : { id: nuovoId(), code: cred.code, deviceAt })
    if (!scriviCoda(q)) return false
    aggiornaIndicatori()
    return true
  }
  function prossimaSeq(): number {
    const s = leggi(CHIAVI.seq)
    let n = s != null && /^\d+$/.test(s) ? Number(s) : 0
    if (!Number.isSafeInteger(n) || n <= 0) n = 0
    const dopo = String(n + 1)
    amb.storage.setItem(CHIAVI.seq, dopo)
    if (amb.storage.getItem(CHIAVI.seq) !== dopo) throw new Error('the sequence number was not stored')
    return n + 1
  }

  // ---- requests, one at a time ----
  function chiamata(percorso: string, corpo: (ora: string) => unknown, firmata: boolean,
    limite: number = COSTANTI.limiteRete): Promise<{ stato: number; dati: any }> {
    const giro = async () => {
      const ora = oraLocale(amb.now())
      const testo = JSON.stringify(corpo(ora))
      const headers: Record<string, string> = { 'Content-Type': 'application/json' }
      if (firmata) {
        const c = credenziali()
        if (!c) return { stato: 401, dati: { error: 'unauthorized' } }
        let seq: number
        try { seq = prossimaSeq() } catch { return { stato: 0, dati: null } }
        headers.Authorization = 'Bearer ' + c.token
        headers['X-VT-Time'] = ora
        headers['X-VT-Seq'] = String(seq)
        headers['X-VT-Signature'] = await firma(amb.crypto, c.segreto, 'POST', percorso, ora, String(seq), testo)
      }
      const ctl = new AbortController()
      const h = timer(() => ctl.abort(), limite)
      try {
        const r = await amb.fetch(new URL(percorso, base.indirizzo).href, {
          method: 'POST', headers, body: testo, cache: 'no-store', credentials: 'omit', signal: ctl.signal,
        })
        let dati: any = null
        try { dati = JSON.parse(await r.text()) } catch { dati = null }
        if (dati && typeof dati.skewSeconds === 'number') {
          stato.orologioStorto = scartoStorto(dati.skewSeconds)
          aggiornaIndicatori()
        }
        return { stato: r.status, dati }
      } catch {
        return { stato: 0, dati: null }
      } finally {
        annulla(h)
      }
    }
    const p = vivo.catena.then(giro, giro)
    vivo.catena = p.catch(() => undefined)
    return p
  }

  // ---- pairing ----
  const normalizza = (s: string) => s.toUpperCase().replace(/[^0-9A-F]/g, '')
  async function abbina(codice: string, nome: string, attesa?: string | null): Promise<Abbinamento> {
    // The desk always puts the fingerprint in the link: one without it is incomplete.
    if (!String(codice ?? '').trim() || !String(attesa ?? '').trim())
      return { ok: false, stato: 0, motivo: 'linkIncompleto' }
    const r = await chiamata('/api/pair', () => ({ codice: String(codice).trim(), nome: String(nome ?? '').trim() }),
      false, COSTANTI.limiteRete)
    const d = r.dati
    if (r.stato !== 200 || typeof d?.token !== 'string' || typeof d?.signSecret !== 'string') {
      let motivo = 'codiceScaduto'
      if (r.stato === 503 && d?.error === 'disabled') motivo = 'spento'
      else if (r.stato === 0 || r.stato >= 500) motivo = 'nonRaggiungibile'
      else if (r.stato === 400) motivo = 'nomeNonValido'
      else if (r.stato === 429) motivo = 'riprovaFraUnMinuto'
      return { ok: false, stato: r.stato, motivo }
    }
    const ricevuta = typeof d.certFingerprint === 'string' ? d.certFingerprint : ''
    if (normalizza(ricevuta) !== normalizza(String(attesa)))
      return { ok: false, stato: r.stato, motivo: 'improntaDiversa', ricevuta }
    try {
      amb.storage.setItem(CHIAVI.token, d.token)
      amb.storage.setItem(CHIAVI.segreto, d.signSecret)
      amb.storage.setItem(CHIAVI.seq, '0')
    } catch {
      for (const k of [CHIAVI.token, CHIAVI.segreto, CHIAVI.seq]) { try { amb.storage.removeItem(k) } catch { /* gone */ } }
      return { ok: false, stato: r.stato, motivo: 'memoriaPiena', ricevuta }
    }
    stato.collegato = true
    stato.offline = false
    return { ok: true, stato: r.stato, ricevuta }
  }

  function schermoAbbina(codice: string, impronta: string) {
    const modulo = el('modulo-abbina') as HTMLFormElement | null
    const msg = el('messaggio-abbina')
    const qr = el('impronta-qr')
    if (qr) qr.textContent = impronta || '—'
    mostra(el('impronta-studio'), false)
    mostra(el('bottone-continua'), false)
    messaggio(msg, '')
    if (!codice || !impronta) {
      mostra(modulo, false)
      messaggio(msg, t('linkIncompleto'), 'rosso')
      return
    }
    mostra(modulo, true)
    if (modulo && !modulo.dataset.cablato) {
      modulo.dataset.cablato = '1'
      modulo.addEventListener('submit', (ev) => {
        ev.preventDefault()
        void inviaAbbina(codice, impronta)
      })
      el('bottone-continua')?.addEventListener('click', continua)
    }
  }
  async function inviaAbbina(codice: string, impronta: string): Promise<Abbinamento> {
    const bottone = el('bottone-abbina') as HTMLButtonElement | null
    const nome = (el('nome-dispositivo') as HTMLInputElement | null)?.value ?? ''
    const msg = el('messaggio-abbina')
    if (bottone) bottone.disabled = true
    messaggio(msg, '')
    const r = await abbina(codice, nome, impronta)
    if (bottone) bottone.disabled = false
    if (r.ricevuta !== undefined) {
      const ric = el('impronta-ricevuta')
      if (ric) ric.textContent = r.ricevuta || '—'
      mostra(el('impronta-studio'), true)
    }
    if (!r.ok) {
      messaggio(msg, t(r.motivo ?? 'codiceScaduto'), 'rosso')
    } else {
      mostra(el('modulo-abbina'), false)
      messaggio(msg, t('collegato'), 'verde')
      mostra(el('bottone-continua'), true)
    }
    return r
  }
  function continua() {
    try { amb.history?.replaceState(null, '', '/') } catch { /* the address stays */ }
    aggiornaPin()
    mostraSchermo('ingresso')
  }

  // ---- screens ----
  function mostraSchermo(nome: 'abbina' | 'ingresso' | 'scollegato') {
    const prima = vivo.schermo
    vivo.schermo = nome
    mostra(el('schermo-abbina'), nome === 'abbina')
    mostra(el('schermo-ingresso'), nome === 'ingresso')
    mostra(el('schermo-scollegato'), nome === 'scollegato')
    if (nome === 'ingresso' && prima !== 'ingresso') void avviaCamera()
    if (nome !== 'ingresso' && prima === 'ingresso') fermaCamera()
  }

  // ---- check-ins ----
  function erroreDiPin(ora: number) {
    stato.erroriPin = stato.erroriPin.filter((x) => ora - x < COSTANTI.minutoMs)
    stato.erroriPin.push(ora)
    if (stato.erroriPin.length >= COSTANTI.erroriPinMassimi) bloccaPin(ora)
  }
  function bloccaPin(ora: number) {
    stato.pinFermoFino = ora + COSTANTI.minutoMs
    stato.erroriPin = []
    aggiornaPin()
    timer(aggiornaPin, COSTANTI.minutoMs + COSTANTI.attesaAttivazioneMs)
  }
  function pinFermo(ora: number = amb.now()): boolean { return ora < stato.pinFermoFino }

  async function invia(cred: Credenziale): Promise<Risultato> {
    const tipo: 'pin' | 'qr' = 'pin' in cred ? 'pin' : 'qr'
    const corpo: Credenziale = 'pin' in cred ? { pin: String(cred.pin) } : { code: String(cred.code) }
    if (!credenziali()) {
      stato.collegato = false
      return { stato: 401, dati: { error: 'unauthorized' }, tipo }
    }
    const deviceAt = oraLocale(amb.now())
    if (stato.offline || vivo.flusso) {
      return { stato: 0, dati: null, tipo, inCoda: accoda(corpo, deviceAt) }
    }
    const r = await chiamata('/api/visit', () => corpo, true, COSTANTI.limiteVisita)
    if (r.stato === 0) stato.offline = true
    if (r.stato === 0 || r.stato >= 500) return { ...r, tipo, inCoda: accoda(corpo, deviceAt) }
    if (r.stato === 200) {
      stato.collegato = true
      if (tipo === 'pin') { stato.pinSpento = false; annulla(vivo.timerPinSpento) }
      if (coda().length > 0) void svuota()
    } else if (r.stato === 401) {
      stato.collegato = false
    } else if (r.stato === 403 && r.dati?.error === 'pin-disabled') {
      stato.pinSpento = true
      annulla(vivo.timerPinSpento)
      vivo.timerPinSpento = timer(() => { stato.pinSpento = false; aggiornaPin() }, COSTANTI.pinSpentoMs)
    } else if (r.stato === 404 && tipo === 'pin') {
      erroreDiPin(amb.now())
    } else if (r.stato === 429 && tipo === 'pin') {
      bloccaPin(amb.now())
    }
    aggiornaPin()
    return { ...r, tipo }
  }

  function esito(r: Risultato | null | undefined): Esito {
    if (!r) return { testo: t('reception'), colore: 'rosso' }
    if (r.inCoda === true) return { testo: t('salvatoInCoda'), colore: 'neutro' }
    const s = r.stato
    if (s === 0 || s >= 500) return { testo: t('nonRaggiungibile'), colore: 'rosso' }
    if (s === 200) {
      const nome = primoNome(r.dati)
      if (r.dati?.ok === false) return nome ? { testo: t('reception'), colore: 'rosso', nome } : { testo: t('reception'), colore: 'rosso' }
      if (r.dati?.direction === 'out') return { testo: nome ? t('aPresto', { nome }) : t('aPrestoSenzaNome'), colore: 'verde' }
      return { testo: nome ? t('benvenuto', { nome }) : t('benvenutoSenzaNome'), colore: 'verde' }
    }
    if (s === 404) return { testo: t(r.tipo === 'pin' ? 'pinSconosciuto' : 'qrSconosciuto'), colore: 'rosso' }
    if (s === 429) return { testo: t('riprovaFraUnMinuto'), colore: 'rosso' }
    if (s === 401) return { testo: t('nonCollegato'), colore: 'rosso' }
    if (s === 403 && r.dati?.error === 'pin-disabled') return { testo: t('pinSpento'), colore: 'rosso' }
    return { testo: t('reception'), colore: 'rosso' }
  }

  async function passa(cred: Credenziale): Promise<void> {
    if (vivo.inCorso) return
    vivo.inCorso = true
    mostraAttesa()
    let r: Risultato
    try { r = await invia(cred) } catch { r = { stato: 0, dati: null, tipo: 'pin' in cred ? 'pin' : 'qr' } }
    mostraEsito(esito(r))
    if (r.stato === 401) timer(() => mostraSchermo('scollegato'), COSTANTI.esitoMs)
    vivo.inCorso = false
    aggiornaIndicatori()
  }

  // ---- the queue's flush ----
  function svuota(): Promise<Svuotata> {
    if (vivo.flusso) return vivo.flusso
    const p = (async (): Promise<Svuotata> => {
      let inviati = 0
      for (;;) {
        if (vivo.fermato) return { ok: false, inviati, rimasti: coda().length }
        const q = coda()
        if (q.length === 0 && !stato.offline) return { ok: true, inviati, rimasti: 0 }
        if (!credenziali()) return { ok: false, inviati, rimasti: q.length }
        const voci = lotto(q)
        const r = await chiamata('/api/visits/batch', (ora) => ({ deviceNow: ora, items: voci }), true, COSTANTI.limiteRete)
        stato.offline = r.stato === 0
        if (r.stato === 401) stato.collegato = false
        if (r.stato !== 200 || !Array.isArray(r.dati?.results)) {
          aggiornaIndicatori()
          return { ok: false, inviati, rimasti: coda().length, stato: r.stato }
        }
        stato.collegato = true
        const risposte = new Set<string>()
        for (const x of r.dati.results) if (typeof x?.id === 'string' && typeof x?.esito === 'string') risposte.add(x.id)
        const resto = coda().filter((e) => !risposte.has(e.id))
        if (!scriviCoda(resto)) return { ok: false, inviati, rimasti: coda().length, stato: r.stato }
        const fatte = voci.filter((e) => risposte.has(e.id)).length
        inviati += fatte
        aggiornaIndicatori()
        if (fatte < voci.length) return { ok: false, inviati, rimasti: resto.length }
      }
    })()
    vivo.flusso = p
    const libera = () => { if (vivo.flusso === p) vivo.flusso = null }
    p.then(libera, libera)
    return p
  }

  function minutiCodaFerma(ora: number = amb.now()): number {
    let prima = Infinity
    for (const v of coda()) {
      const x = leggiOraLocale(v.deviceAt)
      if (x != null && x < prima) prima = x
    }
    if (!Number.isFinite(prima) || ora - prima <= COSTANTI.codaFermaMinuti * COSTANTI.minutoMs) return 0
    return Math.floor((ora - prima) / COSTANTI.minutoMs)
  }

  function dovuto(): boolean {
    return stato.collegato && (coda().length > 0 || stato.offline)
  }
  function ciclo(): Promise<Svuotata> | undefined {
    if (vivo.fermato) return undefined
    annulla(vivo.timerCiclo)
    vivo.timerCiclo = timer(() => { void ciclo() }, COSTANTI.cicloMs)
    aggiornaIndicatori()
    return dovuto() ? svuota() : undefined
  }

  // ---- indicators, overlay and PIN pad ----
  function aggiornaIndicatori() {
    const n = coda().length
    const attesa = el('in-attesa')
    if (attesa) attesa.textContent = n > 0 ? t('inAttesa', { n }) : ''
    mostra(attesa, n > 0)
    const m = minutiCodaFerma(amb.now())
    const ferma = el('coda-ferma')
    if (ferma) ferma.textContent = m > 0 ? t('codaFerma', { n: m }) : ''
    mostra(ferma, m > 0)
    mostra(el('orologio'), stato.orologioStorto)
    mostra(el('nota-certificato'), vivo.swFallita)
  }
  function disegnaPunti(n: number) {
    el('pin-cifre')?.querySelectorAll('.punto').forEach((p, i) => p.classList.toggle('pieno', i < n))
  }
  function aggiornaPin() {
    const fermo = pinFermo(amb.now())
    if (fermo && vivo.pin) vivo.pin = ''
    const tast = el('tastierino')
    tast?.classList.toggle('spento', fermo)
    tast?.querySelectorAll('button').forEach((b) => { (b as HTMLButtonElement).disabled = fermo })
    mostra(el('pin-fermo'), fermo)
    mostra(el('colonna-pin'), !stato.pinSpento)
    disegnaPunti(vivo.pin.length)
  }
  function mostraAttesa() {
    const e = el('esito')
    if (!e) return
    annulla(vivo.timerEsito)
    vivo.timerEsito = null
    e.classList.remove('verde', 'rosso')
    e.classList.add('neutro')
    messaggio(el('esito-testo'), t('unMomento'))
    messaggio(el('esito-nome'), '')
    mostra(e, true)
  }
  function mostraEsito(x: Esito) {
    const e = el('esito')
    vivo.esitoAperto = true
    if (e) {
      e.classList.remove('verde', 'rosso', 'neutro')
      e.classList.add(x.colore)
      messaggio(el('esito-testo'), x.testo)
      messaggio(el('esito-nome'), x.nome ?? '')
      mostra(e, true)
    }
    annulla(vivo.timerEsito)
    vivo.timerEsito = timer(chiudiEsito, COSTANTI.esitoMs)
  }
  function chiudiEsito() {
    annulla(vivo.timerEsito)
    vivo.timerEsito = null
    vivo.esitoAperto = false
    mostra(el('esito'), false)
    if (vivo.ultimoQr != null) vivo.ultimoQrVisto = amb.now()
  }

  function qrNuovo(testo: string, ora: number): boolean {
    const nuovo = !(testo === vivo.ultimoQr && ora - vivo.ultimoQrVisto < COSTANTI.pausaQrMs)
    vivo.ultimoQr = testo
    vivo.ultimoQrVisto = ora
    return nuovo
  }
  function leggiQr(testo: unknown): Promise<void> | undefined {
    if (!qrNostro(testo)) return undefined
    const s = (testo as string).trim()
    const ora = amb.now()
    if (vivo.inCorso || vivo.esitoAperto) {
      if (s === vivo.ultimoQr) vivo.ultimoQrVisto = ora
      return undefined
    }
    if (!qrNuovo(s, ora)) return undefined
    return passa({ code: s })
  }
  function premi(tasto: string): Promise<void> | undefined {
    if (vivo.inCorso || vivo.esitoAperto || pinFermo(amb.now()) || stato.pinSpento) return undefined
    if (tasto === 'cancella') vivo.pin = ''
    else if (tasto === 'indietro') vivo.pin = vivo.pin.slice(0, -1)
    else if (/^[0-9]$/.test(tasto) && vivo.pin.length < COSTANTI.pinCifre) vivo.pin += tasto
    disegnaPunti(vivo.pin.length)
    if (vivo.pin.length < COSTANTI.pinCifre) return undefined
    const pin = vivo.pin
    vivo.pin = ''
    timer(() => disegnaPunti(vivo.pin.length), COSTANTI.ultimoPuntoMs)
    return passa({ pin })
  }

  // ---- camera and scanning ----
  const negato = (e: any) => ['NotAllowedError', 'SecurityError', 'PermissionDeniedError'].includes(e?.name)
  function vincoli(id: string | null): MediaStreamConstraints {
    // The rear camera is preferred, never demanded: a tablet or a test camera without one still opens.
    return { audio: false, video: id ? { deviceId: { exact: id } } : { facingMode: { ideal: 'environment' } } }
  }
  async function ingressiVideo(): Promise<MediaDeviceInfo[]> {
    try {
      const tutti = await amb.navigator.mediaDevices?.enumerateDevices?.() ?? []
      return tutti.filter((d) => d.kind === 'videoinput')
    } catch { return [] }
  }
  async function avviaCamera(): Promise<void> {
    const giro = ++vivo.giroCamera
    const msg = el('camera-messaggio')
    mostra(el('camera-riprova'), false)
    mostra(el('camera-cambia'), false)
    const md = amb.navigator.mediaDevices
    if (!md || typeof md.getUserMedia !== 'function') { messaggio(msg, t('cameraAssente'), 'rosso'); return }
    const scelta = leggi(CHIAVI.camera)
    let flusso: MediaStream
    try {
      flusso = await md.getUserMedia(vincoli(scelta))
    } catch (e) {
      let errore: any = e
      let ok = false
      if (scelta && !negato(e)) {
        try { amb.storage.removeItem(CHIAVI.camera) } catch { /* nothing kept */ }
        try { flusso = await md.getUserMedia(vincoli(null)); ok = true } catch (e2) { errore = e2 }
      }
      if (!ok) {
        if (giro !== vivo.giroCamera) return
        if (negato(errore)) { messaggio(msg, t('cameraNegata'), 'rosso'); mostra(el('camera-riprova'), true) }
        else messaggio(msg, t('cameraAssente'), 'rosso')
        return
      }
    }
    if (giro !== vivo.giroCamera || vivo.fermato) { flusso!.getTracks().forEach((x) => x.stop()); return }
    vivo.camera = flusso!
    messaggio(msg, '')
    const video = el('video') as HTMLVideoElement | null
    const traccia = flusso!.getVideoTracks?.()[0]
    const impostazioni: any = traccia?.getSettings?.() ?? {}
    video?.classList.toggle('specchio', impostazioni.facingMode === 'user')
    if (video) {
      video.srcObject = flusso!
      try { await video.play() } catch { /* autoplay takes over */ }
    }
    const ingressi = await ingressiVideo()
    if (giro !== vivo.giroCamera) return
    mostra(el('camera-cambia'), ingressi.length > 1)
    vivo.rilevatore = await preparaRilevatore()
    if (giro !== vivo.giroCamera) return
    vivo.scansione = timer(() => void passoScansione(giro), COSTANTI.passoScansioneMs)
  }
  async function preparaRilevatore(): Promise<any> {
    const BD = amb.BarcodeDetector
    if (typeof BD !== 'function') return null
    try {
      let formati: string[] | null = null
      try { formati = typeof BD.getSupportedFormats === 'function' ? await BD.getSupportedFormats() : null } catch { formati = null }
      if (formati && !formati.includes('qr_code')) return null
      return new BD({ formats: ['qr_code'] })
    } catch { return null }
  }
  function fermaCamera() {
    vivo.giroCamera++
    annulla(vivo.scansione)
    vivo.scansione = null
    vivo.camera?.getTracks().forEach((x) => x.stop())
    vivo.camera = null
    const video = el('video') as HTMLVideoElement | null
    if (video) video.srcObject = null
  }
  async function decodifica(video: HTMLVideoElement): Promise<string | null> {
    if (vivo.rilevatore) {
      const codici = await vivo.rilevatore.detect(video)
      return codici?.[0]?.rawValue ?? null
    }
    if (!amb.jsQR) return null
    const w = video.videoWidth, h = video.videoHeight
    if (!w || !h) return null
    const scala = Math.min(1, COSTANTI.latoMassimo / Math.max(w, h))
    const cw = Math.max(1, Math.round(w * scala)), ch = Math.max(1, Math.round(h * scala))
    const tela = el('tela') as HTMLCanvasElement | null
    const ctx = tela?.getContext('2d', { willReadFrequently: true } as any) as CanvasRenderingContext2D | null
    if (!tela || !ctx) return null
    if (tela.width !== cw) tela.width = cw
    if (tela.height !== ch) tela.height = ch
    ctx.drawImage(video, 0, 0, cw, ch)
    const img = ctx.getImageData(0, 0, cw, ch)
    return amb.jsQR(img.data, cw, ch, { inversionAttempts: 'dontInvert' })?.data ?? null
  }
  async function passoScansione(giro: number) {
    if (giro !== vivo.giroCamera || !vivo.camera) return
    const video = el('video') as HTMLVideoElement | null
    try {
      if (video && video.readyState >= 2) {
        const testo = await decodifica(video)
        if (testo && giro === vivo.giroCamera) void leggiQr(testo)
      }
    } catch { /* the next frame is tried */ }
    if (giro !== vivo.giroCamera || !vivo.camera) return
    vivo.scansione = timer(() => void passoScansione(giro), COSTANTI.passoScansioneMs)
  }
  async function cambiaCamera() {
    const ingressi = await ingressiVideo()
    if (ingressi.length < 2) return
    const attuale = (vivo.camera?.getVideoTracks?.()[0]?.getSettings?.() as any)?.deviceId ?? leggi(CHIAVI.camera)
    const i = ingressi.findIndex((d) => d.deviceId === attuale)
    const prossimo = ingressi[(i + 1) % ingressi.length]
    try { amb.storage.setItem(CHIAVI.camera, prossimo.deviceId) } catch { /* chosen for this run only */ }
    fermaCamera()
    await avviaCamera()
  }
  async function riprovaCamera() {
    fermaCamera()
    await avviaCamera()
  }

  // ---- service worker ----
  async function registraSW(): Promise<boolean | undefined> {
    const sw = amb.navigator.serviceWorker
    if (!sw || typeof sw.register !== 'function') return undefined
    try {
      await sw.register('/sw.js', { scope: '/' })
      vivo.swFallita = false
      mostra(el('nota-certificato'), false)
      return true
    } catch {
      vivo.swFallita = true
      mostra(el('nota-certificato'), true)
      return false
    }
  }

  // ---- start and stop ----
  function cabla() {
    if (vivo.cablato) return
    vivo.cablato = true
    el('tastierino')?.addEventListener('click', (ev) => {
      const b = (ev.target as HTMLElement | null)?.closest?.('button') as HTMLElement | null
      if (!b) return
      const tasto = b.dataset.cifra ?? b.dataset.tasto
      if (tasto) void premi(tasto)
    })
    el('camera-riprova')?.addEventListener('click', () => { void riprovaCamera() })
    el('camera-cambia')?.addEventListener('click', () => { void cambiaCamera() })
  }
  function avvia(indirizzo?: string): Promise<Svuotata> | undefined {
    vivo.fermato = false
    if (indirizzo) base.indirizzo = indirizzo
    traduci()
    void registraSW()
    cabla()
    stato.collegato = credenziali() != null
    if (amb.location.pathname === '/abbina') {
      const q = new URLSearchParams(amb.location.search)
      mostraSchermo('abbina')
      schermoAbbina(q.get('t') ?? '', q.get('f') ?? '')
    } else {
      mostraSchermo(stato.collegato ? 'ingresso' : 'scollegato')
    }
    aggiornaPin()
    return ciclo()
  }
  function ferma(): Promise<void> {
    vivo.fermato = true
    for (const h of [...timers]) annulla(h)
    vivo.timerCiclo = vivo.timerEsito = vivo.timerPinSpento = vivo.scansione = null
    fermaCamera()
    return vivo.catena.then(() => undefined)
  }

  const kiosk = {
    CHIAVI, TESTI, stato, t, impostaLingua, linguaDi, oraLocale,
    firma: (segreto: string, metodo: string, percorso: string, ora: string, seq: string, corpo: string) =>
      firma(amb.crypto, segreto, metodo, percorso, ora, seq, corpo),
    prossimaSeq, chiamata, abbina, invia, esito, coda, accoda, svuota, minutiCodaFerma, lotto, scartoStorto,
    pinFermo, qrNuovo, qrNostro, chiudiEsito, premi, leggiQr, registraSW, avvia, ferma,
  }
  return { kiosk, passa, vivo, inviaAbbina, mostraSchermo, aggiornaIndicatori, cambiaCamera, riprovaCamera }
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
