// Where the reports find the digital twin: loaded with the first report so
// that the page's own chunk stays small.
import type { TwinModel } from './twinModel'

export async function loadTwinModel(): Promise<TwinModel | null> {
  const twin = await import('../analytics/twin')
  return {
    buildTwinState: (entries, loadSettings, todayIso, logs, overrides, profile, trainingProfile) =>
      twin.buildTwinState(entries as never, loadSettings as never, todayIso, logs as never, overrides as never, profile as never, trainingProfile as never) as never,
    proposeProgression: (state, phase, horizon) => twin.proposeProgression(state as never, phase, horizon) as never,
    simulateBaseline: (state, scale, horizon) => twin.simulateBaseline(state as never, scale, horizon),
    projectTwin: (state, sessions, horizon) => twin.projectTwin(state as never, sessions as never, horizon) as never,
    recentWeeklyLoads: (state, n) => twin.recentWeeklyLoads(state as never, n),
    toleratedLoad: (loads) => twin.toleratedLoad(loads),
  }
}
