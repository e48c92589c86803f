// A check-in: the credential sent (or queued while the server cannot be
// reached), what each answer does to the page's state, and the outcome the
// member sees.
import type { Archivio } from './archivio'
import type { Coda } from './coda'
import type { Indicatori } from './indicatori'
import { oraLocale } from './ora'
import { COSTANTI, type Credenziale, type Esito, type Pagina, type Risultato } from './pagina'
import type { Richieste } from './richieste'
import type { Schermi } from './schermi'
import type { Tastierino } from './tastierino'

function primoNome(dati: any): string {
  const n = typeof dati?.firstName === 'string' ? dati.firstName.trim() : ''
  return Array.from(n).slice(0, 40).join('')
}

export type PerIngresso = {
  archivio: Archivio; richieste: Richieste; coda: Coda; tastierino: Tastierino; schermi: Schermi; indicatori: Indicatori
}

export function creaIngresso(pag: Pagina, { archivio, richieste, coda, tastierino, schermi, indicatori }: PerIngresso) {
  const { amb, stato, vivo, t, timer, annulla } = pag

  async function invia(cred: Credenziale): Promise<Risultato> {
    const tipo: 'pin' | 'qr' = 'pin' in cred ? 'pin' : 'qr'
    const corpo: Credenziale = 'pin' in cred ? { pin: String(cred.pin) } : { code: String(cred.code) }
    if (!archivio.credenziali()) {
      stato.collegato = false
      return { stato: 401, dati: { error: 'unauthorized' }, tipo }
    }
    const deviceAt = oraLocale(amb.now())
    if (stato.offline || vivo.flusso) {
      return { stato: 0, dati: null, tipo, inCoda: coda.accoda(corpo, deviceAt) }
    }
    const r = await richieste.chiamata('/api/visit', () => corpo, true, COSTANTI.limiteVisita)
    if (r.stato === 0) stato.offline = true
    if (r.stato === 0 || r.stato >= 500) return { ...r, tipo, inCoda: coda.accoda(corpo, deviceAt) }
    if (r.stato === 200) {
      stato.collegato = true
      if (tipo === 'pin') { stato.pinSpento = false; annulla(vivo.timerPinSpento) }
      if (coda.coda().length > 0) void coda.svuota()
    } else if (r.stato === 401) {
      stato.collegato = false
    } else if (r.stato === 403 && r.dati?.error === 'pin-disabled') {
      stato.pinSpento = true
      annulla(vivo.timerPinSpento)
      vivo.timerPinSpento = timer(() => { stato.pinSpento = false; tastierino.aggiornaPin() }, COSTANTI.pinSpentoMs)
    } else if (r.stato === 404 && tipo === 'pin') {
      tastierino.erroreDiPin(amb.now())
    } else if (r.stato === 429 && tipo === 'pin') {
      tastierino.bloccaPin(amb.now())
    }
    tastierino.aggiornaPin()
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
    schermi.mostraAttesa()
    let r: Risultato
    try { r = await invia(cred) } catch { r = { stato: 0, dati: null, tipo: 'pin' in cred ? 'pin' : 'qr' } }
    schermi.mostraEsito(esito(r))
    if (r.stato === 401) timer(() => schermi.mostraSchermo('scollegato'), COSTANTI.esitoMs)
    vivo.inCorso = false
    indicatori.aggiornaIndicatori()
  }

  return { invia, esito, passa }
}
