import { describe, expect, it } from 'vitest'
import { i18n, languages } from '../../src/i18n'

const t = i18n.global.t as (key: string, ...args: unknown[]) => string
function inLanguage<T>(code: string, f: () => T): T {
  const before = i18n.global.locale.value
  i18n.global.locale.value = code as never
  try { return f() } finally { i18n.global.locale.value = before }
}

describe('small texts', () => {
  it('the caption under the logo is translated in every language', () => {
    const english = inLanguage('en', () => t('common.tagline'))
    expect(english).toBe('coach analytics')
    for (const { code } of languages.filter((l) => l.code !== 'en')) {
      expect(inLanguage(code, () => t('common.tagline')), code).not.toBe(english)
    }
  })

  it.each([
    ['en', 1, 'Restored all data for 1 athlete.', '1 athlete'],
    ['en', 3, 'Restored all data for 3 athletes.', '3 athletes'],
    ['it', 1, 'Ripristinati tutti i dati di 1 atleta.', '1 atleta'],
    ['it', 2, 'Ripristinati tutti i dati di 2 atleti.', '2 atleti'],
  ])('the restore texts in %s for %i athletes', (code, n, restored, counted) => {
    expect(inLanguage(code, () => t('import.dashboardRestored', n))).toBe(restored)
    expect(inLanguage(code, () => t('import.restoreAthletes', n))).toBe(counted)
  })
})
