// The escaping renderer of the report text, the math symbols, the PDF file
// name and which reports a PDF can set.
import { describe, expect, it } from 'vitest'
import { renderReportHtml, replaceMathSymbols } from '../../../src/think/render'
import { pdfFileName, pdfSupport } from '../../../src/think/pdf'

describe('renderReportHtml', () => {
  it.each([
    ['# T', '<h1>T</h1>'],
    ['## Due **forte**', '<h2>Due <strong>forte</strong></h2>'],
    ['### Tre', '<h3>Tre</h3>'],
    ['- a\n- **b**\n\ntesto', '<ul><li>a</li><li><strong>b</strong></li></ul><p>testo</p>'],
    ['- a\n## H', '<ul><li>a</li></ul><h2>H</h2>'],
    ['- a', '<ul><li>a</li></ul>'],
    ['a <b>x</b> & y', '<p>a &lt;b&gt;x&lt;/b&gt; &amp; y</p>'],
    ['<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    ['<img src=x onerror=alert(1)>', '<p>&lt;img src=x onerror=alert(1)&gt;</p>'],
    ['**a*b**', '<p>**a*b**</p>'],
    ['* stella\n1. uno', '<p>* stella</p><p>1. uno</p>'],
    ['#no space', '<p>#no space</p>'],
    ['CTL $\\rightarrow$ 40, $ \\leq $ 5, $\\foo$', '<p>CTL → 40, ≤ 5, $\\foo$</p>'],
  ])('%j', (md, html) => expect(renderReportHtml(md)).toBe(html))

  it('turns every command of the table into its symbol', () => {
    expect(replaceMathSymbols('$\\times$$\\pm$$\\Delta$$\\degree$$\\bullet$$\\to$$\\ge$')).toBe('×±Δ°•→≥')
  })
})

describe('PDF', () => {
  it.each([
    ['Period summary · Ada Rossi', 'period-summary-ada-rossi.pdf'],
    ['Full report · Çağrı Öztürk', 'full-report-a-r-zt-rk.pdf'],
    ['· · ·', 'report.pdf'],
    ['x'.repeat(100), 'x'.repeat(80) + '.pdf'],
  ])('file name of %j', (title, name) => expect(pdfFileName(title)).toBe(name))

  it.each([
    ['Forma in calo: però è così — “ok” •', 'standard'],
    ['Çalışma yükü arttı, ığşİ', 'unicode'],
    ['Нагрузка растёт', 'unicode'],
    ['Δ → ≤ ∞', 'unicode'],
    ['训练负荷', 'unsupported'],
    ['प्रशिक्षण', 'unsupported'],
    ['トレーニング', 'unsupported'],
    ['Bravo 💪', 'unicode'],
  ])('%s sets as %s', (text, want) => expect(pdfSupport(text)).toBe(want))
})
