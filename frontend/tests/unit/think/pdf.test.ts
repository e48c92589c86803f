// @vitest-environment node
// PDFs of Italian, Russian and Turkish reports, read back with pdftotext and
// rendered with pdftoppm (poppler-utils).
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { jsPDF } from 'jspdf'
import { makeReportPdf, reportPdfSupport, type PdfLoaders } from '../../../src/think/pdf'

const OUT = join(__dirname, '../../browser/output')
const fontDir = join(__dirname, '../../../node_modules/dejavu-fonts-ttf/ttf')
let fontReads = 0
const loaders: PdfLoaders = {
  jsPDF: async () => jsPDF,
  fonts: async () => {
    fontReads++
    return {
      regular: readFileSync(join(fontDir, 'DejaVuSans.ttf')).toString('base64'),
      bold: readFileSync(join(fontDir, 'DejaVuSans-Bold.ttf')).toString('base64'),
    }
  },
}

const REPORTS = {
  it: { title: 'Sintesi del periodo · Ada Rossi', md: '## Volume\n\nL’atleta ha svolto **10 sessioni**: più forza che cardio, è così.\n\n- CTL $\\rightarrow$ 14.3\n- TSB −0.7 ≤ 0\n\n---\n\nPerché continuare: la città è vicina.' },
  ru: { title: 'Сводка · Иван Петров', md: '## Нагрузка\n\nСпортсмен провёл **10 тренировок** за период; Δ веса +0.8 кг.\n\n- Готовность: хорошая\n- Щётка, ёлка, Юля' },
  tr: { title: 'Dönem özeti · Çağrı Öztürk', md: '## Yük\n\nSporcu **10 antrenman** yaptı; ağırlık değişimi +0.8 kg. Işık, İstanbul, şeker, ğ.\n\n- Hazırlık: iyi' },
} as const

describe('report PDF', { timeout: 30_000 }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'vt-pdf-'))
  it.each(Object.entries(REPORTS))('%s: the text reads back and the page renders', async (lang, r) => {
    const blob = await makeReportPdf(r.md, r.title, loaders)
    expect(blob).not.toBeNull()
    const file = join(dir, `${lang}.pdf`)
    writeFileSync(file, Buffer.from(await blob!.arrayBuffer()))
    const text = execFileSync('pdftotext', ['-layout', file, '-']).toString('utf8').replace(/\s+/g, ' ')
    for (const word of r.md.replace(/\*\*/g, '').replace(/\$\\rightarrow\$/g, '→').split(/[\s:;,.]+/).filter((w) => w.length > 3 && !w.startsWith('#') && w !== '---')) {
      expect(text).toContain(word)
    }
    expect(text).toContain(r.title.split(' · ')[1])
    execFileSync('pdftoppm', ['-png', '-r', '80', '-f', '1', '-l', '1', file, join(dir, lang)])
    const png = readdirPng(dir, lang)
    expect(statSync(png).size).toBeGreaterThan(3000)
    mkdirSync(OUT, { recursive: true })
    copyFileSync(png, join(OUT, `report-pdf-${lang}.png`))
  })

  it('loads the fonts once, only for text beyond Latin-1, and refuses CJK', async () => {
    const before = fontReads
    expect(await makeReportPdf('Solo testo latino: però sì.', 'Titolo', loaders)).not.toBeNull()
    expect(await makeReportPdf('训练负荷增加', 'Titolo', loaders)).toBeNull()
    expect(fontReads - before).toBeLessThanOrEqual(1)
  })

  it.each([
    ['a Latin report and name', 'Testo.', 'Sintesi · Ada', 'standard'],
    ['a Japanese name in the title of a report without its own heading', 'Plain text.', 'Summary · 山田 花子', 'unsupported'],
    ['a Devanagari name, the report with its own heading', '# Report\n\nPlain text.', 'Summary · अनीता', 'unsupported'],
    ['a Korean body', '훈련', 'Summary · Ada', 'unsupported'],
    ['a Cyrillic name', 'Text.', 'Сводка · Иван', 'unicode'],
  ])('%s: %s', (_, md, title, want) => {
    expect(reportPdfSupport(md, title)).toBe(want)
  })
  it('refuses a report whose title cannot be drawn', async () => {
    expect(await makeReportPdf('Plain text.', 'Summary · 山田 花子', loaders)).toBeNull()
  })

  it('breaks a word longer than a line, keeping it on the page', async () => {
    const word = 'Z'.repeat(150) + 'Q'.repeat(150)
    const blob = await makeReportPdf(`Before ${word} after.`, 'Long · Ada', loaders)
    const file = join(dir, 'long.pdf')
    writeFileSync(file, Buffer.from(await blob!.arrayBuffer()))
    const html = execFileSync('pdftotext', ['-bbox', file, '-']).toString('utf8')
    const pageW = Number(/<page width="([\d.]+)"/.exec(html)![1])
    const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)]
    expect(words.every((m) => Number(m[2]) <= pageW - 48 + 0.5)).toBe(true)
    expect(words.map((m) => m[3]).filter((w) => /^[ZQ]+$/.test(w)).join('')).toBe(word)
    expect(words.filter((m) => /^[ZQ]+$/.test(m[3])).length).toBeGreaterThan(1)
  })
})

function readdirPng(dir: string, lang: string): string {
  const f = readdirSync(dir).find((n) => n.startsWith(lang) && n.endsWith('.png'))
  return join(dir, f!)
}
