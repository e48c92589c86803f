// The athlete overview's figures, worked out once for the entries they come
// from: a later visit that finds the same entries (the store keeps an
// athlete's read entries, the same array, for as long as no write changes
// them), the same settings and exercise groups on the same day shows the
// figures already worked out. The entries are read-only to the pages.
import type { TrainingEntry } from '../db'
import { trainingLoadSettings } from './profile'
import { computeAcwr } from './pmc'
import { vo2maxTrend } from './vo2max'
import { muscleTonnageSeries } from './strengthProgress'
import { overviewData, weeklyLoads, type OverviewData } from './athletePages'

export interface OverviewFigures {
  data: OverviewData
  acwr: number | null
  weekly: ReturnType<typeof weeklyLoads>
  vo2: ReturnType<typeof vo2maxTrend>
  tonnage: ReturnType<typeof muscleTonnageSeries>
}

type Overrides = Parameters<typeof muscleTonnageSeries>[2]

/** Per entries array, the figures last worked out from it and what else they were worked out with. */
const worked = new WeakMap<readonly TrainingEntry[], { inputs: string; figures: OverviewFigures }>()

/** The overview's figures of `entries` under the athlete's settings and exercise groups on `today`. */
export function overviewFigures(entries: readonly TrainingEntry[], settings: unknown, overrides: Overrides, today: string): OverviewFigures {
  const inputs = JSON.stringify([settings ?? null, overrides ?? null, today])
  const kept = worked.get(entries)
  if (kept && kept.inputs === inputs) return kept.figures
  const data = overviewData(entries, trainingLoadSettings(settings), today)
  const figures: OverviewFigures = {
    data,
    acwr: computeAcwr(data.cardioDaily),
    weekly: weeklyLoads(data.cardioDaily),
    vo2: vo2maxTrend(entries.filter((e) => e.kind === 'cardio')),
    tonnage: muscleTonnageSeries(entries, {}, overrides),
  }
  worked.set(entries, { inputs, figures })
  return figures
}
