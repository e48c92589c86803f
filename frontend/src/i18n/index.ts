// Interface texts: vue-i18n in composition mode over the fourteen languages,
// with detection, switching, fallback chains and plural rules. Only the
// languages in use are read: the active one and the ones it falls back to.
import { computed } from 'vue'
import { createI18n } from 'vue-i18n'
import { loadCatalogue } from './catalogue'
import {
  DEFAULT_LOCALE, LOCALE_STORAGE_KEY, fallbackChains, isLanguageCode, languages, pluralRules, type LanguageCode,
} from './languages'

export { languages, isLanguageCode, pluralIndex, russianPluralIndex, fallbackChains } from './languages'
export type { LanguageCode } from './languages'
export { locales, flattenKeys, gatherCatalogue, loadCatalogue } from './catalogue'

/** The starting language: the stored choice, else the system's language, else English. */
export function detectLocale(): LanguageCode {
  try {
    const stored = globalThis.localStorage?.getItem(LOCALE_STORAGE_KEY)
    if (isLanguageCode(stored)) return stored
  } catch {
    /* no storage: try the system language */
  }
  try {
    const nav = globalThis.navigator
    const sys = (nav?.languages && nav.languages[0]) || nav?.language || ''
    const two = sys.slice(0, 2).toLowerCase()
    if (isLanguageCode(two)) return two
  } catch {
    /* no answer */
  }
  return DEFAULT_LOCALE
}

export const i18n = createI18n({
  legacy: false,
  globalInjection: true,
  locale: detectLocale(),
  fallbackLocale: fallbackChains,
  messages: {},
  pluralRules,
  missingWarn: false,
  fallbackWarn: false,
})

const global = i18n.global

/** The active language, reactive. */
export const currentLocale = computed<LanguageCode>(() => global.locale.value as LanguageCode)

export function getLocale(): LanguageCode {
  return global.locale.value as LanguageCode
}

function setRootLang(code: string) {
  try {
    if (typeof document !== 'undefined') document.documentElement.setAttribute('lang', code)
  } catch {
    /* ignored */
  }
}

/** Puts the active language on the root element (replacing the start page's "it"). */
export function syncRootLang(): void {
  setRootLang(getLocale())
}

/** A language and the languages its missing texts are looked up in, in order. */
function chainOf(code: LanguageCode): string[] {
  return [...new Set([code, ...(fallbackChains[code] ?? fallbackChains.default)])]
}

const installed = new Set<string>()

/** Whether a language's texts and its fallbacks' are in place. */
export function isLanguageLoaded(code: LanguageCode): boolean {
  return chainOf(code).every((c) => installed.has(c))
}

/** Reads a language's texts and its fallbacks' (once each) and hands them to the translator. */
export async function loadLanguage(code: LanguageCode): Promise<void> {
  await Promise.all(chainOf(code).map(async (c) => {
    const texts = await loadCatalogue(c)
    if (!installed.has(c)) {
      global.setLocaleMessage(c, texts as any)
      installed.add(c)
    }
  }))
}

let switchSeq = 0

function applyLocale(code: LanguageCode) {
  global.locale.value = code
  try {
    globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, code)
  } catch {
    /* remembered for this session only */
  }
  setRootLang(code)
}

/**
 * Switches the language once its texts are read (at once when they already
 * are); a code outside the list does nothing. Of switches that overlap, the
 * last one asked for wins.
 */
export function setLocale(code: unknown): Promise<void> {
  if (!isLanguageCode(code)) return Promise.resolve()
  const mine = ++switchSeq
  if (isLanguageLoaded(code)) {
    applyLocale(code)
    return Promise.resolve()
  }
  return loadLanguage(code).then(() => {
    if (mine === switchSeq) applyLocale(code)
  })
}

/** Translation outside components. */
export const t = global.t
export const te = global.te
export const tm = global.tm
export const rt = global.rt

