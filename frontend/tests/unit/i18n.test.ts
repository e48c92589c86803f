import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  detectLocale, flattenKeys, gatherCatalogue, getLocale, i18n, languages, locales, pluralIndex, russianPluralIndex, setLocale,
} from '../../src/i18n'
import { COPY_LANGUAGES, ENGLISH_ONLY, plannedWrites, withEnglishKeys } from '../../scripts/i18n-english-copies.mjs'

afterEach(() => {
  vi.unstubAllGlobals()
  setLocale('en')
  localStorage.clear()
})

const keysOf = (lang: string) => new Set(flattenKeys(locales[lang]))
const textOf = (lang: string, key: string) => key.split('.').reduce<any>((o, p) => o?.[p], locales[lang])
// The distinct placeholders of a text: a language with more plural forms repeats them more often.
const holes = (s: unknown) => [...new Set(typeof s === 'string' ? s.match(/\{[a-z]+\}/gi) ?? [] : [])].sort()
// Every text of a language as [dotted path, text]; lists are walked too, by
// position, so the structured pages (disclaimer, privacy, math) count their
// title, date, intro and each section's id, heading, paragraphs and formula
// captions and sources one text each.
function textPaths(tree: unknown, prefix = ''): [string, string][] {
  if (typeof tree === 'string') return [[prefix, tree]]
  if (tree === null || typeof tree !== 'object') return prefix ? [[prefix, String(tree)]] : []
  const entries = Array.isArray(tree) ? tree.map((v, i) => [String(i), v] as const) : Object.entries(tree)
  return entries.flatMap(([k, v]) => textPaths(v, prefix ? `${prefix}.${k}` : k))
}
// The texts of each namespace, in every language alike.
const NAMESPACE_TEXTS: Record<string, number> = {
  athleteImport: 1, athleteOverview: 23, athleteSettings: 46, athleteSync: 30, calendar: 20, cardio: 20, cardioImport: 18,
  cardioOverview: 13, common: 29, components: 20, crm: 537, disclaimer: 23, exerciseProgress: 7, formcheck: 14, home: 8,
  hrv: 14, import: 38, live: 38, load: 12, math: 82, measurements: 34, nav: 35, plans: 57, privacy: 30, records: 8,
  roster: 9, settings: 53, strength: 41, strengthCompare: 12, studio: 13, think: 58, twin: 114, vbt: 17, video: 3,
}
// Keys the catalogue holds beside the texts of the shipped pages: the
// development gallery's navigation entry and the placeholder page's note.
const BEYOND_THE_LIST = ['nav.gallery', 'common.notBuilt']
const others = languages.map((l) => l.code as string).filter((c) => c !== 'en' && c !== 'it')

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
    const differ = [...en].filter((k) => JSON.stringify(holes(textOf('en', k))) !== JSON.stringify(holes(textOf('it', k))))
    expect(differ).toEqual([])
  })
  it('every other language holds every key English holds, and none English lacks', () => {
    for (const { code } of languages) {
      if (code === 'en' || code === 'it') continue
      const keys = keysOf(code)
      expect([...keys].filter((k) => !en.has(k)), `${code} has keys English lacks`).toEqual([])
      expect([...en].filter((k) => !keys.has(k)), `${code} lacks keys`).toEqual([])
    }
  })
  it('the twelve others: every text they hold is non-empty, with the English placeholders and plural forms', () => {
    const bad: string[] = []
    for (const code of others) {
      for (const key of keysOf(code)) {
        const text = textOf(code, key)
        const en = textOf('en', key)
        if (typeof text !== 'string') {
          if (!Array.isArray(text) || text.length === 0) bad.push(`${code} ${key}: not a text`)
          continue
        }
        if (text.trim() === '') bad.push(`${code} ${key}: empty`)
        if (JSON.stringify(holes(text)) !== JSON.stringify(holes(en))) bad.push(`${code} ${key}: placeholders ${holes(text)} vs ${holes(en)}`)
        if (typeof en !== 'string' || !en.includes(' | ')) continue
        const forms = text.split(' | ')
        const wanted = code === 'ru' && key === 'roster.followed' ? 4 : en.split(' | ').length
        if (forms.length !== wanted) bad.push(`${code} ${key}: ${forms.length} plural forms, ${wanted} wanted`)
        if (forms.some((f) => f.trim() === '')) bad.push(`${code} ${key}: an empty plural form`)
      }
    }
    expect(bad).toEqual([])
  })
  it('the twelve others hold the English text of the studio parts, as the copy script writes it', () => {
    expect(COPY_LANGUAGES).toEqual(others)
    const differ: string[] = []
    for (const code of others) {
      for (const [ns, rule] of Object.entries(ENGLISH_ONLY)) {
        if (!locales.en[ns]) continue
        if (rule === true) {
          if (JSON.stringify(locales[code][ns]) !== JSON.stringify(locales.en[ns])) differ.push(`${code}.${ns}`)
          continue
        }
        if (!locales[code][ns]) continue
        for (const k of rule) {
          const en = (locales.en[ns] as Record<string, unknown>)[k]
          const theirs = (locales[code][ns] as Record<string, unknown>)[k]
          if (en !== undefined && JSON.stringify(theirs) !== JSON.stringify(en)) differ.push(`${code}.${ns}.${k}`)
        }
      }
    }
    expect(differ, 'run `npm run i18n:english-copies`').toEqual([])
    expect(plannedWrites().map(([file]) => file), 'run `npm run i18n:english-copies`').toEqual([])
  })
  it('the copy script sets the English-only keys and keeps the translated ones, in English order', () => {
    const en = { a: 'A', studio: 'Studio', b: { c: 'C {n}' }, gym: 'Gym' }
    expect(withEnglishKeys(en, { gym: 'Palestra', a: 'Uno', stray: 'x' }, ['studio', 'gym']))
      .toEqual({ a: 'Uno', studio: 'Studio', gym: 'Gym', stray: 'x' })
    expect(Object.keys(withEnglishKeys(en, { b: { c: 'Ci {n}' }, a: 'Uno' }, ['gym']))).toEqual(['a', 'b', 'gym'])
  })
  it('every language holds every text English holds, non-empty, with its placeholders and plural forms, and the namespace counts pinned', () => {
    const enPaths = textPaths(locales.en)
    const bad: string[] = []
    for (const { code } of languages) {
      const paths = textPaths(locales[code])
      const mine = new Set(paths.map(([k]) => k))
      for (const [k] of enPaths) if (!mine.has(k)) bad.push(`${code} ${k}: missing`)
      const enText = new Map(enPaths)
      for (const [k, text] of paths) {
        const en = enText.get(k)
        if (en === undefined) { bad.push(`${code} ${k}: not in English`); continue }
        if (text.trim() === '') bad.push(`${code} ${k}: empty`)
        if (JSON.stringify(holes(text)) !== JSON.stringify(holes(en))) bad.push(`${code} ${k}: placeholders ${holes(text)} vs ${holes(en)}`)
        if (!en.includes(' | ')) continue
        const forms = text.split(' | ')
        const wanted = code === 'ru' && k === 'roster.followed' ? 4 : en.split(' | ').length
        if (forms.length !== wanted) bad.push(`${code} ${k}: ${forms.length} plural forms, ${wanted} wanted`)
        if (forms.some((f) => f.trim() === '')) bad.push(`${code} ${k}: an empty plural form`)
      }
      for (const ns of new Set([...Object.keys(locales[code]), ...Object.keys(NAMESPACE_TEXTS)])) {
        const n = textPaths(locales[code][ns]).length
        if (n !== NAMESPACE_TEXTS[ns]) bad.push(`${code} ${ns}: ${n} texts, ${NAMESPACE_TEXTS[ns]} pinned`)
      }
    }
    expect(bad).toEqual([])
    expect(enPaths).toHaveLength(Object.values(NAMESPACE_TEXTS).reduce((a, b) => a + b, 0))
    const en = new Set(enPaths.map(([k]) => k))
    expect(BEYOND_THE_LIST.filter((k) => !en.has(k))).toEqual([])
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
    i18n.global.mergeLocaleMessage('en', { only: { en: 'only in English' } })
    setLocale('pt')
    expect(i18n.global.t('only.es')).toBe('solo en español')
    expect(i18n.global.t('only.en')).toBe('only in English')
  })
})

