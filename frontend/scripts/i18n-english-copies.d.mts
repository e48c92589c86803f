// Types of the English-copies script, for the tests that check its output.
export declare const LOCALES_DIR: string
export declare const COPY_LANGUAGES: string[]
export declare const ENGLISH_ONLY: Readonly<Record<string, true | string[]>>
export declare function withEnglishKeys(en: Record<string, unknown>, lang: Record<string, unknown> | undefined, keys: string[]): Record<string, unknown>
export declare function plannedWrites(dir?: string, languages?: string[]): Array<[string, string]>
