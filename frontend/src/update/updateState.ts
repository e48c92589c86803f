// Software updates in the page: one shared state for the whole window, the
// check and the install through the update commands, the download progress
// from the back-end's event, and the address of the release notes.
import { reactive, ref } from 'vue'
import { invokeCommand, listen } from '../bridge'
import { isDesktop } from '../db'
import { SITE_URL } from '../platform/buildSettings'

export type UpdatePhase = 'riposo' | 'controllo' | 'disponibile' | 'aggiornato' | 'installazione' | 'errore'

/** The answer of `aggiornamento_controlla` when a newer release exists. */
export interface UpdateInfo {
  versione: string
  attuale: string
  note: string | null
  data: string | null
}

/** The payload of "aggiornamento:progresso". */
export interface UpdateProgress {
  scaricati: number
  totale: number | null
}

export interface UpdateState {
  fase: UpdatePhase
  disponibile: UpdateInfo | null
  progresso: number | null
  errore: string | null
}

export const PROGRESS_EVENT = 'aggiornamento:progresso'

/** The version of this build, shown in the settings box. */
export const INSTALLED_VERSION: string = __APP_VERSION__


export const updateState = reactive<UpdateState>({ fase: 'riposo', disponibile: null, progresso: null, errore: null })

/** True once the user closed the banner; only the settings box's check button clears it. */
export const updateBannerDismissed = ref(false)

function codeOf(rejection: unknown): string | null {
  if (rejection !== null && typeof rejection === 'object' && typeof (rejection as { code?: unknown }).code === 'string') {
    return (rejection as { code: string }).code
  }
  return null
}

/**
 * Asks the back-end whether a newer release exists. A silent check that fails
 * leaves no trace; a manual one moves to "errore". Outside the desktop program
 * nothing is asked and the state stays as it is.
 */
export async function checkForUpdate(options: { silenzioso?: boolean } = {}): Promise<UpdateInfo | null> {
  if (!isDesktop()) return null
  const silent = options.silenzioso === true
  const before: UpdateState = { ...updateState }
  updateState.fase = 'controllo'
  updateState.errore = null
  try {
    const answer = (await invokeCommand()<UpdateInfo | null>('aggiornamento_controlla', {})) ?? null
    Object.assign(updateState, {
      fase: answer ? 'disponibile' : 'aggiornato',
      disponibile: answer,
      progresso: null,
      errore: null,
    } satisfies UpdateState)
    return answer
  } catch (e) {
    Object.assign(
      updateState,
      before,
      silent ? { fase: 'riposo' } : { fase: 'errore', errore: codeOf(e) ?? 'aggiornamento/rete' },
    )
    return null
  }
}

/** The whole percentage of a progress event, or null when the total is unknown. */
export function progressPercent(p: Partial<UpdateProgress> | null | undefined): number | null {
  const total = p?.totale
  const done = p?.scaricati
  if (typeof total !== 'number' || total === 0 || !Number.isFinite(total) || typeof done !== 'number') return null
  return Math.min(100, Math.round((done / total) * 100))
}

let subscribed = false

async function subscribeUpdateProgress(): Promise<void> {
  if (subscribed) return
  subscribed = true
  try {
    await listen<UpdateProgress>(PROGRESS_EVENT, (event) => {
      updateState.progresso = progressPercent(event?.payload)
    })
  } catch {
    /* without the events the banner shows no percentage */
  }
}

/**
 * Downloads and installs the pending update. On success the program starts
 * again and the returned promise never settles; it settles when the install
 * fails, with the state in "errore".
 */
export async function installUpdate(): Promise<void> {
  await subscribeUpdateProgress()
  updateState.fase = 'installazione'
  updateState.progresso = 0
  updateState.errore = null
  try {
    await invokeCommand()('aggiornamento_installa', {})
  } catch (e) {
    updateState.fase = 'errore'
    updateState.errore = codeOf(e) ?? 'aggiornamento/installazione'
  }
}

/** Whether the banner shows: a known update to offer, an install under way, or a failed install. */
export function bannerVisible(state: Readonly<UpdateState>, dismissed: boolean): boolean {
  if (dismissed || !isDesktop()) return false
  if (state.fase === 'disponibile' || state.fase === 'installazione') return true
  return state.fase === 'errore' && state.disponibile !== null
}

/** The release notes for an interface language: the Italian news page, else the changelog in that language. */
export function changelogUrl(language: string | null | undefined): string {
  const code = String(language ?? '').toLowerCase().split('-')[0]
  if (code === 'it') return `${SITE_URL}/studio/novita/`
  return `${SITE_URL}/${code || 'en'}/studio/changelog/`
}
