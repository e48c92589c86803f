// The build's size report: which chunks count as the first scripts, and the two budgets.
import { describe, expect, it } from 'vitest'
import { gzipSync } from 'node:zlib'
import type { OutputBundle } from 'rollup'
import { CODE_BUDGET_BYTES, TOTAL_BUDGET_BYTES, budgetErrors, firstScriptsSplit } from '../../build/sizeReport'

const chunk = (fileName: string, name: string, code: string, imports: string[] = [], isEntry = false) =>
  ({ type: 'chunk', fileName, name, code, imports, isEntry }) as unknown

describe('size report', () => {
  it('counts the entry and its static imports, split into catalogues and code; lazy chunks stay out', () => {
    const bundle = {
      'index.js': chunk('index.js', 'index', 'import "./locales.js";'.repeat(50), ['locales.js', 'vendor.js'], true),
      'locales.js': chunk('locales.js', 'locales', '{"a":"b"}'.repeat(100)),
      'vendor.js': chunk('vendor.js', 'vendor', 'export const v = 1;'),
      'lazy.js': chunk('lazy.js', 'LazyView', 'x'.repeat(10000)),
    } as unknown as OutputBundle
    const s = firstScriptsSplit(bundle)
    const gz = (c: string) => gzipSync(Buffer.from(c)).length
    expect(s.files.map((f) => f.file).sort()).toEqual(['index.js', 'locales.js', 'vendor.js'])
    expect(s.catalogues).toBe(gz('{"a":"b"}'.repeat(100)))
    expect(s.code).toBe(gz('import "./locales.js";'.repeat(50)) + gz('export const v = 1;'))
  })
  it.each([
    ['both within', CODE_BUDGET_BYTES, TOTAL_BUDGET_BYTES - CODE_BUDGET_BYTES, []],
    ['code over', CODE_BUDGET_BYTES + 1, 0, ['first-script code is 150.0 KB gzipped, over the 150.0 KB budget']],
    ['total over', 100 * 1024, 250 * 1024 + 1, ['first scripts with catalogues are 350.0 KB gzipped, over the 350.0 KB budget']],
    ['both over', 200 * 1024, 200 * 1024, [
      'first-script code is 200.0 KB gzipped, over the 150.0 KB budget',
      'first scripts with catalogues are 400.0 KB gzipped, over the 350.0 KB budget',
    ]],
  ])('%s', (_name, code, catalogues, expected) => {
    expect(budgetErrors({ code, catalogues, files: [] })).toEqual(expected)
  })
})
