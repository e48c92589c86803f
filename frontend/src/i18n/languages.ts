// The interface languages, in the order of the language select.
export const languages = Object.freeze([
  { code: 'en', label: 'English' },
  { code: 'it', label: 'Italiano' },
  { code: 'es', label: 'Español' },
  { code: 'fr', label: 'Français' },
  { code: 'de', label: 'Deutsch' },
  { code: 'zh', label: '简体中文' },
  { code: 'ja', label: '日本語' },
  { code: 'ko', label: '한국어' },
  { code: 'hi', label: 'हिन्दी' },
  { code: 'bn', label: 'বাংলা' },
  { code: 'pt', label: 'Português (BR)' },
  { code: 'ru', label: 'Русский' },
  { code: 'id', label: 'Bahasa Indonesia' },
  { code: 'tr', label: 'Türkçe' },
] as const)

export type LanguageCode = (typeof languages)[number]['code']
export const DEFAULT_LOCALE: LanguageCode = 'en'
export const LOCALE_STORAGE_KEY = 'vt-locale'

export function isLanguageCode(code: unknown): code is LanguageCode {
  return typeof code === 'string' && languages.some((l) => l.code === code)
}

/** Where a key that the active language lacks is looked up next. */
export const fallbackChains = Object.freeze({ pt: ['es', 'en'], default: ['en'] }) as { [k: string]: string[] }

/** Two forms: 1 → form 0, anything else → form 1. Three or more: 0, 1, 2 and more. */
export function pluralIndex(choice: number, forms: number): number {
  const n = Math.abs(choice)
  if (forms <= 1) return 0
  if (forms === 2) return n === 1 ? 0 : 1
  return n === 0 ? 0 : n === 1 ? 1 : 2
}

/** Russian with four forms: 0; ends in 1 (not 11); ends in 2–4 (not 12–14); the rest. */
export function russianPluralIndex(choice: number, forms: number): number {
  if (forms < 4) return pluralIndex(choice, forms)
  const n = Math.abs(choice)
  if (n === 0) return 0
  const d = n % 10
  const dd = n % 100
  if (d === 1 && dd !== 11) return 1
  if (d >= 2 && d <= 4 && (dd < 12 || dd > 14)) return 2
  return 3
}

export const pluralRules = Object.freeze(
  Object.fromEntries(languages.map((l) => [l.code, l.code === 'ru' ? russianPluralIndex : pluralIndex])),
) as Record<string, (choice: number, forms: number) => number>
