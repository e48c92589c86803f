// Shared makers of the twin's tests: a state by hand, steady daily loads and entries.
import type { TrainingEntry } from '../../../../src/db/entries'
import { addDays, dayNumber } from '../../../../src/analytics/documents'
import { buildPmc, computeAcwr, type DailyLoad } from '../../../../src/analytics/pmc'
import type { TrainingCadence, TwinState } from '../../../../src/analytics/twin'

export const TODAY = '2026-03-10' // a Tuesday
export const weekday = (day: string) => (((dayNumber(day)! + 4) % 7) + 7) % 7

/** A state made by hand: the given cadence and daily loads, confidence "high" unless told. */
export function stateOf(p: {
  today?: string
  cadence?: Partial<TrainingCadence>
  daily?: DailyLoad[]
  level?: 'high' | 'medium' | 'low'
  gapDays?: number
  age?: number | null
  oneRm?: TwinState['oneRm']
  vo2max?: number | null
}): TwinState {
  const today = p.today ?? TODAY
  const daily = p.daily ?? []
  const pmc = buildPmc(daily, today)
  const last = pmc[pmc.length - 1]
  return {
    todayIso: today,
    daily,
    pmc,
    current: last ? { ctl: last.ctl, atl: last.atl, tsb: last.tsb, acwr: computeAcwr(daily, today) } : { ctl: 0, atl: 0, tsb: 0, acwr: null },
    cadence: {
      strengthPerWeek: 0,
      cardioPerWeek: 0,
      strengthLoadAvg: 60,
      cardioLoadAvg: 50,
      weekdayMix: [0, 0, 0, 0, 0, 0, 0],
      tonnageByGroupPerWeek: {},
      magnitudesFrom: 'window',
      ...p.cadence,
    },
    oneRm: p.oneRm ?? {},
    aerobic: { vo2max: p.vo2max ?? null },
    confidence: { level: p.level ?? 'high', days: 90, sessions: 40, density: 3, gapDays: p.gapDays ?? 1, loggedLoadPct: 1, reasons: [] },
    profile: p.age === undefined ? { age: 35 } : p.age === null ? null : { age: p.age },
    trainingProfile: null,
  }
}

/** Constant daily load over the n days up to today. */
export const steadyDaily = (n: number, load: number, today = TODAY): DailyLoad[] =>
  Array.from({ length: n }, (_, k) => ({ day: addDays(today, k - n + 1), load }))

const stored = { endedAt: null, updatedAt: null, deletedAt: null, hash: '' }
export const cardio = (id: string, day: string, minutes = 60, extra: Record<string, unknown> = {}): TrainingEntry => ({
  ...stored,
  id,
  storageKey: id,
  kind: 'cardio',
  startedAt: `${day}T07:00:00.000Z`,
  payload: { elapsedSec: minutes * 60, ...extra },
})
export const strength = (id: string, day: string, exercises: Record<string, unknown>[]): TrainingEntry => ({
  ...stored,
  id,
  storageKey: id,
  kind: 'strength',
  startedAt: `${day}T18:00:00.000Z`,
  payload: { exercises },
})
export const bench = (load: string, reps = '8') => ({ name: 'Panca piana', sets: 3, reps, load, workTime: 40, restSec: 90 })

export const r9 = (x: number) => Math.round(x * 1e9) / 1e9
