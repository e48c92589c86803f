// The sport class of an entry (outdoor or indoor run and walk, bike, indoor
// cycle, strength, other) with its chart colour, icon and badge colours.
import { isRecord } from './documents'
import type { EntryLike } from './trainingLoad'

export type SportKey = 'runLive' | 'walkLive' | 'runTread' | 'walkTread' | 'bike' | 'cyclette' | 'strength' | 'other'
export type SportIcon = 'run' | 'walk' | 'bike' | 'dumbbell'

interface SportDef {
  chart: string
  icon: SportIcon
  /** The colour of its family (text, dot, badge tint). */
  family: string
}

export const sportClasses: Readonly<Record<SportKey, SportDef>> = Object.freeze({
  runLive: { chart: '#34d399', icon: 'run', family: '#34d399' },
  walkLive: { chart: '#38bdf8', icon: 'walk', family: '#38bdf8' },
  runTread: { chart: '#f97316', icon: 'run', family: '#f97316' },
  walkTread: { chart: '#f472b6', icon: 'walk', family: '#f472b6' },
  bike: { chart: '#2dd4bf', icon: 'bike', family: '#2dd4bf' },
  cyclette: { chart: '#fbbf24', icon: 'bike', family: '#fbbf24' },
  strength: { chart: '#a78bfa', icon: 'dumbbell', family: '#a78bfa' },
  other: { chart: '#94a3b8', icon: 'run', family: '#94a3b8' },
})

export interface SportStyle {
  key: SportKey
  icon: SportIcon
  /** Text colour. */
  text: string
  /** Dot colour. */
  dot: string
  /** Badge: the family colour at 10 % behind and 30 % on the border (a white tint for `other`). */
  badge: { color: string; background: string; borderColor: string }
}

export function sportClass(entry: EntryLike | null | undefined): SportKey {
  if (!entry) return 'other'
  if (entry.kind === 'strength') return 'strength'
  const p = isRecord(entry.payload) ? entry.payload : {}
  const s = typeof p.sport === 'string' ? p.sport.toLowerCase() : ''
  const live = p.mode === 'live'
  if (s.includes('bike') || s.includes('cycl')) return live ? 'bike' : 'cyclette'
  if (entry.kind !== 'cardio' && s === '') return 'other'
  if (s.includes('walk')) return live ? 'walkLive' : 'walkTread'
  return live ? 'runLive' : 'runTread'
}

function tint(hex: string, alpha: number): string {
  const n = Number.parseInt(hex.slice(1), 16)
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`
}

export function sportStyle(entry: EntryLike | null | undefined): SportStyle {
  const key = sportClass(entry)
  const d = sportClasses[key]
  const base = key === 'other' ? '#ffffff' : d.family
  return {
    key,
    icon: d.icon,
    text: d.family,
    dot: d.family,
    badge: { color: d.family, background: tint(base, 0.1), borderColor: tint(base, 0.3) },
  }
}

export function sportColor(entry: EntryLike | null | undefined): string {
  return sportClasses[sportClass(entry)].chart
}
