import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  detectLocale, flattenKeys, gatherCatalogue, getLocale, i18n, languages, locales, pluralIndex, russianPluralIndex, setLocale,
} from '../../src/i18n'

afterEach(() => {
  vi.unstubAllGlobals()
  setLocale('en')
  localStorage.clear()
})

const keysOf = (lang: string) => new Set(flattenKeys(locales[lang]))

describe('languages', () => {
  it('lists the fourteen in order', () => {
    expect(languages.map((l) => l.code)).toEqual(['en', 'it', 'es', 'fr', 'de', 'zh', 'ja', 'ko', 'hi', 'bn', 'pt', 'ru', 'id', 'tr'])
    for (const l of languages) expect(locales[l.code]).toBeTypeOf('object')
  })
  it('gathers modules by path and skips other shapes', () => {
    const c = gatherCatalogue({
      './locales/en/common.json': { default: { a: 'A' } },
      './locales/xx/common.json': { default: { a: 'X' } },
      './locales/en/deep/common.json': { default: { a: 'no' } },
      './other/en/nav.json': { default: {} },
    })
    expect(c.en).toEqual({ common: { a: 'A' } })
    expect(c.xx).toBeUndefined()
    expect(Object.keys(c)).toHaveLength(14)
  })
})

describe('key parity', () => {
  const en = keysOf('en')
  it('English and Italian hold the same keys, none empty', () => {
    const it_ = keysOf('it')
    expect([...en].filter((k) => !it_.has(k))).toEqual([])
    expect([...it_].filter((k) => !en.has(k))).toEqual([])
    for (const lang of ['en', 'it']) {
      const empty = flattenKeys(locales[lang]).filter((k) => {
        const v = k.split('.').reduce<any>((o, p) => o?.[p], locales[lang])
        return typeof v === 'string' && v.trim() === ''
      })
      expect(empty, lang).toEqual([])
    }
  })
  it('English and Italian fill the same placeholders in each text', () => {
    const textOf = (lang: string, key: string) => key.split('.').reduce<any>((o, p) => o?.[p], locales[lang])
    const holes = (s: unknown) => (typeof s === 'string' ? s.match(/\{[a-z]+\}/gi) ?? [] : []).sort()
    const differ = [...en].filter((k) => JSON.stringify(holes(textOf('en', k))) !== JSON.stringify(holes(textOf('it', k))))
    expect(differ).toEqual([])
  })
  it('lists the missing keys of the other languages (they fall back) and allows no stray keys', () => {
    const report: Record<string, number> = {}
    for (const { code } of languages) {
      if (code === 'en' || code === 'it') continue
      const keys = keysOf(code)
      const stray = [...keys].filter((k) => !en.has(k))
      expect(stray, `${code} has keys English lacks`).toEqual([])
      const missing = [...en].filter((k) => !keys.has(k))
      report[code] = missing.length
      if (missing.length) console.info(`[i18n] ${code}: ${missing.length} keys missing (English fallback): ${missing.join(', ')}`)
    }
    expect(Object.keys(report)).toHaveLength(12)
  })
  it('every crm/ error code has its text', () => {
    const codes = Object.keys((locales.en.crm as any).errors)
    expect(codes).toHaveLength(45)
    expect(codes).toContain('generic')
  })
})

describe('detection', () => {
  const withSystem = (lang: string) => vi.stubGlobal('navigator', { language: lang, languages: [lang] })
  it.each([
    [null, 'de-AT', 'de'],
    [null, 'pt-PT', 'pt'],
    [null, 'zh-TW', 'zh'],
    [null, 'sr', 'en'],
    ['fr', 'de-DE', 'fr'],
    ['xx', 'it-IT', 'it'],
  ])('stored %s, system %s → %s', (stored, system, expected) => {
    if (stored) localStorage.setItem('vt-locale', stored)
    withSystem(system)
    expect(detectLocale()).toBe(expected)
  })
  it('unreadable storage counts as no answer', () => {
    vi.stubGlobal('localStorage', { getItem: () => { throw new Error('denied') }, setItem: () => { throw new Error('denied') } })
    withSystem('ja-JP')
    expect(detectLocale()).toBe('ja')
    setLocale('ko')
    expect(getLocale()).toBe('ko')
  })
})

describe('switching', () => {
  it('changes the texts, the stored value and the root lang; ignores unknown codes', () => {
    setLocale('it')
    expect(i18n.global.t('nav.settings')).toBe('Impostazioni')
    expect(localStorage.getItem('vt-locale')).toBe('it')
    expect(document.documentElement.lang).toBe('it')
    setLocale('xx')
    expect(getLocale()).toBe('it')
    expect(localStorage.getItem('vt-locale')).toBe('it')
  })
  it('falls back to English (Portuguese through Spanish)', () => {
    setLocale('ja')
    expect(i18n.global.t('crm.errors.generic')).toBe('Something went wrong.')
    i18n.global.mergeLocaleMessage('es', { only: { es: 'solo en español' } })
    setLocale('pt')
    expect(i18n.global.t('only.es')).toBe('solo en español')
    expect(i18n.global.t('nav.settings')).toBe('Settings')
  })
})

describe('plural rules', () => {
  it.each([
    [0, 2, 1], [1, 2, 0], [2, 2, 1], [5, 2, 1],
    [0, 3, 0], [1, 3, 1], [2, 3, 2], [7, 3, 2], [-1, 3, 1],
  ])('count %i with %i forms → %i', (n, forms, idx) => {
    expect(pluralIndex(n, forms)).toBe(idx)
  })
  it.each([
    [[1, 21, 101], 1], [[2, 3, 4, 22, 104], 2], [[5, 11, 12, 14, 25, 111], 3], [[0], 0],
  ])('Russian %j → form %i', (counts, idx) => {
    for (const n of counts as number[]) expect(russianPluralIndex(n, 4)).toBe(idx)
  })
  it('Russian two-form messages keep the two-form rule', () => {
    expect(russianPluralIndex(1, 2)).toBe(0)
    expect(russianPluralIndex(5, 2)).toBe(1)
  })
  it('roster.followed chooses none, one and many and fills {n}', () => {
    setLocale('en')
    const t = i18n.global.t as (k: string, n: number) => string
    expect([t('roster.followed', 0), t('roster.followed', 1), t('roster.followed', 5)])
      .toEqual(['no athletes tracked', '1 athlete tracked', '5 athletes tracked'])
  })
})
