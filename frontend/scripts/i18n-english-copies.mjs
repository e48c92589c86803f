#!/usr/bin/env node
// Writes the texts that stay in English outside English and Italian: the
// studio namespaces are copied whole from English into every other language;
// the studio's entries of the navigation and the regional-format and
// appearance settings are written into a language's file of that namespace,
// which keeps its own translated keys (a file is only touched once a
// translation of it exists). Run after any change of the English texts:
//   node scripts/i18n-english-copies.mjs [--only=es,fr] [--check]
// With --check nothing is written; the files that would change are listed
// and the exit status is 1 when there are any.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const LOCALES_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'i18n', 'locales')

/** The languages that hold the English text of the studio parts (all but English and Italian). */
export const COPY_LANGUAGES = ['es', 'fr', 'de', 'zh', 'ja', 'ko', 'hi', 'bn', 'pt', 'ru', 'id', 'tr']

/**
 * What stays English: `true` for a whole namespace, else the top-level keys
 * of the namespace that do.
 */
export const ENGLISH_ONLY = Object.freeze({
  crm: true,
  studio: true,
  settings: ['appearance', 'regional'],
  nav: ['gym', 'crmHome', 'agenda', 'visits', 'courses', 'members', 'plans', 'report', 'rooms'],
})

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v)

/**
 * The language's texts with the English-only keys set to English, in the
 * English key order; the language's other keys are kept as they are (keys
 * English lacks come last).
 */
export function withEnglishKeys(en, lang, keys) {
  const out = {}
  for (const k of Object.keys(en)) {
    if (keys.includes(k)) out[k] = structuredClone(en[k])
    else if (lang && k in lang) out[k] = lang[k]
  }
  if (isObject(lang)) for (const k of Object.keys(lang)) if (!(k in out)) out[k] = lang[k]
  return out
}

const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'))

/** The files to write: [path, text] for every file whose content would change. */
export function plannedWrites(dir = LOCALES_DIR, languages = COPY_LANGUAGES) {
  const writes = []
  for (const [ns, rule] of Object.entries(ENGLISH_ONLY)) {
    const enFile = join(dir, 'en', `${ns}.json`)
    if (!existsSync(enFile)) continue
    const enText = readFileSync(enFile, 'utf8')
    for (const code of languages) {
      const file = join(dir, code, `${ns}.json`)
      const exists = existsSync(file)
      let text
      if (rule === true) text = enText
      else if (!exists) continue
      else text = JSON.stringify(withEnglishKeys(JSON.parse(enText), readJson(file), rule), null, 2) + '\n'
      if (!exists || readFileSync(file, 'utf8') !== text) writes.push([file, text])
    }
  }
  return writes
}

function main(argv) {
  const only = argv.find((a) => a.startsWith('--only='))
  const languages = only ? only.slice('--only='.length).split(',').filter(Boolean) : COPY_LANGUAGES
  const unknown = languages.filter((c) => !COPY_LANGUAGES.includes(c))
  if (unknown.length) {
    console.error(`not a language that holds English copies: ${unknown.join(', ')}`)
    return 2
  }
  const writes = plannedWrites(LOCALES_DIR, languages)
  const check = argv.includes('--check')
  for (const [file, text] of writes) {
    if (!check) {
      mkdirSync(dirname(file), { recursive: true })
      writeFileSync(file, text)
    }
    console.log(`${check ? 'differs' : 'wrote'} ${file.slice(LOCALES_DIR.length + 1)}`)
  }
  if (!writes.length) console.log('English copies up to date')
  return check && writes.length ? 1 : 0
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exitCode = main(process.argv.slice(2))
