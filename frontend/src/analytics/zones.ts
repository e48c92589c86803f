// Heart-rate zones of the session page (50 to 100 % of the maximum heart
// rate in five bands) and the time a session's samples spend in each.
import { isRecord, list, median, num, round } from './documents'

export const ZONE_FRACTIONS = Object.freeze([0.5, 0.6, 0.7, 0.8, 0.9, 1.0] as const)

export interface HrZone {
  zone: number
  loBpm: number
  hiBpm: number
}

export interface TimeInZone {
  zone: number
  sec: number
  pct: number
}

/** Five zones from the `hrMax` anchor (resolved {value, source}, or a plain number); null without one. */
export function hrZoneBounds(anchors: unknown): HrZone[] | null {
  const raw = isRecord(anchors) ? anchors.hrMax : undefined
  const max = num(isRecord(raw) ? raw.value : raw)
  if (max == null) return null
  const out: HrZone[] = []
  for (let z = 1; z <= 5; z++) {
    out.push({ zone: z, loBpm: round(ZONE_FRACTIONS[z - 1] * max), hiBpm: round(ZONE_FRACTIONS[z] * max) })
  }
  return out
}

/** Seconds and share of the session in each zone; each sample lasts until the next one. */
export function timeInZones(samples: unknown, zones: readonly HrZone[] | null | undefined): TimeInZone[] {
  if (!zones || zones.length === 0) return []
  const ss = list(samples).map((s) => (isRecord(s) ? { t: num(s.t), hr: num(s.hr) } : { t: null, hr: null }))
  const steps: number[] = []
  for (let i = 1; i < ss.length; i++) {
    const a = ss[i - 1].t
    const b = ss[i].t
    if (a != null && b != null && b - a > 0) steps.push(b - a)
  }
  const typical = median(steps) ?? 1
  const secs = zones.map(() => 0)
  for (let i = 0; i < ss.length; i++) {
    const hr = ss[i].hr
    if (hr == null) continue
    const a = ss[i].t
    const b = i + 1 < ss.length ? ss[i + 1].t : null
    const d = a != null && b != null && b - a > 0 ? b - a : typical
    let k = zones.findIndex((z) => z.loBpm <= hr && hr < z.hiBpm)
    if (k < 0) k = hr >= zones[zones.length - 1].hiBpm ? zones.length - 1 : 0
    secs[k] += d
  }
  const total = secs.reduce((a, b) => a + b, 0)
  return zones.map((z, k) => ({ zone: z.zone, sec: secs[k], pct: total > 0 ? (secs[k] / total) * 100 : 0 }))
}
