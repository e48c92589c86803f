// The athlete's physiological anchors: automatic estimates from the cardio
// sessions (maximum heart rate, threshold heart rate and pace over the
// fastest 20 minutes of a run) and their resolution against the coach's
// manual values.
import { isRecord, isRun, list, num, round } from './documents'
import { bestPaceOver, type PaceStretch } from './meanMax'
import type { EntryLike } from './trainingLoad'

export const ANCHOR_KEYS = Object.freeze(['hrMax', 'hrRest', 'lthr', 'thresholdPaceSec'] as const)
export type AnchorKey = (typeof ANCHOR_KEYS)[number]

export const THRESHOLD_WINDOW_SEC = 1200

export type AutoAnchors = Record<AnchorKey, number | null>
export interface ResolvedAnchor {
  value: number | null
  source: 'manual' | 'auto'
}
export type ResolvedAnchors = Record<AnchorKey, ResolvedAnchor>

/** Estimates from the athlete's cardio entries; `hrRest` is never estimated. */
export function estimateAnchors(cardioEntries: readonly EntryLike[]): AutoAnchors {
  let hrMax: number | null = null
  let best: PaceStretch | null = null
  const higher = (v: unknown) => {
    const n = num(v)
    if (n != null && (hrMax == null || n > hrMax)) hrMax = n
  }
  for (const e of list(cardioEntries) as EntryLike[]) {
    if (!isRecord(e) || !isRecord(e.payload)) continue
    const p = e.payload
    higher(p.maxHr)
    for (const s of list(p.samples)) if (isRecord(s)) higher(s.hr)
    if (!isRun(p)) continue
    const stretch = bestPaceOver(p.samples, THRESHOLD_WINDOW_SEC)
    if (stretch && (best == null || stretch.pace < best.pace)) best = stretch
  }
  const b = best as PaceStretch | null
  return {
    hrMax,
    hrRest: null,
    lthr: b?.hr != null ? round(b.hr) : null,
    thresholdPaceSec: b ? round(b.pace) : null,
  }
}

/** Each key: the manual value when one is stored with source "manual", else the estimate. */
export function resolveAnchors(automatic: Partial<AutoAnchors> | null | undefined, manual: unknown): ResolvedAnchors {
  const m = isRecord(manual) ? manual : {}
  const out = {} as ResolvedAnchors
  for (const k of ANCHOR_KEYS) {
    const a = m[k]
    if (isRecord(a) && a.source === 'manual' && a.value != null && num(a.value) != null) {
      out[k] = { value: a.value as number, source: 'manual' }
    } else {
      out[k] = { value: num(automatic?.[k]) ?? null, source: 'auto' }
    }
  }
  return out
}

/** The four plain values of resolved anchors (null where a key is missing). */
export function anchorValues(resolved: unknown): AutoAnchors {
  const r = isRecord(resolved) ? resolved : {}
  const out = {} as AutoAnchors
  for (const k of ANCHOR_KEYS) {
    const a = r[k]
    out[k] = isRecord(a) ? num(a.value) : null
  }
  return out
}
