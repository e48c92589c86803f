// The parts of ECharts the charts use, registered once. Only `chartLibrary.ts`
// imports this module (dynamically), so the library travels in a chunk of its
// own that no page waits for at its first load.
import * as echarts from 'echarts/core'
import { BarChart, LineChart, ScatterChart } from 'echarts/charts'
import {
  AxisPointerComponent, GridComponent, LegendComponent, MarkAreaComponent, MarkLineComponent, TooltipComponent,
} from 'echarts/components'
import { CanvasRenderer } from 'echarts/renderers'

echarts.use([
  LineChart, BarChart, ScatterChart, GridComponent, AxisPointerComponent, TooltipComponent, LegendComponent,
  MarkLineComponent, MarkAreaComponent, CanvasRenderer,
])

export { echarts }
