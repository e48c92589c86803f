// Interface texts: vue-i18n in composition mode over the fourteen languages,
// with detection, switching, fallback chains and plural rules.
import { computed } from 'vue'
import { createI18n } from 'vue-i18n'
import { locales } from './catalogue'
import {
  DEFAULT_LOCALE, LOCALE_STORAGE_KEY, fallbackChains, isLanguageCode, languages, pluralRules, type LanguageCode,
} from './languages'

export { languages, isLanguageCode, pluralIndex, russianPluralIndex, fallbackChains } from './languages'
export type { LanguageCode } from './languages'
export { locales, flattenKeys, gatherCatalogue } from './catalogue'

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
  messages: locales as Record<string, any>,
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

/** Switches the language; a code outside the list does nothing. */
export function setLocale(code: unknown): void {
  if (!isLanguageCode(code)) return
  global.locale.value = code
  try {
    globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, code)
  } catch {
    /* remembered for this session only */
  }
  setRootLang(code)
}

/** Translation outside components. */
export const t = global.t
export const te = global.te
export const tm = global.tm
export const rt = global.rt

