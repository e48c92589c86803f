// Pairing: the screen a pairing link opens, the request that trades the
// desk's one-time code for the token and signing secret, and the check of
// the server's certificate fingerprint against the one in the link.
import type { Archivio } from './archivio'
import { COSTANTI, type Abbinamento, type Pagina, type Schermo } from './pagina'
import type { Richieste } from './richieste'

const normalizza = (s: string) => s.toUpperCase().replace(/[^0-9A-F]/g, '')

export function creaAbbina(pag: Pagina, archivio: Archivio, richieste: Richieste,
  dopo: { aggiornaPin(): void; mostraSchermo(nome: Schermo): void }) {
  const { amb, stato, el, mostra, messaggio, t } = pag

  async function abbina(codice: string, nome: string, attesa?: string | null): Promise<Abbinamento> {
    // The desk always puts the fingerprint in the link: one without it is incomplete.
    if (!String(codice ?? '').trim() || !String(attesa ?? '').trim())
      return { ok: false, stato: 0, motivo: 'linkIncompleto' }
    const r = await richieste.chiamata('/api/pair', () => ({ codice: String(codice).trim(), nome: String(nome ?? '').trim() }),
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
    if (!archivio.conserva(d.token, d.signSecret)) return { ok: false, stato: r.stato, motivo: 'memoriaPiena', ricevuta }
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
    dopo.aggiornaPin()
    dopo.mostraSchermo('ingresso')
  }

  return { abbina, schermoAbbina, inviaAbbina }
}
