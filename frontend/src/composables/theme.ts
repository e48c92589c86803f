// The visual theme: dark, light or following the operating system, its copy in
// local storage for the start script, and the adaptation of colours for light.
import { computed, ref } from 'vue'
import { getMeta, setMeta, type StoreHandle } from '../db'

export const themes = Object.freeze(['dark', 'light', 'system'] as const)
export type ThemeChoice = (typeof themes)[number]
export type EffectiveTheme = 'dark' | 'light'

export const THEME_STORAGE_KEY = 'vt-theme'

export function normalizeTheme(value: unknown): ThemeChoice {
  return typeof value === 'string' && (themes as readonly string[]).includes(value) ? (value as ThemeChoice) : 'dark'
}

function storedTheme(): unknown {
  try {
    return globalThis.localStorage?.getItem(THEME_STORAGE_KEY)
  } catch {
    return null
  }
}

const media: MediaQueryList | null = (() => {
  try {
    return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
      ? window.matchMedia('(prefers-color-scheme: light)')
      : null
  } catch {
    return null
  }
})()

export const themeChoice = ref<ThemeChoice>(normalizeTheme(storedTheme()))
export const prefersLight = ref(media ? media.matches : false)
export const effectiveTheme = computed<EffectiveTheme>(() =>
  themeChoice.value === 'system' ? (prefersLight.value ? 'light' : 'dark') : themeChoice.value,
)
export const mutedChartColor = computed(() => (effectiveTheme.value === 'light' ? '#64748b' : '#94a3b8'))

/** Puts exactly one of the classes `light` and `dark` on the root element. */
export function applyTheme(): void {
  if (typeof document === 'undefined') return
  const light = effectiveTheme.value === 'light'
  const root = document.documentElement
  root.classList.toggle('light', light)
  root.classList.toggle('dark', !light)
}

const onSchemeChange = (e: MediaQueryListEvent) => {
  prefersLight.value = e.matches
  applyTheme()
}
if (media) {
  if (typeof media.addEventListener === 'function') media.addEventListener('change', onSchemeChange)
  else if (typeof (media as MediaQueryList).addListener === 'function') media.addListener(onSchemeChange)
}
applyTheme()

export function setTheme(theme: unknown): void {
  const n = normalizeTheme(theme)
  themeChoice.value = n
  try {
    globalThis.localStorage?.setItem(THEME_STORAGE_KEY, n)
  } catch {
    /* storage unavailable: the next start paints dark */
  }
  applyTheme()
}

export async function loadTheme(db: StoreHandle): Promise<void> {
  setTheme(await getMeta(db, 'theme'))
}

export async function saveTheme(db: StoreHandle, theme: unknown): Promise<void> {
  const n = normalizeTheme(theme)
  await setMeta(db, 'theme', n)
  setTheme(n)
}

// ---- colour adaptation for the light theme ----

function luminance(r: number, g: number, b: number): number {
  const lin = (c: number) => {
    const v = c / 255
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4
  }
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
}

/** Contrast of a colour against white. */
export function contrastOnWhite(hex: string): number {
  const c = parseHex(hex)
  return c ? 1.05 / (luminance(c[0], c[1], c[2]) + 0.05) : NaN
}

function parseHex(value: string): [number, number, number] | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value)
  if (!m) return null
  let h = m[1]
  if (h.length === 3) h = h.split('').map((c) => c + c).join('')
  return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)]
}

const toHex = (n: number) => n.toString(16).padStart(2, '0')
const adapted = new Map<string, string>()

/** Darkens a '#rgb'/'#rrggbb' colour until it reads on white (contrast 4.8); light theme only. */
export function adaptColor<T>(value: T, theme: EffectiveTheme = effectiveTheme.value): T | string {
  if (theme !== 'light' || typeof value !== 'string') return value
  const rgb = parseHex(value)
  if (!rgb) return value
  const key = value.toLowerCase()
  const hit = adapted.get(key)
  if (hit) return hit
  let out: [number, number, number] = rgb
  for (let step = 0; ; step++) {
    const f = 1 - step * 0.02
    if (f <= 0) break
    out = [Math.round(rgb[0] * f), Math.round(rgb[1] * f), Math.round(rgb[2] * f)]
    if (1.05 / (luminance(out[0], out[1], out[2]) + 0.05) >= 4.8) break
  }
  const text = '#' + out.map(toHex).join('')
  adapted.set(key, text)
  return text
}

const CHART_SWAPS: Record<string, string> = {
  '#94a3b8': '#64748b',
  '#cbd5e1': '#475569',
  '#e2e8f0': '#334155',
  '#334155': '#cbd5e1',
  '#475569': '#94a3b8',
}
const WHITE_ALPHA = /^rgba\(\s*255\s*,\s*255\s*,\s*255\s*,\s*([0-9]*\.?[0-9]+)\s*\)$/

export function adaptChartColor<T>(value: T, theme: EffectiveTheme = effectiveTheme.value): T | string {
  if (theme !== 'light' || typeof value !== 'string') return value
  const v = value.trim().toLowerCase()
  if (CHART_SWAPS[v]) return CHART_SWAPS[v]
  const m = WHITE_ALPHA.exec(v)
  if (m) {
    const x = Math.min(1, 1.4 * Number(m[1]))
    return `rgba(15,23,42,${Math.round(x * 1000) / 1000})`
  }
  return value
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  if (v === null || typeof v !== 'object') return false
  const proto = Object.getPrototypeOf(v)
  return proto === Object.prototype || proto === null
}

/** A deep copy of a chart option with every text passed through `adaptChartColor`. */
export function adaptChartOption<T>(option: T, theme: EffectiveTheme = effectiveTheme.value): T {
  if (theme !== 'light') return option
  const walk = (v: unknown): unknown => {
    if (typeof v === 'string') return adaptChartColor(v, 'light')
    if (Array.isArray(v)) return v.map(walk)
    if (isPlainObject(v)) {
      const out: Record<string, unknown> = {}
      for (const k of Object.keys(v)) out[k] = walk(v[k])
      return out
    }
    return v
  }
  return walk(option) as T
}
