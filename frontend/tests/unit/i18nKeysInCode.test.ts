import { readdirSync, readFileSync } from 'node:fs'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'
import { locales } from '../../src/i18n'

const SRC = join(__dirname, '..', '..', 'src')

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const p = join(dir, d.name)
    if (d.isDirectory()) return d.name === 'locales' ? [] : sourceFiles(p)
    return /\.(ts|vue)$/.test(d.name) && !/\.test\.ts$/.test(d.name) ? [p] : []
  })
}

// The texts' calls with their key written out: `t('…')`, `$t("…")`,
// `tm(…)`, `te(…)` and `i18n.global.t(…)`, in scripts and templates alike.
const CALL = /(?<![\w.$])(?:\$t|t|\$tm|tm|\$te|te|i18n\.global\.t)\(\s*(['"`])((?:(?!\1)[^\\\n])*)\1/g

function keysInSource(text: string): { exact: string[]; prefixes: string[] } {
  const exact: string[] = []
  const prefixes: string[] = []
  for (const m of text.matchAll(CALL)) {
    const key = m[2]
    if (m[1] !== '`' || !key.includes('${')) {
      exact.push(key)
      continue
    }
    // A key put together at run time: the part before the first
    // placeholder, up to its last dot, must name a group of texts.
    const head = key.slice(0, key.indexOf('${'))
    const dot = head.lastIndexOf('.')
    if (dot > 0) prefixes.push(head.slice(0, dot))
  }
  return { exact, prefixes }
}

const at = (key: string) => key.split('.').reduce<unknown>((o, p) => (o !== null && typeof o === 'object' ? (o as Record<string, unknown>)[p] : undefined), locales.en)

describe('keys used in the code', () => {
  it('finds written-out keys and the groups of keys put together at run time', () => {
    const src = "t('a.b') $t(\"c.d\", { n }) tm(`e.f`) x.t('no') t(`g.h.${k}`) t(`i.j${s}`) t(`${ns}.title`) it('not a key')"
    expect(keysInSource(src)).toEqual({ exact: ['a.b', 'c.d', 'e.f'], prefixes: ['g.h', 'i'] })
  })
  it('every key the code asks for is in the English catalogue', () => {
    const missing: string[] = []
    let seen = 0
    for (const file of sourceFiles(SRC)) {
      const { exact, prefixes } = keysInSource(readFileSync(file, 'utf8'))
      const where = relative(SRC, file)
      for (const key of exact) {
        seen++
        if (at(key) === undefined) missing.push(`${where}: ${key}`)
      }
      for (const prefix of prefixes) {
        const group = at(prefix)
        if (group === null || typeof group !== 'object') missing.push(`${where}: ${prefix}.…`)
      }
    }
    expect(seen).toBeGreaterThan(500)
    expect(missing).toEqual([])
  })
})
