// Where the reports find the digital twin: loaded with the first report so
// that the page's own chunk stays small. Null while no twin is available.
import type { TwinModel } from './twinModel'

export async function loadTwinModel(): Promise<TwinModel | null> {
  return null
}
