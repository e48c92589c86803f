// The screens: the texts put into the document, which of the three screens
// shows, and the outcome overlay over the check-in screen.
import { COSTANTI, type Esito, type Pagina, type Schermo } from './pagina'
import { linguaDi } from './testi'

export type PerSchermi = {
  aggiornaIndicatori(): void
  avviaCamera(): Promise<void>
  fermaCamera(): void
}

export function creaSchermi(pag: Pagina, dopo: PerSchermi) {
  const { amb, vivo, stato, el, mostra, messaggio, t, timer, annulla } = pag
  const doc = amb.document

  function traduci() {
    doc.documentElement.lang = pag.lingua
    doc.querySelectorAll<HTMLElement>('[data-t]').forEach((e) => { e.textContent = t(e.dataset.t!) })
    doc.querySelectorAll<HTMLElement>('[data-t-placeholder]').forEach((e) => {
      e.setAttribute('placeholder', t(e.dataset.tPlaceholder!))
    })
    doc.querySelectorAll<HTMLElement>('[data-t-aria]').forEach((e) => { e.setAttribute('aria-label', t(e.dataset.tAria!)) })
  }
  function impostaLingua(tag: string) {
    pag.lingua = tag === 'it' || tag === 'en' ? tag : linguaDi(tag)
    traduci()
    dopo.aggiornaIndicatori()
  }

  function mostraSchermo(nome: Schermo) {
    const prima = vivo.schermo
    vivo.schermo = nome
    mostra(el('schermo-abbina'), nome === 'abbina')
    mostra(el('schermo-ingresso'), nome === 'ingresso')
    mostra(el('schermo-scollegato'), nome === 'scollegato')
    if (nome === 'ingresso' && prima !== 'ingresso') void dopo.avviaCamera()
    if (nome !== 'ingresso' && prima === 'ingresso') dopo.fermaCamera()
  }

  // ---- the outcome overlay ----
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

  return { traduci, impostaLingua, mostraSchermo, mostraAttesa, mostraEsito, chiudiEsito }
}
export type Schermi = ReturnType<typeof creaSchermi>
