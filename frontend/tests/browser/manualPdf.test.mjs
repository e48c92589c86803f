// The manual's two PDFs of the finished build: each opens, its text holds
// every chapter's title of its language, and the document is tagged with
// that language.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { inflateSync } from 'node:zlib'
import { build } from 'esbuild'
import { frontend, requireBuilds } from './chromium.mjs'

const manuale = join(frontend, 'dist', 'manuale')

requireBuilds('dist')

/** The manual of a language as the program compiles it. */
async function manualOf(lang) {
  const out = await build({
    entryPoints: [join(frontend, 'src', 'views', 'pages', 'manual', `${lang}.ts`)],
    bundle: true, format: 'esm', write: false, platform: 'neutral', define: { 'import.meta.env': '{}' }, logLevel: 'silent',
  })
  const mod = await import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString('base64')}`)
  return mod[lang === 'it' ? 'MANUAL_IT' : 'MANUAL_EN']
}

/** The document languages a PDF names, in its plain objects and in its compressed streams. */
function languagesOf(bytes) {
  const texts = [bytes.toString('latin1')]
  const stream = /stream\r?\n/g
  for (let m; (m = stream.exec(texts[0]));) {
    const start = m.index + m[0].length
    const end = texts[0].indexOf('endstream', start)
    try { texts.push(inflateSync(bytes.subarray(start, end)).toString('latin1')) } catch { /* not a deflated stream */ }
  }
  return new Set(texts.flatMap((t) => [...t.matchAll(/\/Lang\s*\(([^)]*)\)/g)].map((x) => x[1])))
}

const normalise = (s) => s.replace(/\s+/g, ' ').replace(/[‐-―]/g, '-')

for (const [lang, file] of [['it', 'ventora-studio-manuale.pdf'], ['en', 'ventora-studio-manual.pdf']]) {
  test(`the ${lang} manual PDF: opens, holds every chapter title, is tagged "${lang}"`, async () => {
    const path = join(manuale, file)
    const info = execFileSync('pdfinfo', [path]).toString()
    assert.match(info, /^Tagged:\s+yes$/m)
    assert.ok(Number(/^Pages:\s+(\d+)$/m.exec(info)[1]) > 12, 'a title page, the contents and a page per chapter at least')
    const text = normalise(execFileSync('pdftotext', ['-enc', 'UTF-8', path, '-']).toString())
    const manual = await manualOf(lang)
    assert.equal(manual.chapters.length, 12)
    for (const c of manual.chapters) assert.ok(text.includes(normalise(c.title)), `"${c.title}" is in ${file}`)
    assert.deepEqual([...languagesOf(readFileSync(path))], [lang])
  })
}
