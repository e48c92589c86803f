// @vitest-environment node
// PDFs of Italian, Russian and Turkish reports, read back with pdftotext and
// rendered with pdftoppm (poppler-utils).
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { jsPDF } from 'jspdf'
import { makeReportPdf, type PdfLoaders } from '../../../src/think/pdf'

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
})

function readdirPng(dir: string, lang: string): string {
  const f = readdirSync(dir).find((n) => n.startsWith(lang) && n.endsWith('.png'))
  return join(dir, f!)
}
