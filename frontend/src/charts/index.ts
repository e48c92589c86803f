// The charts of the page, in one place. Two libraries, each where it is the
// better tool: uPlot for streams of samples (the live session's series,
// redrawn many times a second with little work, and the recorded session's
// series in `SeriesChart.vue`), all through the one lifecycle of `uplot.ts`;
// ECharts for every other chart (`EChart.vue`). Each chart's option is built by a pure function of
// its figures (`athleteOverview.ts`, `strength.ts`, `measurements.ts`),
// tested without a DOM; `chartCost.ts` thins what a chart would draw twice.
// Views pass figures to the components that call these builders inside
// (`AthleteOverviewChart.vue` with its `kind`, `MeasurementChart.vue`).
export * from './athleteOverview'
export * from './measurements'
export * from './strength'
