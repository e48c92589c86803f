// What the root component does once it has mounted: regional formats and theme
// from the store, then, 5 seconds later, the silent update check when the
// update module provides one.
import { getDb } from '../db'
import { followLanguage, loadRegionalFormats } from '../format/regional'
import { loadTheme } from '../composables/theme'
import { getLocale } from '../i18n'

type SilentCheck = (options: { silenzioso: boolean }) => unknown

const updateModules = import.meta.glob<Record<string, unknown>>(['../update/*.ts', '!../update/*.test.ts'], { eager: true })

function findUpdateCheck(): SilentCheck | null {
  for (const mod of Object.values(updateModules)) {
    if (typeof mod.checkForUpdate === 'function') return mod.checkForUpdate as SilentCheck
  }
  return null
}

export const UPDATE_CHECK_DELAY_MS = 5000

export async function loadPreferences(): Promise<void> {
  try {
    const db = await getDb()
    await loadRegionalFormats(db, getLocale())
  } catch {
    followLanguage(getLocale())
  }
  try {
    await loadTheme(await getDb())
  } catch {
    /* the local-storage copy stays in force */
  }
}

/** Starts the mount-time work; returns a function that cancels what is still pending. */
export function composeStartup(): () => void {
  void loadPreferences()
  const check = findUpdateCheck()
  const timer = check
    ? setTimeout(() => {
        try {
          Promise.resolve(check({ silenzioso: true })).catch(() => {})
        } catch {
          /* a silent check never reaches the user */
        }
      }, UPDATE_CHECK_DELAY_MS)
    : undefined
  return () => {
    if (timer !== undefined) clearTimeout(timer)
  }
}
