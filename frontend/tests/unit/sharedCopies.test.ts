import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { englishOriginal } from '../../build/sharedCopies'

describe('English copies share the English module', () => {
  const root = join(mkdtempSync(join(tmpdir(), 'vt-copies-')), 'src', 'i18n', 'locales')
  const put = (lang: string, ns: string, text: string) => {
    mkdirSync(join(root, lang), { recursive: true })
    writeFileSync(join(root, lang, `${ns}.json`), text)
  }
  put('en', 'crm', '{"a":{"b":"Members"},"c":"x"}')
  put('es', 'crm', '{\n  "a": { "b": "Members" },\n  "c": "x"\n}\n')
  put('fr', 'crm', '{"a":{"b":"Membres"},"c":"x"}')
  put('de', 'crm', '{"a":')
  put('ja', 'nav', '{"a":"x"}')
  it.each([
    ['an identical copy, however laid out', 'es', 'crm', join(root, 'en', 'crm.json')],
    ['a translated file', 'fr', 'crm', null],
    ['a file that does not parse', 'de', 'crm', null],
    ['a namespace English lacks', 'ja', 'nav', null],
    ['English itself', 'en', 'crm', null],
  ])('%s', (_, lang, ns, expected) => {
    expect(englishOriginal(join(root, lang, `${ns}.json`))).toBe(expected)
  })
  it('leaves files outside the catalogue alone', () => {
    expect(englishOriginal('/x/src/data/es/crm.json')).toBeNull()
  })
})
