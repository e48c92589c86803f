// Gathers the catalogue modules ("./locales/<language>/<namespace>.json")
// into one object: language, then namespace, then the namespace's texts.
import { languages } from './languages'

export type Catalogue = Record<string, Record<string, unknown>>

const MODULE_PATH = /^\.\/locales\/([a-z]{2})\/([A-Za-z][A-Za-z0-9]*)\.json$/

export function gatherCatalogue(modules: Record<string, unknown>): Catalogue {
  const out: Catalogue = {}
  for (const l of languages) out[l.code] = {}
  for (const [path, mod] of Object.entries(modules)) {
    const m = MODULE_PATH.exec(path)
    if (!m || !out[m[1]]) continue
    const value = mod !== null && typeof mod === 'object' && 'default' in (mod as object) ? (mod as { default: unknown }).default : mod
    out[m[1]][m[2]] = value
  }
  return out
}

// Each language's namespace files, read when the language is first needed;
// the build puts each language's files in a chunk of their own.
const loaders = import.meta.glob('./locales/*/*.json') as Record<string, () => Promise<unknown>>

/** The texts of the languages read so far (a language not read yet is an empty object). */
export const locales: Catalogue = Object.fromEntries(languages.map((l) => [l.code, {}]))

const reading = new Map<string, Promise<Record<string, unknown>>>()

/** Reads a language's texts once into `locales`; a failed read is tried again on the next call. */
export function loadCatalogue(code: string): Promise<Record<string, unknown>> {
  let p = reading.get(code)
  if (!p) {
    const prefix = `./locales/${code}/`
    const files = Object.entries(loaders).filter(([path]) => path.startsWith(prefix))
    p = Promise.all(files.map(([path, load]) => load().then((mod) => [path, mod] as const))).then((mods) => {
      const texts = gatherCatalogue(Object.fromEntries(mods))[code] ?? {}
      return Object.assign(locales[code] ?? (locales[code] = {}), texts)
    })
    p.catch(() => reading.delete(code))
    reading.set(code, p)
  }
  return p
}

/** Every leaf key of a language's texts, as dotted paths (lists count as leaves). */
export function flattenKeys(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object' || Array.isArray(tree)) return prefix ? [prefix] : []
  const out: string[] = []
  for (const [k, v] of Object.entries(tree as Record<string, unknown>)) out.push(...flattenKeys(v, prefix ? `${prefix}.${k}` : k))
  return out
}
