// The PDF of a report: an A4 page laid out with jsPDF from the report's
// Markdown subset. jsPDF and the fonts load with the first PDF. A text that
// only needs the standard Latin-1 fonts uses Helvetica; any other Latin,
// Greek or Cyrillic text, and the math symbols, embed DejaVu Sans. Scripts
// that need shaping or their own line breaking (CJK, Indic, Arabic, Hebrew,
// Thai...) cannot be set this way: for those `pdfSupport` says "unsupported".
import { fileNamePart } from '../platform/fileName'
import type { jsPDF as JsPdf } from 'jspdf'
import { replaceMathSymbols } from './render'

export type PdfSupport = 'standard' | 'unicode' | 'unsupported'

// Letters of these ranges are set by DejaVu Sans without shaping.
const UNICODE_LETTERS = /^[\u0000-\u052F\u1E00-\u1FFF]$/u
// Symbols, punctuation and arrows that DejaVu Sans carries.
const UNICODE_SYMBOLS = /^[\u2000-\u2BFF\u2E00-\u2E7F\uFB00-\uFB06]$/u
// Characters of the standard fonts (Latin-1 and the WinAnsi additions).
const STANDARD = /^[\u0009\u000A\u000D\u0020-\u007E\u00A0-\u00FF\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178]$/u

/** Which fonts a report's text needs. */
export function pdfSupport(markdown: string): PdfSupport {
  let level: PdfSupport = 'standard'
  for (const ch of replaceMathSymbols(markdown)) {
    if (STANDARD.test(ch)) continue
    if (UNICODE_LETTERS.test(ch) || UNICODE_SYMBOLS.test(ch)) { level = 'unicode'; continue }
    if (/\p{L}|\p{M}/u.test(ch)) return 'unsupported'
    // other symbols (emoji, pictographs) have no glyph: they are left out
    level = level === 'standard' ? 'unicode' : level
  }
  return level
}

/** Drops the characters that no font of the PDF can draw. */
function printable(text: string, support: PdfSupport): string {
  let out = ''
  for (const ch of text) {
    if (STANDARD.test(ch) || (support === 'unicode' && (UNICODE_LETTERS.test(ch) || UNICODE_SYMBOLS.test(ch)))) out += ch
  }
  return out
}

export interface PdfFonts {
  regular: string
  bold: string
}

export interface PdfLoaders {
  /** The jsPDF constructor. */
  jsPDF: () => Promise<typeof JsPdf>
  /** The two DejaVu Sans files as base64 text. */
  fonts: () => Promise<PdfFonts>
}

const MARGIN = 48
const BODY = 10.5
const LINE = 1.38

interface Run { text: string; bold: boolean }

function runsOf(text: string, boldBlock: boolean): Run[] {
  const out: Run[] = []
  const re = /\*\*([^*]+)\*\*/g
  let last = 0
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) out.push({ text: text.slice(last, m.index), bold: boldBlock })
    out.push({ text: m[1], bold: true })
    last = m.index + m[0].length
  }
  if (last < text.length) out.push({ text: text.slice(last), bold: boldBlock })
  return out
}

/** A word cut into pieces no wider than a line (a word that fits stays whole; each piece keeps one character at least). */
function fitPieces(doc: JsPdf, word: string, lineWidth: number): string[] {
  if (doc.getTextWidth(word) <= lineWidth) return [word]
  const out: string[] = []
  let piece = ''
  for (const ch of word) {
    if (piece && doc.getTextWidth(piece + ch) > lineWidth) {
      out.push(piece)
      piece = ''
    }
    piece += ch
  }
  if (piece) out.push(piece)
  return out
}

