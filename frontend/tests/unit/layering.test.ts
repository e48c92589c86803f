// The floors of the front-end, read from the sources' import lines: only
// `app/` and `views/` sit on top, every other folder under src/ (components,
// services, analytics, db, charts, imports, ...) is a lower floor that never
// imports from them; and the store (`db/`) and the analytics never import
// each other (the shapes both need live in `training/`).
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../../src')
const TOP = new Set(['app', 'views'])

/**
 * The one tie left between the store and the analytics: the summaries
 * collection is kept in step by the store's writes and made by the entries'
 * summariser. Any other import between the two fails.
 */
const KNOWN_TIES = new Set(['db/summaries.ts -> analytics/entrySummary.ts'])

interface Edge {
  from: string
  to: string
  line: number
}

function sourceFiles(dir: string): string[] {
  const out: string[] = []
  for (const d of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, d.name)
    if (d.isDirectory()) out.push(...sourceFiles(p))
    else if (/\.(ts|vue)$/.test(d.name) && !/\.test\.ts$/.test(d.name) && !/\.d\.ts$/.test(d.name)) out.push(p)
  }
  return out
}

/** The relative module names of a source's static, re-export and dynamic imports, with their line. */
export function importSpecifiers(text: string): Array<{ spec: string; line: number }> {
  const out: Array<{ spec: string; line: number }> = []
  const lines = text.split('\n')
  const patterns = [/^\s*(?:import|export)\b[^'"]*?\bfrom\s*['"]([^'"]+)['"]/, /^\s*import\s*['"]([^'"]+)['"]/, /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g]
  // Multi-line import lists: join each statement up to its `from '...'`.
  let pending = ''
  let start = 0
  lines.forEach((raw, i) => {
    const line = pending ? pending + ' ' + raw.trim() : raw
    if (!pending) start = i + 1
    if (/^\s*(?:import|export)\b[^'"]*\{[^}]*$/.test(line) && !/\bfrom\s*['"]/.test(line)) {
      pending = line
      return
    }
    pending = ''
    for (const p of patterns) {
      if (p.global) {
        for (const m of line.matchAll(p)) out.push({ spec: m[1], line: start })
      } else {
        const m = p.exec(line)
        if (m) out.push({ spec: m[1], line: start })
      }
    }
  })
  return out
}

/** Every import between files of src/, as paths relative to src/. */
function edges(): Edge[] {
  const out: Edge[] = []
  for (const file of sourceFiles(SRC)) {
    const from = relative(SRC, file).split(sep).join('/')
    for (const { spec, line } of importSpecifiers(readFileSync(file, 'utf8'))) {
      if (!spec.startsWith('.')) continue
      const to = relative(SRC, resolve(dirname(file), spec)).split(sep).join('/')
      out.push({ from, to, line })
    }
  }
  return out
}

const floor = (path: string) => (path.includes('/') ? path.split('/')[0] : '')
const withExt = (p: string) => (/\.(ts|vue|json|css)$/.test(p) ? p : `${p}.ts`)
const shown = (e: Edge) => `${e.from}:${e.line} -> ${e.to}`

describe('floors of the front-end', () => {
  const all = edges()

  it('reads import lines of every kind (a check of the reader itself)', () => {
    const text = [
      "import a from '../app/x'",
      "import type { B } from './b'",
      'import {',
      '  c,',
      "} from '../views/c.vue'",
      "export * from './d'",
      "import './e.css'",
      "const f = await import('../app/f')",
    ].join('\n')
    expect(importSpecifiers(text)).toEqual([
      { spec: '../app/x', line: 1 },
      { spec: './b', line: 2 },
      { spec: '../views/c.vue', line: 3 },
      { spec: './d', line: 6 },
      { spec: './e.css', line: 7 },
      { spec: '../app/f', line: 8 },
    ])
    expect(all.length).toBeGreaterThan(500)
  })

  it('has no lower folder importing from app/ or views/', () => {
    const up = all.filter((e) => floor(e.from) !== '' && !TOP.has(floor(e.from)) && TOP.has(floor(e.to)))
    expect(up.map(shown)).toEqual([])
  })

  it('keeps the store and the analytics apart', () => {
    const across = all.filter(
      (e) =>
        ((floor(e.from) === 'db' && floor(e.to) === 'analytics') || (floor(e.from) === 'analytics' && floor(e.to) === 'db')) &&
        !KNOWN_TIES.has(`${e.from} -> ${withExt(e.to)}`),
    )
    expect(across.map(shown)).toEqual([])
  })
})
