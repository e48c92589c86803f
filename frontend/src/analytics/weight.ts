// The body-weight series of the `weightLog` section, by day.
import { weightEntries, type WeightPoint } from './documents'

export type { WeightPoint }

/** Entries with a day and a weight (number or numeric text), sorted by day, equal days in log order. */
export function weightSeries(weightLog: unknown): WeightPoint[] {
  return weightEntries(weightLog)
    .map((p, i) => [p, i] as const)
    .sort((a, b) => (a[0].day < b[0].day ? -1 : a[0].day > b[0].day ? 1 : a[1] - b[1]))
    .map(([p]) => p)
}
