// Prints, after each build, the gzipped size of the start page's first
// scripts (the entry chunk and its static imports, before any lazy view),
// split into the interface-text catalogues and the code; fails the build when
// the code part, or the code and catalogues together, are over their budgets.
import { gzipSync } from 'node:zlib'
import type { Plugin } from 'vite'
import type { OutputBundle, OutputChunk } from 'rollup'

export const CODE_BUDGET_BYTES = 150 * 1024
/** Code and all the languages' catalogues together. */
export const TOTAL_BUDGET_BYTES = 350 * 1024

export interface SizeSplit {
  catalogues: number
  code: number
  files: Array<{ file: string; gzip: number; catalogue: boolean }>
}

export function isCatalogueChunk(chunk: OutputChunk): boolean {
  return chunk.name === 'locales' || chunk.name.startsWith('locales-')
}

export function firstScriptsSplit(bundle: OutputBundle): SizeSplit {
  const chunks = Object.values(bundle).filter((c): c is OutputChunk => c.type === 'chunk')
  const byFile = new Map(chunks.map((c) => [c.fileName, c]))
  const seen = new Set<string>()
  const queue = chunks.filter((c) => c.isEntry).map((c) => c.fileName)
  while (queue.length) {
    const f = queue.shift()!
    if (seen.has(f)) continue
    seen.add(f)
    for (const dep of byFile.get(f)?.imports ?? []) queue.push(dep)
  }
  const split: SizeSplit = { catalogues: 0, code: 0, files: [] }
  for (const f of seen) {
    const c = byFile.get(f)!
    const gz = gzipSync(Buffer.from(c.code)).length
    const catalogue = isCatalogueChunk(c)
    if (catalogue) split.catalogues += gz
    else split.code += gz
    split.files.push({ file: f, gzip: gz, catalogue })
  }
  return split
}

/** The budget messages a split breaks, empty when it is within both. */
export function budgetErrors(s: SizeSplit, codeBudget = CODE_BUDGET_BYTES, totalBudget = TOTAL_BUDGET_BYTES): string[] {
  const kb = (n: number) => `${(n / 1024).toFixed(1)} KB`
  const out: string[] = []
  if (s.code > codeBudget) out.push(`first-script code is ${kb(s.code)} gzipped, over the ${kb(codeBudget)} budget`)
  const total = s.code + s.catalogues
  if (total > totalBudget) out.push(`first scripts with catalogues are ${kb(total)} gzipped, over the ${kb(totalBudget)} budget`)
  return out
}

export function sizeReport(budget = CODE_BUDGET_BYTES, totalBudget = TOTAL_BUDGET_BYTES): Plugin {
  return {
    name: 'vt-size-report',
    apply: 'build',
    generateBundle(_options, bundle) {
      const s = firstScriptsSplit(bundle)
      const kb = (n: number) => `${(n / 1024).toFixed(1)} KB`
      console.log(
        `\n[size] first scripts (gzip): code ${kb(s.code)} (budget ${kb(budget)}), catalogues ${kb(s.catalogues)}, ` +
          `total ${kb(s.code + s.catalogues)} (budget ${kb(totalBudget)})`,
      )
      for (const f of s.files) console.log(`[size]   ${f.catalogue ? 'catalogue' : 'code     '} ${kb(f.gzip).padStart(9)}  ${f.file}`)
      const errors = budgetErrors(s, budget, totalBudget)
      if (errors.length) this.error(errors.join('; '))
    },
  }
}