describe('reading languages on demand', () => {
  // A fresh copy of the module, with no language read yet (the test set-up reads them all).
  async function fresh() {
    vi.resetModules()
    return import('../../src/i18n')
  }
  it('reads a language and its fallbacks when switched to, and no other', async () => {
    const m = await fresh()
    expect(m.languages.filter((l) => m.isLanguageLoaded(l.code))).toEqual([])
    await m.loadLanguage('en')
    const switching = m.setLocale('pt')
    expect(m.getLocale()).toBe('en')
    await switching
    expect(m.getLocale()).toBe('pt')
    expect(m.t('nav.settings')).toBe(textOf('pt', 'nav.settings'))
    expect(Object.entries(m.locales).filter(([, v]) => Object.keys(v).length > 0).map(([k]) => k).sort()).toEqual(['en', 'es', 'pt'])
    expect(m.locales.pt).toEqual(locales.pt)
  })
  it('of overlapping switches the last one asked for wins', async () => {
    const m = await fresh()
    await m.loadLanguage('en')
    const a = m.setLocale('ja')
    const b = m.setLocale('ko')
    await Promise.all([a, b])
    expect(m.getLocale()).toBe('ko')
    const c = m.setLocale('ru')
    m.setLocale('ja')
    await c
    expect(m.getLocale()).toBe('ja')
    expect(m.t('nav.settings')).toBe(textOf('ja', 'nav.settings'))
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
