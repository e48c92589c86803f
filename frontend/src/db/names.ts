// The collections of the document store and their key paths.

export const DB_NAME = 'vt-dashboard'
export const DB_VERSION = 2
/** The browser database's version: above DB_VERSION since the summaries collection was added, and again for the overviews. */
export const BROWSER_DB_VERSION = 4

export const STORES = Object.freeze({
  athletes: 'athletes',
  entries: 'entries',
  sections: 'sections',
  analyses: 'analyses',
  imports: 'imports',
  meta: 'meta',
  setLogs: 'setLogs',
  exerciseMap: 'exerciseMap',
  summaries: 'summaries',
  overviews: 'overviews',
} as const)

export type StoreName = (typeof STORES)[keyof typeof STORES]

export const KEY_PATHS = Object.freeze({
  athletes: 'vaultId',
  entries: 'key',
  sections: 'key',
  analyses: 'key',
  imports: 'id',
  meta: 'key',
  setLogs: 'key',
  exerciseMap: 'key',
  summaries: 'key',
  overviews: 'key',
} as const)
