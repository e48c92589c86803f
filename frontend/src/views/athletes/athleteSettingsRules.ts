// The rules of the athlete settings page: the strength exercise names, the
// paging of the muscle-group table and the anchor that a typed text stores.
import type { TrainingEntry } from '../../db/entries'
import type { AnchorKey } from '../../analytics/anchors'

export const EXERCISES_PER_PAGE = 15

/** The distinct exercise names of the strength sessions, in locale-aware order. */
export function strengthExerciseNames(entries: readonly TrainingEntry[]): string[] {
  const names = new Set<string>()
  for (const e of entries) {
    if (e.kind !== 'strength') continue
    const list = (e.payload as { exercises?: unknown }).exercises
    if (!Array.isArray(list)) continue
    for (const x of list) {
      const n = x !== null && typeof x === 'object' ? (x as { name?: unknown }).name : undefined
      if (typeof n === 'string' && n !== '') names.add(n)
    }
  }
  return [...names].sort((a, b) => a.localeCompare(b))
}

export function pageCount(total: number, size = EXERCISES_PER_PAGE): number {
  return Math.max(1, Math.ceil(total / size))
}

/** The page (0-based) kept in range when the number of pages shrinks. */
export function clampPage(page: number, total: number, size = EXERCISES_PER_PAGE): number {
  return Math.min(Math.max(0, page), pageCount(total, size) - 1)
}

export function pageItems<T>(list: readonly T[], page: number, size = EXERCISES_PER_PAGE): T[] {
  const p = clampPage(page, list.length, size)
  return list.slice(p * size, (p + 1) * size)
}

export type AnchorChange = { kind: 'auto' } | { kind: 'manual'; value: number } | { kind: 'unchanged' }

/**
 * What a typed anchor stores: an empty field makes the anchor automatic, a
 * finite number makes it manual, and any other text leaves it as it is.
 */
export function anchorChange(text: unknown): AnchorChange {
  const s = String(text ?? '').trim()
  if (s === '') return { kind: 'auto' }
  const n = Number(s)
  return Number.isFinite(n) ? { kind: 'manual', value: n } : { kind: 'unchanged' }
}

/**
 * The plausible range of each anchor: heart rates from 30 to 240 bpm, the threshold pace from
 * 2:00 to 15:00 per km (120 to 900 s/km). A value outside it is refused and the stored one kept.
 */
export const ANCHOR_BOUNDS: Readonly<Record<AnchorKey, { min: number; max: number; unit: 'bpm' | 'pace' }>> = Object.freeze({
  hrMax: { min: 30, max: 240, unit: 'bpm' },
  hrRest: { min: 30, max: 240, unit: 'bpm' },
  lthr: { min: 30, max: 240, unit: 'bpm' },
  thresholdPaceSec: { min: 120, max: 900, unit: 'pace' },
})

/** Whether a typed anchor value lies in the anchor's plausible range (bounds included). */
export function anchorInRange(key: AnchorKey, value: number): boolean {
  const b = ANCHOR_BOUNDS[key]
  return value >= b.min && value <= b.max
}
