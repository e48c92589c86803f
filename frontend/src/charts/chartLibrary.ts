// The chart library (ECharts with the parts the charts use), read on first
// need: a chart asks for it when it mounts, and the warm-up of
// `app/warmUp.ts` reads it ahead once the start page is drawn and idle.
// One read for every chart; a failed read is tried again by the next one.
import type * as Core from 'echarts/core'

export type ChartLibrary = typeof Core

let library: ChartLibrary | null = null
let pending: Promise<ChartLibrary> | null = null

/** The library when it has been read, else null (a chart then waits for `loadChartLibrary`). */
export function chartLibraryIfLoaded(): ChartLibrary | null {
  return library
}

/** Reads the library once; later calls share the same read. */
export function loadChartLibrary(): Promise<ChartLibrary> {
  if (library) return Promise.resolve(library)
  pending ??= import('./echartsParts').then(
    (m) => (library = m.echarts),
    (e: unknown) => {
      pending = null
      throw e
    },
  )
  return pending
}