/** Lays the report out on `doc` (points, A4) with the given font family. */
export function writeReportPdf(doc: JsPdf, markdown: string, family = 'helvetica'): void {
  const pageW = doc.internal.pageSize.getWidth()
  const pageH = doc.internal.pageSize.getHeight()
  const width = pageW - 2 * MARGIN
  const right = MARGIN + width
  let y = MARGIN
  let top = true

  const room = (h: number) => {
    if (y + h > pageH - MARGIN) {
      doc.addPage()
      y = MARGIN
    }
  }
  const block = (text: string, size: number, boldBlock: boolean, indent: number, after: number) => {
    doc.setFontSize(size)
    const lh = size * LINE
    doc.setFont(family, 'normal')
    const space = doc.getTextWidth(' ')
    let x = MARGIN + indent
    room(lh)
    let lineStarted = false
    for (const run of runsOf(text, boldBlock)) {
      doc.setFont(family, run.bold ? 'bold' : 'normal')
      const words = run.text.split(/[ \t]+/)
      words.forEach((w, i) => {
        if (i > 0) x += space
        if (!w) return
        for (const piece of fitPieces(doc, w, right - MARGIN - indent)) {
          const ww = doc.getTextWidth(piece)
          if (lineStarted && x + ww > right) {
            y += lh
            room(lh)
            x = MARGIN + indent
          }
          doc.text(piece, x, y + size, { baseline: 'alphabetic' })
          x += ww
          lineStarted = true
        }
      })
    }
    y += lh + after
    top = false
  }

  for (const raw of replaceMathSymbols(markdown).split('\n')) {
    const line = raw.replace(/\s+$/, '')
    if (line.startsWith('# ')) {
      room(26)
      block(line.slice(2), 18, true, 0, 8)
    } else if (line.startsWith('## ')) {
      if (!top) y += 8
      block(line.slice(3), 14, true, 0, 4)
    } else if (line.startsWith('### ')) {
      if (!top) y += 6
      block(line.slice(4), 12, true, 0, 3)
    } else if (/^---\s*$/.test(raw)) {
      room(14)
      doc.setDrawColor(210)
      doc.line(MARGIN, y + 7, right, y + 7)
      y += 14
      top = true
    } else if (line.startsWith('- ') || line.startsWith('* ')) {
      doc.setFont(family, 'normal')
      doc.setFontSize(BODY)
      room(BODY * LINE)
      doc.text('•', MARGIN + 6, y + BODY)
      block(line.slice(2), BODY, false, 18, 1)
    } else if (line === '') {
      y += 6
      top = true
    } else {
      block(line, BODY, false, 0, 2)
    }
  }
}

/** The file name of a report's PDF, from its title. */
export function pdfFileName(title: string): string {
  return `${fileNamePart(title, 'report')}.pdf`
}

async function bytesToBase64(buf: ArrayBuffer): Promise<string> {
  const bytes = new Uint8Array(buf)
  let s = ''
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(s)
}

/** The loaders of the page: jsPDF and the font files, fetched once on first use. */
export const pageLoaders: PdfLoaders = {
  jsPDF: async () => (await import('jspdf')).jsPDF,
  fonts: async () => {
    const [r, b] = await Promise.all([
      import('dejavu-fonts-ttf/ttf/DejaVuSans.ttf?url'),
      import('dejavu-fonts-ttf/ttf/DejaVuSans-Bold.ttf?url'),
    ])
    const read = async (url: string) => bytesToBase64(await (await fetch(url)).arrayBuffer())
    const [regular, bold] = await Promise.all([read(r.default), read(b.default)])
    return { regular, bold }
  },
}

let fontCache: Promise<PdfFonts> | null = null

/** The text the PDF of a report draws: the report, headed by its title unless it has a heading of its own. */
const pdfText = (markdown: string, title: string) => (markdown.startsWith('# ') ? markdown : `# ${title}\n\n${markdown}`)

/**
 * Which fonts the PDF of a report needs: for its drawn text and for its title, which
 * (with the athlete's name) is the document's own title as well.
 */
export function reportPdfSupport(markdown: string, title: string): PdfSupport {
  return pdfSupport(`${title}\n${pdfText(markdown, title)}`)
}

/** The PDF of a report as a Blob; null when a text of it cannot be set (`reportPdfSupport` is "unsupported"). */
export async function makeReportPdf(markdown: string, title: string, loaders: PdfLoaders = pageLoaders): Promise<Blob | null> {
  const full = pdfText(markdown, title)
  const support = reportPdfSupport(markdown, title)
  if (support === 'unsupported') return null
  const JsPDF = await loaders.jsPDF()
  const doc = new JsPDF({ unit: 'pt', format: 'a4' })
  let family = 'helvetica'
  if (support === 'unicode') {
    if (!fontCache) fontCache = loaders.fonts().catch((e) => { fontCache = null; throw e })
    const fonts = await fontCache
    doc.addFileToVFS('DejaVuSans.ttf', fonts.regular)
    doc.addFont('DejaVuSans.ttf', 'DejaVuSans', 'normal', 'Identity-H')
    doc.addFileToVFS('DejaVuSans-Bold.ttf', fonts.bold)
    doc.addFont('DejaVuSans-Bold.ttf', 'DejaVuSans', 'bold', 'Identity-H')
    family = 'DejaVuSans'
  }
  doc.setProperties({ title })
  writeReportPdf(doc, printable(full, support), family)
  return doc.output('blob')
}
