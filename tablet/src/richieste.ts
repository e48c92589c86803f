// Requests to the check-in server, one at a time in the order asked: each
// carries the local time, the signed ones the token, a new sequence number
// and the signature; an answer's clock offset updates the indicator.
import type { Archivio } from './archivio'
import { firma } from './firma'
import { oraLocale, scartoStorto } from './ora'
import { COSTANTI, type Pagina } from './pagina'

export function creaRichieste(pag: Pagina, archivio: Archivio, dopo: { aggiornaIndicatori(): void }) {
  const { amb, stato, vivo, timer, annulla } = pag

  function chiamata(percorso: string, corpo: (ora: string) => unknown, firmata: boolean,
    limite: number = COSTANTI.limiteRete): Promise<{ stato: number; dati: any }> {
    const giro = async () => {
      const ora = oraLocale(amb.now())
      const testo = JSON.stringify(corpo(ora))
      const headers: Record<string, string> = { 'Content-Type': 'application/json' }
      if (firmata) {
        const c = archivio.credenziali()
        if (!c) return { stato: 401, dati: { error: 'unauthorized' } }
        let seq: number
        try { seq = archivio.prossimaSeq() } catch { return { stato: 0, dati: null } }
        headers.Authorization = 'Bearer ' + c.token
        headers['X-VT-Time'] = ora
        headers['X-VT-Seq'] = String(seq)
        headers['X-VT-Signature'] = await firma(amb.crypto, c.segreto, 'POST', percorso, ora, String(seq), testo)
      }
      const ctl = new AbortController()
      const h = timer(() => ctl.abort(), limite)
      try {
        const r = await amb.fetch(new URL(percorso, pag.base.indirizzo).href, {
          method: 'POST', headers, body: testo, cache: 'no-store', credentials: 'omit', signal: ctl.signal,
        })
        let dati: any = null
        try { dati = JSON.parse(await r.text()) } catch { dati = null }
        if (dati && typeof dati.skewSeconds === 'number') {
          stato.orologioStorto = scartoStorto(dati.skewSeconds)
          dopo.aggiornaIndicatori()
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

  return { chiamata }
}
export type Richieste = ReturnType<typeof creaRichieste>
