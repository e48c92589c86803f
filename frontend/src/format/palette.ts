// Colour tables of the studio views and the small helpers built on them.
import { adaptColor } from '../composables/theme'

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

/** A style object as style text ("border-color:#fff;--rail:#000"). */
export function styleText(style: Record<string, string>): string {
  return Object.entries(style)
    .map(([k, v]) => `${k.startsWith('--') ? k : k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())}:${v}`)
    .join(';')
}

export function chipStyle(color: string, bg = '26', border = '55'): Record<string, string> {
  return { background: color + bg, borderColor: color + border, color: String(adaptColor(color)) }
}

export function occupancyColor(booked: number, capacity: number): string {
  if (booked >= capacity) return '#fb7185'
  if (booked >= 0.8 * capacity) return '#fbbf24'
  return '#34d399'
}
