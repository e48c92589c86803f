// Colour tables of the studio views and the small helpers built on them.
import { adaptColor, effectiveTheme, type EffectiveTheme } from '../composables/theme'

export const statusColors = Object.freeze({
  active: '#34d399', suspended: '#fbbf24', expired: '#fb7185', exhausted: '#fb7185', future: '#38bdf8', cancelled: '#64748b',
} as Record<string, string>)

export const kindColors = Object.freeze({
  generic: '#94a3b8', appointment: '#38bdf8', gym_event: '#a78bfa', task: '#34d399',
  subscription_expiry: '#fbbf24', certificate_expiry: '#f472b6', lesson: '#fb923c',
} as Record<string, string>)

export const kindIcons = Object.freeze({
  generic: 'star', appointment: 'people', gym_event: 'home', task: 'bell',
  subscription_expiry: 'card', certificate_expiry: 'shield', lesson: 'dumbbell',
} as Record<string, string>)

export interface SectionStyle {
  color: string
  icon: string
}

export const sectionStyles = Object.freeze({
  home: { color: '#2dd4bf', icon: 'home' },
  agenda: { color: '#38bdf8', icon: 'calendar' },
  visits: { color: '#34d399', icon: 'login' },
  members: { color: '#a78bfa', icon: 'people' },
  plans: { color: '#fbbf24', icon: 'tag' },
  courses: { color: '#fb923c', icon: 'dumbbell' },
  rooms: { color: '#94a3b8', icon: 'box' },
  report: { color: '#22d3ee', icon: 'chart' },
} as Record<string, SectionStyle>)

export const avatarColors = Object.freeze(['#2dd4bf', '#38bdf8', '#a78bfa', '#f472b6', '#fbbf24', '#34d399', '#fb7185', '#22d3ee'])
export const neutralColor = '#64748b'
export const conflictColor = '#f472b6'

export function statusColor(status: unknown): string {
  return (typeof status === 'string' && Object.hasOwn(statusColors, status) && statusColors[status]) || neutralColor
}

export function itemColor(item: { color?: unknown; kind?: unknown } | null | undefined): string {
  if (item && typeof item.color === 'string' && item.color) return item.color
  const kind = item && typeof item.kind === 'string' ? item.kind : ''
  return (Object.hasOwn(kindColors, kind) && kindColors[kind]) || kindColors.generic
}

export function railStyle(color: string): Record<string, string> {
  return { '--rail': color }
}

export function avatarColor(id: unknown): string {
  const n = typeof id === 'number' ? id : typeof id === 'string' && id.trim() !== '' ? Number(id) : NaN
  const idx = Number.isFinite(n) ? Math.abs(Math.trunc(n)) % avatarColors.length : 0
  return avatarColors[idx]
}

export function initials(first: unknown, last: unknown): string {
  const f = Array.from(String(first ?? '').trim())[0] ?? ''
  const l = Array.from(String(last ?? '').trim())[0] ?? ''
  const s = (f + l).toUpperCase()
  return s || '?'
}

/** The page colours that coloured text stands on, per theme: page, surface and card (the --c-bg, --c-surface, --c-card tokens). */
export const textBackgrounds = Object.freeze({
  dark: ['#090d12', '#0f1620', '#151e2a'],
  light: ['#f6f8fa', '#ffffff', '#ffffff'],
} as Record<EffectiveTheme, readonly string[]>)

const channel = (hex: string, i: number) => parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16)
const expand = (hex: string) => (/^#[0-9a-f]{3}$/i.test(hex) ? '#' + hex.slice(1).split('').map((c) => c + c).join('') : hex)

/** Relative luminance of a '#rrggbb' colour. */
export function luminanceOf(hex: string): number {
  const h = expand(hex)
  const lin = (c: number) => {
    const v = c / 255
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4
  }
  return 0.2126 * lin(channel(h, 0)) + 0.7152 * lin(channel(h, 1)) + 0.0722 * lin(channel(h, 2))
}

/** The contrast ratio of two '#rrggbb' colours (1 to 21). */
export function contrastRatio(a: string, b: string): number {
  const [x, y] = [luminanceOf(a), luminanceOf(b)].sort((p, q) => q - p)
  return (x + 0.05) / (y + 0.05)
}

const lighter = new Map<string, string>()

/**
 * A colour of the tables used as text: in the light theme darkened until it
 * reads on white (`adaptColor`); in the dark theme lightened toward white
 * when it would not reach 4.5:1 on the dark page colours.
 */
export function textColor(color: string, theme: EffectiveTheme = effectiveTheme.value): string {
  if (theme === 'light') return String(adaptColor(color, 'light'))
  if (!/^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(color)) return color
  const key = color.toLowerCase()
  const hit = lighter.get(key)
  if (hit) return hit
  const h = expand(key)
  const rgb = [0, 1, 2].map((i) => channel(h, i))
  let out = h
  for (let step = 0; step <= 50; step++) {
    const f = step / 50
    out = '#' + rgb.map((c) => Math.round(c + (255 - c) * f).toString(16).padStart(2, '0')).join('')
    if (textBackgrounds.dark.every((bg) => contrastRatio(out, bg) >= 4.5)) break
  }
  lighter.set(key, out)
  return out
}

/** A style object as style text ("border-color:#fff;--rail:#000"). */
export function styleText(style: Record<string, string>): string {
  return Object.entries(style)
    .map(([k, v]) => `${k.startsWith('--') ? k : k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())}:${v}`)
    .join(';')
}

export function chipStyle(color: string, bg = '26', border = '55'): Record<string, string> {
  return { background: color + bg, borderColor: color + border, color: textColor(color) }
}

export function occupancyColor(booked: number, capacity: number): string {
  if (booked >= capacity) return '#fb7185'
  if (booked >= 0.8 * capacity) return '#fbbf24'
  return '#34d399'
}
