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

export const locales: Catalogue = gatherCatalogue(import.meta.glob('./locales/*/*.json', { eager: true }))

/** Every leaf key of a language's texts, as dotted paths (lists count as leaves). */
export function flattenKeys(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object' || Array.isArray(tree)) return prefix ? [prefix] : []
  const out: string[] = []
  for (const [k, v] of Object.entries(tree as Record<string, unknown>)) out.push(...flattenKeys(v, prefix ? `${prefix}.${k}` : k))
  return out
}
