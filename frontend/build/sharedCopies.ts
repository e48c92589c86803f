// The twelve languages other than English and Italian hold the studio's texts
// as copies of the English ones, one file per language and namespace. A file
// identical to its English one resolves to the English module, so the start
// page's texts carry each such namespace once instead of thirteen times.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { isDeepStrictEqual } from 'node:util'
import type { Plugin } from 'vite'

const LOCALE_FILE = /[\\/]src[\\/]i18n[\\/]locales[\\/]([a-z]{2})[\\/]([A-Za-z][A-Za-z0-9]*)\.json$/

function readJson(path: string): unknown {
  return JSON.parse(readFileSync(path, 'utf8'))
}

/** The English file that `path` copies exactly, or null. */
export function englishOriginal(path: string): string | null {
  const m = LOCALE_FILE.exec(path)
  if (!m || m[1] === 'en') return null
  const english = join(dirname(dirname(path)), 'en', `${m[2]}.json`)
  try {
    return isDeepStrictEqual(readJson(path), readJson(english)) ? english : null
  } catch {
    return null
  }
}

export function sharedEnglishCopies(): Plugin {
  return {
    name: 'vt-shared-english-copies',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!importer || !source.endsWith('.json')) return null
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true })
      if (!resolved || resolved.external || resolved.id.includes('?')) return null
      return englishOriginal(resolved.id)
    },
  }
}
