// Coloured text reads in both themes: every text colour of the token sheet and
// every colour of the studio's tables, as text, reaches 4.5:1 against the
// page colours it stands on.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import {
  avatarColors, conflictColor, contrastRatio, kindColors, neutralColor, occupancyColor, sectionStyles, statusColors,
  textBackgrounds, textColor,
} from '../../src/format/palette'
import { outcomeColors } from '../../src/views/crm/visits/visitsDesk'

const STYLES = join(__dirname, '..', '..', 'src', 'styles')

/** The custom properties of the block that starts with `selector`, as '#rrggbb' where they are 'R G B' channels. */
function tokens(file: string, selector: string): Record<string, string> {
  const css = readFileSync(join(STYLES, file), 'utf8')
  const at = css.indexOf(selector + ' {')
  expect(at, selector).toBeGreaterThanOrEqual(0)
  const body = css.slice(at, css.indexOf('}', at))
  const out: Record<string, string> = {}
  for (const m of body.matchAll(/(--[\w-]+):\s*(\d+)\s+(\d+)\s+(\d+)\s*;/g)) {
    out[m[1]] = '#' + [m[2], m[3], m[4]].map((c) => Number(c).toString(16).padStart(2, '0')).join('')
  }
  return out
}

const THEMES = {
  dark: { ...tokens('scales.css', ':root, .theme-dark'), ...tokens('tokens.css', ':root, .theme-dark') },
  light: { ...tokens('scales.css', ':root.light'), ...tokens('tokens.css', ':root.light') },
}
const PAGES = ['--c-bg', '--c-surface', '--c-card'] as const
// The tokens the views use as the colour of text.
const TEXT_TOKENS = [
  '--c-white', '--c-accent', '--c-accent-2', '--c-good', '--c-warn', '--c-bad', '--c-info', '--c-run', '--c-walk', '--c-bike',
  '--text-green', '--text-amber', '--text-red', '--slate-200', '--slate-300', '--slate-400',
]
// Every colour of the studio's tables that a view shows as text (labels, occupancy, direction, headings, chips).
const TABLE_COLOURS = [...new Set([
  ...Object.values(statusColors), ...Object.values(kindColors), ...Object.values(sectionStyles).map((s) => s.color),
  ...avatarColors, ...Object.values(outcomeColors), neutralColor, conflictColor,
  occupancyColor(10, 10), occupancyColor(8, 10), occupancyColor(1, 10),
])]

describe('contrast of the colour tables', () => {
  it.each(['dark', 'light'] as const)('the %s page colours of the tables are those of the token sheet', (theme) => {
    expect(PAGES.map((p) => THEMES[theme][p])).toEqual([...textBackgrounds[theme]])
  })

  it.each(['dark', 'light'] as const)('every text token of the %s theme reaches 4.5:1 on the page, surface and card', (theme) => {
    const t = THEMES[theme]
    const low: string[] = []
    for (const fg of TEXT_TOKENS) {
      expect(t[fg], `${theme} ${fg}`).toMatch(/^#[0-9a-f]{6}$/)
      for (const bg of PAGES) {
        const r = contrastRatio(t[fg], t[bg])
        if (r < 4.5) low.push(`${fg} ${t[fg]} on ${bg} ${t[bg]}: ${r.toFixed(2)}`)
      }
    }
    expect(low).toEqual([])
  })

  it.each(['dark', 'light'] as const)('every table colour as text in the %s theme reaches 4.5:1 on the page colours', (theme) => {
    const low: string[] = []
    for (const c of TABLE_COLOURS) {
      const fg = textColor(c, theme)
      for (const bg of textBackgrounds[theme]) {
        const r = contrastRatio(fg, bg)
        if (r < 4.5) low.push(`${c} → ${fg} on ${bg}: ${r.toFixed(2)}`)
      }
    }
    expect(low).toEqual([])
  })

  it('the green of the tables is no longer drawn as it is on white', () => {
    expect(contrastRatio('#34d399', '#ffffff')).toBeLessThan(2)
    expect(textColor('#34d399', 'light')).not.toBe('#34d399')
    expect(textColor('#34d399', 'dark')).toBe('#34d399')
  })
})
