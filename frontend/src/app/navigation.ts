// The side navigation's entries and its shared open/closed state.
import { reactive } from 'vue'

export interface NavEntry {
  to: string
  labelKey: string
  icon: string
  exact?: boolean
  testId?: string
}

export const generalEntries: readonly NavEntry[] = Object.freeze([
  { to: '/', labelKey: 'nav.athletes', icon: 'people', exact: true },
  { to: '/think', labelKey: 'nav.thinkCenter', icon: 'brain' },
  { to: '/import', labelKey: 'nav.import', icon: 'upload' },
])

export const gymEntries: readonly NavEntry[] = Object.freeze([
  { to: '/crm', labelKey: 'nav.crmHome', icon: 'pulse', exact: true },
  { to: '/crm/agenda', labelKey: 'nav.agenda', icon: 'grid' },
  { to: '/crm/ingressi', labelKey: 'nav.visits', icon: 'login' },
  { to: '/crm/corsi', labelKey: 'nav.courses', icon: 'dumbbell' },
  { to: '/crm/iscritti', labelKey: 'nav.members', icon: 'people' },
  { to: '/crm/piani', labelKey: 'nav.plans', icon: 'card' },
  { to: '/crm/report', labelKey: 'nav.report', icon: 'chart' },
  { to: '/crm/sale', labelKey: 'nav.rooms', icon: 'box' },
])

export function athleteEntries(vaultId: string): NavEntry[] {
  const base = `/a/${encodeURIComponent(vaultId)}`
  return [
    { to: base, labelKey: 'nav.overview', icon: 'grid', exact: true },
    { to: `${base}/cardio`, labelKey: 'nav.cardio', icon: 'run' },
    { to: `${base}/strength`, labelKey: 'nav.strength', icon: 'dumbbell' },
    { to: `${base}/live`, labelKey: 'nav.live', icon: 'broadcast' },
    { to: `${base}/load`, labelKey: 'nav.loadForm', icon: 'pulse' },
    { to: `${base}/twin`, labelKey: 'nav.digitalTwin', icon: 'twin' },
    { to: `${base}/measurements`, labelKey: 'nav.measurements', icon: 'ruler' },
    { to: `${base}/video`, labelKey: 'nav.video', icon: 'video' },
    { to: `${base}/settings`, labelKey: 'nav.athleteSettings', icon: 'cog' },
  ]
}

export const infoEntries: readonly NavEntry[] = Object.freeze([
  { to: '/disclaimer', labelKey: 'nav.disclaimer', icon: 'info' },
  { to: '/privacy', labelKey: 'nav.privacy', icon: 'shield' },
  { to: '/math', labelKey: 'nav.math', icon: 'sigma' },
])

export const footEntries: readonly NavEntry[] = Object.freeze([
  { to: '/manuale', labelKey: 'nav.manual', icon: 'book', testId: 'nav-manual' },
  { to: '/settings', labelKey: 'nav.settings', icon: 'cog', testId: 'nav-settings' },
])

/** Whether an entry is the active one for a path. */
export function isEntryActive(entry: Pick<NavEntry, 'to' | 'exact'>, path: string): boolean {
  return entry.exact ? path === entry.to : path.startsWith(entry.to)
}

/** Up to two initials of a display name ("?" when empty). */
export function nameInitials(name: unknown): string {
  const words = String(name ?? '').trim() === '' ? ['?'] : String(name).trim().split(/\s+/)
  return words.map((w) => Array.from(w)[0] ?? '').slice(0, 2).join('').toUpperCase()
}

/** Shared by every SideNav instance for the life of the page; never stored. */
export const navState = reactive({
  athletesOpen: false,
  gymOpen: true,
  infoOpen: false,
  openAthletes: {} as Record<string, boolean>,
})

/** The address of the community forum, a setting of the build (empty: no link). */
export { COMMUNITY_URL } from '../platform/buildSettings'
