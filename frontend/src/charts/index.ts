// The charts of the page, in one place. Two libraries, each where it is the
// better tool: uPlot for streams of samples (the live session's series in
// `LiveSeriesChart.vue`, redrawn many times a second with little work, the
// recorded session's series in `SeriesChart.vue` and the sparklines in
// `Sparkline.vue`), all through the one lifecycle of `uplot.ts` with their
// set-ups from `series.ts`; ECharts for every other chart, all through
// `EChart.vue` and its one teardown.
// Each chart's option is built by a pure function of its figures and the
// texts and colours passed in, one file per page (`athleteOverview.ts`,
// `measurements.ts`, `strength.ts`, `cardio.ts`, `loadForm.ts`, `video.ts`,
// `twin.ts`, `report.ts`, `gallery.ts`), tested without a DOM; `chartCost.ts`
// thins what a chart would draw twice. Views pass figures to one chart
// component per page, which calls these builders inside: `<Page>Chart.vue`
// with the chart's `kind` and its `figures` (`AthleteOverviewChart`,
// `CardioChart`, `StrengthChart`, `LoadFormChart`, `VideoChart`, `TwinChart`,
// `ReportChart`, `GalleryChart`), `MeasurementChart`, `MuscleTonnageChart`
// and the SVG ring of `MuscleDonut`.
export * from './athleteOverview'
export * from './cardio'
export * from './gallery'
export * from './loadForm'
export * from './measurements'
export * from './report'
export * from './series'
export * from './strength'
export * from './twin'
export * from './video'
