// The line chart that every opened measurement card draws.
export interface LineSpec { name?: string; color: string; data: Array<number | null>; area?: boolean }

export function measurementChart(days: string[], lines: LineSpec[], legend = false): Record<string, unknown> {
  return {
    grid: { left: 45, right: 20, top: legend ? 30 : 20, bottom: 30 },
    tooltip: { trigger: 'axis' },
    ...(legend ? { legend: { top: 0 } } : {}),
    xAxis: { type: 'category', data: days },
    yAxis: { type: 'value', scale: true },
    series: lines.map((l) => ({
      name: l.name, type: 'line', smooth: true, showSymbol: true, data: l.data,
      lineStyle: { color: l.color }, itemStyle: { color: l.color }, ...(l.area ? { areaStyle: { opacity: 0.15 } } : {}),
    })),
  }
}
