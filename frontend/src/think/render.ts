// The report text shown on the page: a small Markdown subset rendered after
// every character of the model's answer has been escaped, so the answer can
// never add markup of its own; and the math symbols that models write in
// TeX ("$\rightarrow$") turned into their characters.

export const MATH_SYMBOLS: Readonly<Record<string, string>> = Object.freeze({
  rightarrow: '→', to: '→', longrightarrow: '⟶', Rightarrow: '⇒', leftarrow: '←', gets: '←', Leftarrow: '⇐',
  leftrightarrow: '↔', uparrow: '↑', downarrow: '↓', times: '×', cdot: '·', div: '÷', approx: '≈', leq: '≤', le: '≤',
  geq: '≥', ge: '≥', neq: '≠', pm: '±', mp: '∓', infty: '∞', sim: '∼', Delta: 'Δ', delta: 'δ', degree: '°', bullet: '•',
})

export function replaceMathSymbols(text: string): string {
  return String(text ?? '').replace(/\$[ \t]*\\([A-Za-z]+)[ \t]*\$/g, (whole, cmd: string) =>
    Object.prototype.hasOwnProperty.call(MATH_SYMBOLS, cmd) ? MATH_SYMBOLS[cmd] : whole,
  )
}

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
const bold = (s: string) => s.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')

export function renderReportHtml(markdown: string): string {
  const lines = escapeHtml(replaceMathSymbols(markdown)).split('\n')
  const out: string[] = []
  let inList = false
  const closeList = () => {
    if (inList) out.push('</ul>')
    inList = false
  }
  for (const line of lines) {
    if (line.startsWith('### ')) { closeList(); out.push(`<h3>${bold(line.slice(4))}</h3>`) }
    else if (line.startsWith('## ')) { closeList(); out.push(`<h2>${bold(line.slice(3))}</h2>`) }
    else if (line.startsWith('# ')) { closeList(); out.push(`<h1>${bold(line.slice(2))}</h1>`) }
    else if (line.startsWith('- ')) {
      if (!inList) out.push('<ul>')
      inList = true
      out.push(`<li>${bold(line.slice(2))}</li>`)
    } else if (line.trim() === '') closeList()
    else { closeList(); out.push(`<p>${bold(line)}</p>`) }
  }
  closeList()
  return out.join('')
}
