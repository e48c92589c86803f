// The offline queue: check-ins kept in storage while the server cannot be
// reached, sent again in batches by a flush that the page's cycle starts.
import type { Archivio } from './archivio'
import { leggiOraLocale } from './ora'
import { CHIAVI, COSTANTI, type Credenziale, type Pagina, type Svuotata, type Voce } from './pagina'
import type { Richieste } from './richieste'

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

export function creaCoda(pag: Pagina, archivio: Archivio, richieste: Richieste, dopo: { aggiornaIndicatori(): void }) {
  const { amb, stato, vivo, timer, annulla } = pag

  function coda(): Voce[] {
    const s = archivio.leggi(CHIAVI.coda)
    if (s == null) return []
    try { return pulisciCoda(JSON.parse(s)) } catch { return [] }
  }
  function scriviCoda(q: Voce[]): boolean {
    try { amb.storage.setItem(CHIAVI.coda, JSON.stringify(q)); return true } catch { return false }
  }
  function accoda(cred: Credenziale, deviceAt: string): boolean {
    const q = coda()
    if (q.length >= COSTANTI.codaMassima) return false
    q.push('pin' in cred ? { id: archivio.nuovoId(), pin: cred.pin, deviceAt } : { id: archivio.nuovoId(), code: cred.code, deviceAt })
    if (!scriviCoda(q)) return false
    dopo.aggiornaIndicatori()
    return true
  }

  // ---- the flush ----
  function svuota(): Promise<Svuotata> {
    if (vivo.flusso) return vivo.flusso
    const p = (async (): Promise<Svuotata> => {
      let inviati = 0
      for (;;) {
        if (vivo.fermato) return { ok: false, inviati, rimasti: coda().length }
        const q = coda()
        if (q.length === 0 && !stato.offline) return { ok: true, inviati, rimasti: 0 }
        if (!archivio.credenziali()) return { ok: false, inviati, rimasti: q.length }
        const voci = lotto(q)
        const r = await richieste.chiamata('/api/visits/batch', (ora) => ({ deviceNow: ora, items: voci }), true, COSTANTI.limiteRete)
        stato.offline = r.stato === 0
        if (r.stato === 401) stato.collegato = false
        if (r.stato !== 200 || !Array.isArray(r.dati?.results)) {
          dopo.aggiornaIndicatori()
          return { ok: false, inviati, rimasti: coda().length, stato: r.stato }
        }
        stato.collegato = true
        const risposte = new Set<string>()
        for (const x of r.dati.results) if (typeof x?.id === 'string' && typeof x?.esito === 'string') risposte.add(x.id)
        const resto = coda().filter((e) => !risposte.has(e.id))
        if (!scriviCoda(resto)) return { ok: false, inviati, rimasti: coda().length, stato: r.stato }
        const fatte = voci.filter((e) => risposte.has(e.id)).length
        inviati += fatte
        dopo.aggiornaIndicatori()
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
    dopo.aggiornaIndicatori()
    return dovuto() ? svuota() : undefined
  }

  return { coda, scriviCoda, accoda, svuota, minutiCodaFerma, ciclo }
}
export type Coda = ReturnType<typeof creaCoda>
