import { beforeEach, describe, expect, it } from 'vitest'
import {
  adaptChartColor, adaptChartOption, adaptColor, contrastOnWhite, effectiveTheme, loadTheme, mutedChartColor,
  normalizeTheme, saveTheme, setTheme,
} from '../../src/composables/theme'
import { avatarColor, chipStyle, initials, itemColor, occupancyColor, railStyle, statusColor } from '../../src/format/palette'
import type { StoreHandle } from '../../src/db'

const root = () => document.documentElement.classList

describe('theme', () => {
  beforeEach(() => setTheme('dark'))
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'dark'],
    ['purple', 'dark'],
  ])('setTheme(%s) puts exactly one class', (choice, effective) => {
    setTheme(choice)
    expect(effectiveTheme.value).toBe(effective)
    expect(root().contains(effective)).toBe(true)
    expect(root().contains(effective === 'light' ? 'dark' : 'light')).toBe(false)
    expect(localStorage.getItem('vt-theme')).toBe(normalizeTheme(choice))
  })
  it('loads and saves through meta', async () => {
    const meta: Record<string, unknown> = { theme: 'light' }
    const db = {
      get: async (_s: string, k: string) => (k in meta ? { key: k, value: meta[k] } : undefined),
      put: async (_s: string, r: any) => void (meta[r.key] = r.value),
    } as unknown as StoreHandle
    await loadTheme(db)
    expect(effectiveTheme.value).toBe('light')
    expect(mutedChartColor.value).toBe('#64748b')
    await saveTheme(db, 'bogus')
    expect(meta.theme).toBe('dark')
    delete meta.theme
    setTheme('light')
    await loadTheme(db)
    expect(effectiveTheme.value).toBe('dark')
  })
})

describe('colour adaptation', () => {
  it('darkens amber until it reads on white, only on light', () => {
    const out = adaptColor('#fbbf24', 'light') as string
    expect(out).toMatch(/^#[0-9a-f]{6}$/)
    expect(out).not.toBe('#fbbf24')
    expect(contrastOnWhite(out)).toBeGreaterThanOrEqual(4.8)
    expect(adaptColor('#FBBF24', 'light')).toBe(out)
    expect(adaptColor('#fbbf24', 'dark')).toBe('#fbbf24')
    expect(adaptColor('#fff', 'light')).toMatch(/^#[0-9a-f]{6}$/)
    expect(adaptColor('red', 'light')).toBe('red')
  })
  it.each([
    ['#94a3b8', '#64748b'],
    [' #CBD5E1 ', '#475569'],
    ['#334155', '#cbd5e1'],
    ['rgba(255, 255, 255, 0.08)', 'rgba(15,23,42,0.112)'],
    ['rgba(255,255,255,.9)', 'rgba(15,23,42,1)'],
    ['#22d3ee', '#22d3ee'],
  ])('adaptChartColor(%s)', (input, out) => {
    expect(adaptChartColor(input, 'light')).toBe(out)
    expect(adaptChartColor(input, 'dark')).toBe(input)
  })
  it('adaptChartOption copies deeply and keeps non-plain values', () => {
    const fn = () => 1
    const date = new Date(0)
    const opt = { a: ['#94a3b8', { b: '#e2e8f0', n: 3, fn, date }] }
    const out = adaptChartOption(opt, 'light') as any
    expect(out).toEqual({ a: ['#64748b', { b: '#334155', n: 3, fn, date }] })
    expect(out.a[1].date).toBe(date)
    expect(opt.a[0]).toBe('#94a3b8')
    expect(adaptChartOption(opt, 'dark')).toBe(opt)
  })
})

describe('palette', () => {
  it('helpers', () => {
    expect(statusColor('active')).toBe('#34d399')
    expect(statusColor('weird')).toBe('#64748b')
    expect(statusColor('toString')).toBe('#64748b')
    expect(itemColor({ color: '#123456', kind: 'task' })).toBe('#123456')
    expect(itemColor({ kind: 'lesson' })).toBe('#fb923c')
    expect(itemColor({ kind: 'nope' })).toBe('#94a3b8')
    expect(avatarColor(9)).toBe(avatarColor(1))
    expect(avatarColor(-3)).toBe(avatarColor(3))
    expect(avatarColor('x')).toBe('#2dd4bf')
    expect(initials('', '')).toBe('?')
    expect(initials(' anna ', 'rossi')).toBe('AR')
    expect(railStyle('#fff')).toEqual({ '--rail': '#fff' })
    expect(occupancyColor(10, 10)).toBe('#fb7185')
    expect(occupancyColor(8, 10)).toBe('#fbbf24')
    expect(occupancyColor(7, 10)).toBe('#34d399')
    setTheme('dark')
    expect(chipStyle('#a78bfa')).toEqual({ background: '#a78bfa26', borderColor: '#a78bfa55', color: '#a78bfa' })
  })
})
