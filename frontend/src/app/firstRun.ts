// The first-run test behind the shell's guard, and the desktop backup picker.
import { invokeCommand } from '../bridge'
import { homeDir, openDialog, readFile } from '../bridge/shell'
import { isDesktop } from '../db'

export interface FirstRunState {
  primoAvvio: boolean
  incerto: boolean
}

/** Whether the store is empty (first run), or uncertain when the check failed. */
export async function statoPrimoAvvio(): Promise<FirstRunState> {
  if (!isDesktop()) return { primoAvvio: false, incerto: false }
  try {
    const empty = await invokeCommand()<unknown>('db_is_empty', {})
    return { primoAvvio: empty === true, incerto: false }
  } catch (e) {
    console.error('[vt-studio] controllo del primo avvio fallito:', e)
    return { primoAvvio: false, incerto: true }
  }
}

export async function isFirstRun(): Promise<boolean> {
  return (await statoPrimoAvvio()).primoAvvio
}

export const LAST_IMPORT_FOLDER_KEY = 'vt-studio:ultima-cartella-import'

export interface PickedFile {
  bytes: Uint8Array
  name: string
}

/** Opens the shell's dialog for one backup file and reads it; null when cancelled or in a browser. */
export async function pickBackupFile(): Promise<PickedFile | null> {
  if (!isDesktop()) return null
  let start: string | undefined
  try {
    start = globalThis.localStorage?.getItem(LAST_IMPORT_FOLDER_KEY) || undefined
  } catch {
    start = undefined
  }
  if (!start) {
    try {
      start = (await homeDir()) || undefined
    } catch {
      start = undefined
    }
  }
  const picked = await openDialog({
    multiple: false,
    directory: false,
    defaultPath: start,
    filters: [{ name: 'Backup ventora', extensions: ['vtbackup'] }],
  })
  const path = Array.isArray(picked) ? picked[0] : picked
  if (!path) return null
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  const folder = cut >= 0 ? path.slice(0, cut) : ''
  if (folder) {
    try {
      globalThis.localStorage?.setItem(LAST_IMPORT_FOLDER_KEY, folder)
    } catch {
      /* not remembered */
    }
  }
  const bytes = await readFile(path)
  return { bytes, name: path.slice(cut + 1) }
}
