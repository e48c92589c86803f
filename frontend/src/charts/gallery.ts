// The sample chart of the component gallery: a line over bars, on the dark palette.
export interface GalleryChartFigures {
  labels: readonly string[]
  load: ReadonlyArray<number | null>
  volume: readonly number[]
}

export function galleryChartOption(f: GalleryChartFigures): Record<string, unknown> {
  return {
    grid: { left: 40, right: 16, top: 24, bottom: 28 },
    tooltip: { trigger: 'axis' },
    legend: { textStyle: { color: '#94a3b8' } },
    xAxis: { type: 'category', data: f.labels, axisLabel: { color: '#94a3b8' } },
    yAxis: { type: 'value', axisLabel: { color: '#94a3b8' }, splitLine: { lineStyle: { color: 'rgba(255,255,255,0.08)' } } },
    series: [
      { name: 'Load', type: 'line', data: f.load, smooth: true, color: '#22d3ee' },
      { name: 'Volume', type: 'bar', data: f.volume, color: '#a78bfa' },
    ],
  }
}
