// The PIN pad: its digits and dots, the lock after too many wrong PINs,
// and the column hidden while the studio has PINs turned off.
import { COSTANTI, type Credenziale, type Pagina } from './pagina'

export function creaTastierino(pag: Pagina, dopo: { passa(cred: Credenziale): Promise<void> }) {
  const { amb, stato, vivo, el, mostra, timer } = pag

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
    return dopo.passa({ pin })
  }

  // ---- the lock after wrong PINs ----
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

  return { aggiornaPin, premi, erroreDiPin, bloccaPin, pinFermo }
}
export type Tastierino = ReturnType<typeof creaTastierino>
