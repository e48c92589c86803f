// The indicators along the check-in screen: check-ins waiting in the queue,
// a queue stuck for minutes, the clock out of sync, and the note asking to
// install the certificate when the service worker could not register.
import type { Pagina, Voce } from './pagina'

export type PerIndicatori = { coda(): Voce[]; minutiCodaFerma(ora: number): number }

export function creaIndicatori(pag: Pagina, dopo: PerIndicatori) {
  const { amb, vivo, stato, el, mostra, t } = pag

  function aggiornaIndicatori() {
    const n = dopo.coda().length
    const attesa = el('in-attesa')
    if (attesa) attesa.textContent = n > 0 ? t('inAttesa', { n }) : ''
    mostra(attesa, n > 0)
    const m = dopo.minutiCodaFerma(amb.now())
    const ferma = el('coda-ferma')
    if (ferma) ferma.textContent = m > 0 ? t('codaFerma', { n: m }) : ''
    mostra(ferma, m > 0)
    mostra(el('orologio'), stato.orologioStorto)
    mostra(el('nota-certificato'), vivo.swFallita)
  }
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

  return { aggiornaIndicatori, registraSW }
}
export type Indicatori = ReturnType<typeof creaIndicatori>
