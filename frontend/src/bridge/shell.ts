// The shell's small services: the file-open dialog, reading a picked file,
// the user's home folder and opening an address in the system browser.
import { shellInvoke } from './index'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
  multiple?: boolean
  directory?: boolean
}

/** Opens the file-open dialog; resolves to the chosen path (or paths with `multiple`), or null. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  const sent: OpenDialogOptions = { ...options, filters: options.filters ?? [] }
  return shellInvoke<string | string[] | null>('plugin:dialog|open', { options: sent }).then((v) => v ?? null)
}

/** Reads a file that the dialog returned in this run. */
export async function readFile(path: string): Promise<Uint8Array> {
  const v = await shellInvoke<unknown>('plugin:fs|read_file', { path })
  if (v instanceof Uint8Array) return v
  if (Array.isArray(v)) return Uint8Array.from(v as number[])
  if (v instanceof ArrayBuffer) return new Uint8Array(v)
  throw new Error('read_file: unexpected answer')
}

/** The user's home folder. */
export function homeDir(): Promise<string> {
  return shellInvoke<string>('plugin:path|resolve_directory', { directory: 'home' })
}

/** Opens an address in the system browser (http, https, mailto, tel). */
export function openUrl(url: string): Promise<void> {
  return shellInvoke<void>('plugin:opener|open_url', { url })
}
