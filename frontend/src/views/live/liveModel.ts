// The live viewer's pure pieces: the bounded lists of a session (series,
// track, elevation profile), the climb with its hysteresis, and the panels'
// rules for times, paces, steps and the session badge.
import type { LatLng, LiveStats } from '../../services/roomObserver'

/** The most points each series, the track and the elevation profile keep. */
export const SERIES_CAP = 4000

/** Appends `value` and drops the oldest entries beyond `cap`. */
export function pushBounded<T>(list: T[], value: T, cap = SERIES_CAP): void {
  list.push(value)
  dropOldest(list, cap)
}

// One over the cap (the steady case) drops with `shift`, which the engine
// does without moving the rest of the list.
function dropOldest<T>(list: T[], cap: number): void {
  const over = list.length - cap
  if (over === 1) list.shift()
  else if (over > 1) list.splice(0, over)
}

/** Appends `values` and keeps the last `cap` entries. */
export function appendBounded<T>(list: T[], values: ReadonlyArray<T>, cap = SERIES_CAP): void {
  if (values.length >= cap) {
    list.length = 0
    for (let i = values.length - cap; i < values.length; i++) list.push(values[i])
    return
  }
  for (const v of values) {
    list.push(v)
    dropOldest(list, cap)
  }
}

export interface LiveSeries {
  t: number[]
  hr: Array<number | null>
  speedKmh: Array<number | null>
  cadence: Array<number | null>
  incline: Array<number | null>
}

export const emptySeries = (): LiveSeries => ({ t: [], hr: [], speedKmh: [], cadence: [], incline: [] })

/** One point per stats message: t is the elapsed time, or the number of points so far. */
export function addSeriesPoint(series: LiveSeries, stats: LiveStats, cap = SERIES_CAP): void {
  pushBounded(series.t, stats.elapsedSec ?? series.t.length, cap)
  pushBounded(series.hr, stats.hr ?? null, cap)
  pushBounded(series.speedKmh, stats.speedKmh ?? null, cap)
  pushBounded(series.cadence, stats.cadence ?? null, cap)
  pushBounded(series.incline, stats.incline ?? null, cap)
}

export interface ElevProfile {
  dist: number[]
  alt: number[]
}

/**
 * Metres climbed, with hysteresis: the reference altitude moves up once the
 * rise from it reaches `threshold` (adding that rise) and follows the altitude
 * down on descents, so a steady climb of small steps adds up.
 */
export class ClimbCounter {
  gainM = 0
  private ref: number | null = null
  constructor(private readonly threshold = 1.5) {}
  add(altM: number): number {
    if (this.ref === null) this.ref = altM
    else if (altM - this.ref >= this.threshold) {
      this.gainM += altM - this.ref
      this.ref = altM
    } else if (altM < this.ref) this.ref = altM
    return this.gainM
  }
  reset(): void {
    this.gainM = 0
    this.ref = null
  }
}

const pad2 = (n: number) => String(n).padStart(2, '0')

/** minutes:seconds, or hours:minutes:seconds from one hour on; "–" when missing. */
export function formatElapsed(sec: number | null | undefined): string {
  if (typeof sec !== 'number' || !Number.isFinite(sec)) return '–'
  const s = Math.max(0, Math.floor(sec))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  return h > 0 ? `${pad2(h)}:${pad2(m)}:${pad2(s % 60)}` : `${pad2(m)}:${pad2(s % 60)}`
}

/** minutes:seconds with the minutes never folded into hours; "–" when missing. */
export function formatMinSec(sec: number | null | undefined): string {
  if (typeof sec !== 'number' || !Number.isFinite(sec)) return '–'
  const s = Math.max(0, Math.floor(sec))
  return `${pad2(Math.floor(s / 60))}:${pad2(s % 60)}`
}

/** The pace of a speed as minutes:two-digit seconds per km; "–" unless the speed is above 0. */
export function formatPace(speedKmh: number | null | undefined): string {
  if (typeof speedKmh !== 'number' || !(speedKmh > 0) || !Number.isFinite(speedKmh)) return '–'
  const total = Math.round(3600 / speedKmh)
  return `${Math.floor(total / 60)}:${pad2(total % 60)}`
}

/** A number with `digits` decimals, or "–". */
export function formatFixed(v: number | null | undefined, digits = 0): string {
  return typeof v === 'number' && Number.isFinite(v) ? v.toFixed(digits) : '–'
}

/** A value as it stands, or "–". */
export const orDash = (v: number | string | null | undefined): string =>
  v === null || v === undefined || v === '' || (typeof v === 'number' && !Number.isFinite(v)) ? '–' : String(v)

/** A step type reads as rest when it contains "rest", in any case. */
export const isRestStep = (type: string | null | undefined): boolean => typeof type === 'string' && /rest/i.test(type)

export type StepState = 'done' | 'current' | 'todo'

/** One state per step of the timeline: before the current step done, the current one, the later ones to do. */
export function timelineSteps(stepIndex: number | null | undefined, totalSteps: number | null | undefined): StepState[] {
  const total = typeof totalSteps === 'number' && totalSteps > 0 ? Math.min(Math.floor(totalSteps), 500) : 0
  const cur = typeof stepIndex === 'number' ? Math.floor(stepIndex) : -1
  const out: StepState[] = []
  for (let i = 0; i < total; i++) out.push(i < cur ? 'done' : i === cur ? 'current' : 'todo')
  return out
}

export type KindBadge = 'strength' | 'treadmill' | 'outdoor' | null

export function kindBadge(kind: string | null, cardioMode: string | null): KindBadge {
  if (kind === 'strength') return 'strength'
  if (kind === 'cardio') return cardioMode === 'treadmill' ? 'treadmill' : 'outdoor'
  return null
}

export type PhaseTone = 'good' | 'warn' | 'bad' | 'idle'

export function phaseTone(phase: string): PhaseTone {
  return phase === 'live' ? 'good' : phase === 'waiting' ? 'warn' : phase === 'error' ? 'bad' : 'idle'
}

/** The effort's label: its type in upper case, "RPE" when the type is missing; null without a value. */
export function effortLabel(stats: Pick<LiveStats, 'effortType' | 'effortValue'>): { label: string; value: number } | null {
  if (typeof stats.effortValue !== 'number') return null
  return { label: (stats.effortType ?? 'rpe').toUpperCase(), value: stats.effortValue }
}

/** Whether any value of a series is a number. */
export const hasAnyValue = (values: ReadonlyArray<number | null | undefined>): boolean =>
  values.some((v) => typeof v === 'number')

export type { LatLng }
