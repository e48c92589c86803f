// The interface languages, in the order of the language select: the code, the
// name in the language itself (the select) and in English (the language the
// reports ask the model to write in).
export const languages = Object.freeze([
  { code: 'en', label: 'English', english: 'English' },
  { code: 'it', label: 'Italiano', english: 'Italian' },
  { code: 'es', label: 'Español', english: 'Spanish' },
  { code: 'fr', label: 'Français', english: 'French' },
  { code: 'de', label: 'Deutsch', english: 'German' },
  { code: 'zh', label: '简体中文', english: 'Simplified Chinese' },
  { code: 'ja', label: '日本語', english: 'Japanese' },
  { code: 'ko', label: '한국어', english: 'Korean' },
  { code: 'hi', label: 'हिन्दी', english: 'Hindi' },
  { code: 'bn', label: 'বাংলা', english: 'Bengali' },
  { code: 'pt', label: 'Português (BR)', english: 'Brazilian Portuguese' },
  { code: 'ru', label: 'Русский', english: 'Russian' },
  { code: 'id', label: 'Bahasa Indonesia', english: 'Indonesian' },
  { code: 'tr', label: 'Türkçe', english: 'Turkish' },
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
