// Best efforts over fixed distances (the fastest stretch of a session that
// covers each), the fastest pace held over a fixed time, and the longest
// sessions. Two indices walk each sample list once; nothing is interpolated.
import { dayKey, isRecord, isRun, list, num, round } from './documents'
import type { EntryLike } from './trainingLoad'

export const BEST_EFFORT_DISTANCES = Object.freeze([1000, 1609, 5000, 10000] as const)

export interface BestEffort {
  distanceM: number
  timeSec: number
  paceSecPerKm: number
  day: string | null
}

export type BestEfforts = Record<number, BestEffort | null>

interface Track {
  n: number
  t: Float64Array
  dM: Float64Array
}

// Scratch arrays of the best-effort scan, grown as needed and reused between sessions.
let scratchT = new Float64Array(1024)
let scratchD = new Float64Array(1024)

const finite = (v: unknown): v is number => typeof v === 'number' && v - v === 0

/** The times and distances of the samples that have both as numbers, in stored order (scratch arrays). */
function scratchTrackOf(samples: unknown): Track {
  const ss = list(samples)
  if (scratchT.length < ss.length) {
    scratchT = new Float64Array(ss.length * 2)
    scratchD = new Float64Array(ss.length * 2)
  }
  let n = 0
  for (const s of ss) {
    if (s == null) continue
    const t = (s as Record<string, unknown>).t
    const d = (s as Record<string, unknown>).dM
    if (!finite(t) || !finite(d)) continue
    scratchT[n] = t
    scratchD[n] = d
    n++
  }
  return { n, t: scratchT, dM: scratchD }
}

/** The samples whose `t` and `dM` are numbers, with their heart rates. */
function trackOf(samples: unknown): { t: number[]; dM: number[]; hr: (number | null)[] } {
  const t: number[] = []
  const dM: number[] = []
  const hr: (number | null)[] = []
  for (const s of list(samples)) {
    if (!isRecord(s)) continue
    const ts = num(s.t)
    const d = num(s.dM)
    if (ts == null || d == null) continue
    t.push(ts)
    dM.push(d)
    hr.push(num(s.hr))
  }
  return { t, dM, hr }
}

function fastestOnTrack({ n, t, dM }: Track, distance: number): number | null {
  let best: number | null = null
  let j = 0
  for (let i = 0; i < n; i++) {
    if (j < i) j = i
    while (j < n && dM[j] - dM[i] < distance) j++
    if (j >= n) break
    const c = t[j] - t[i]
    if (best == null || c < best) best = c
  }
  return best
}

/** Shortest time of a stretch of samples covering at least `distance` metres; null when none does. */
export function fastestOver(samples: unknown, distance: number): number | null {
  return fastestOnTrack(scratchTrackOf(samples), distance)
}

/** Per distance, the fastest stretch over the runs (rides and walks set no running record); the session met first keeps a tie. */
export function bestEfforts(entries: readonly EntryLike[], distances: readonly number[] = BEST_EFFORT_DISTANCES): BestEfforts {
  const out: BestEfforts = {}
  for (const d of distances) out[d] = null
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || e.kind !== 'cardio' || !isRecord(e.payload) || !isRun(e.payload)) continue
    const track = scratchTrackOf(e.payload.samples)
    if (track.n < 2) continue
    for (const d of distances) {
      const time = fastestOnTrack(track, d)
      if (time == null) continue
      const cur = out[d]
      if (cur == null || time < cur.timeSec) {
        out[d] = { distanceM: d, timeSec: time, paceSecPerKm: round((time / d) * 1000), day: dayKey(e) }
      }
    }
  }
  return out
}

export interface PaceStretch {
  pace: number
  hr: number | null
}

/** The fastest pace (s/km) over a stretch of at least `windowSec` seconds, with its mean heart rate. */
export function bestPaceOver(samples: unknown, windowSec: number): PaceStretch | null {
  const { t, dM, hr } = trackOf(samples)
  const n = t.length
  if (n < 2) return null
  let best: PaceStretch | null = null
  let j = 0
  for (let i = 0; i < n; i++) {
    if (j < i) j = i
    while (j < n && t[j] - t[i] < windowSec) j++
    if (j >= n) break
    const distance = dM[j] - dM[i]
    if (distance <= 0) continue
    const pace = ((t[j] - t[i]) / distance) * 1000
    if (best == null || pace < best.pace) {
      let sum = 0
      let count = 0
      for (let k = i; k <= j; k++) {
        const h = hr[k]
        if (h != null) {
          sum += h
          count++
        }
      }
      best = { pace, hr: count > 0 ? sum / count : null }
    }
  }
  return best
}

export interface LongestSession {
  longestM: number
  longestSec: number
}

/** The largest distance and the largest duration among the cardio sessions, each on its own. */
export function longestSessions(entries: readonly EntryLike[]): LongestSession {
  let longestM = 0
  let longestSec = 0
  for (const e of list(entries) as EntryLike[]) {
    if (!isRecord(e) || e.kind !== 'cardio' || !isRecord(e.payload)) continue
    const d = num(e.payload.distanceM)
    const s = num(e.payload.elapsedSec)
    if (d != null && d > longestM) longestM = d
    if (s != null && s > longestSec) longestSec = s
  }
  return { longestM, longestSec }
}
