// Typesetting of the calculations page's formulas. KaTeX (with its style
// sheet and bundled fonts) is loaded the first time a formula is typeset and
// kept for the page's life; a formula KaTeX refuses is shown as its TeX.

type Katex = { renderToString(tex: string, options: Record<string, unknown>): string }

let loading: Promise<Katex> | null = null

/** KaTeX, loaded once. */
export function loadKatex(): Promise<Katex> {
  if (!loading) {
    loading = Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(
      ([m]) => ((m as { default?: Katex }).default ?? (m as unknown as Katex)),
      (e) => {
        loading = null
        throw e
      },
    )
  }
  return loading
}

/** The five characters that HTML gives a meaning to, escaped. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;')
}

/** The key of a formula: its section's position and its own. */
export const formulaKey = (section: number, formula: number) => `${section}-${formula}`

/** One formula in display mode, or the code element holding its TeX when KaTeX refuses it. */
export function typesetOne(katex: Katex, tex: string): string {
  try {
    return katex.renderToString(tex, { displayMode: true, throwOnError: true, output: 'html' })
  } catch {
    return `<code class="katex-fallback">${escapeHtml(tex)}</code>`
  }
}

/**
 * Typesets the formulas of the sections in order (`texOf` gives the TeX list
 * of a section id); the whole set is handed back at once.
 */
export async function typesetSections(ids: string[], texOf: (id: string) => readonly string[]): Promise<Record<string, string>> {
  const katex = await loadKatex()
  const out: Record<string, string> = {}
  ids.forEach((id, s) => texOf(id).forEach((tex, f) => { out[formulaKey(s, f)] = typesetOne(katex, tex) }))
  return out
}
