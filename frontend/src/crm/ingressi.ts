// The client of the check-in server's own commands (not through `crm`): its
// status, the switch, pairing windows, paired devices and the certificates.
// Failures reject with a `CrmError`, like the `crm` client; `abbinato` listens
// for a device that completed its pairing.
import { invokeCommand, listen, type UnlistenFn } from '../bridge'
import { toCrmError } from './api'
import type { Device } from './records'

export type { UnlistenFn }

export interface Rifiuto {
  ip: string
  n: number
  bloccato: boolean
}

/** The server's status as the settings panel reads it. */
export interface StatoIngressi {
  attivo: boolean
  porta: number
  indirizzi: string[]
  errore: string | null
  tipoErrore: string | null
  impronta: string | null
  rifiuti: Rifiuto[]
  finestraAperta: boolean
  scadenzaCertificato: string | null
  scadenzaRadice: string | null
}

/** An open pairing window: the address for the QR, the others, its end (Unix seconds) and the root's fingerprint. */
export interface Collegamento {
  url: string
  urls: string[]
  scade: number
  impronta: string
}

export interface InfoCertificato {
  derBase64: string
  impronta?: string
  scadenza?: string
}

/** A paired device as the panel lists it. */
export interface DeviceView extends Device {
  ip: string | null
}

async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invokeCommand()<T>(command, args)
  } catch (e) {
    throw toCrmError(e)
  }
}

export const ingressi = Object.freeze({
  stato: () => call<StatoIngressi>('ingressi_stato'),
  imposta: (attivo: boolean) => call<StatoIngressi>('ingressi_imposta', { attivo }),
  collega: () => call<Collegamento>('ingressi_collega'),
  chiudiCollegamento: () => call<null>('ingressi_chiudi_collegamento'),
  dispositivi: () => call<DeviceView[]>('ingressi_dispositivi'),
  scollega: (id: number) => call<null>('ingressi_scollega', { id }),
  rigeneraCertificato: () => call<StatoIngressi>('ingressi_rigenera_certificato'),
  rigeneraRadice: () => call<StatoIngressi>('ingressi_rigenera_radice'),
  certificato: () => call<InfoCertificato>('ingressi_certificato'),
  /** Calls `handler` with the name of each device that completes its pairing; resolves to the way to stop. */
  abbinato: (handler: (name: string) => void): Promise<UnlistenFn> =>
    listen<{ name?: string }>('ingressi-abbinato', (ev) => handler(ev?.payload?.name ?? '')),
})
