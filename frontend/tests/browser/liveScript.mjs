// What the scripted athlete sends: a strength workout's stats and an outdoor
// run's stats with its track (points 40 m apart, heading north-east from
// Trento), shared by the browser and window end-to-end tests.
const M_PER_DEG = (6371000 * Math.PI) / 180

/** Track points `from` .. `from + n - 1`, 40 m apart. */
export function trackPoints(from, n) {
  const out = []
  for (let i = from; i < from + n; i++) {
    const d = i * 40
    out.push([46.07 + (d * 0.7) / M_PER_DEG, 11.12 + (d * 0.7) / (M_PER_DEG * Math.cos((46.07 * Math.PI) / 180))])
  }
  return out
}

export function strengthStats() {
  const out = []
  for (let i = 0; i < 12; i++) {
    out.push({
      kind: 'strength', elapsedSec: 600 + i * 5, calories: 80 + i, hr: 118 + (i % 5) * 3, workoutName: 'Lower body A',
      stepIndex: 2, totalSteps: 6, currentStepName: 'Back squat', currentStepType: 'work', currentStepElapsedSec: 20 + i * 5,
      timeFree: false, setIndex: 3, setTotal: 5, repsDone: Math.min(8, i), repsTarget: 10, loadKg: 100, effortType: 'rpe', effortValue: 8,
    })
  }
  return out
}

/** `n` stats of a run, each bringing one new track point after the first `from`. */
export function cardioStats(from, n) {
  const out = []
  for (let i = 0; i < n; i++) {
    const [p] = trackPoints(from + i, 1)
    out.push({
      kind: 'cardio', mode: 'live', sport: 'run', elapsedSec: 900 + i * 2, calories: 150 + i, hr: 140 + Math.round(8 * Math.sin(i / 6)),
      cadence: 168 + (i % 4), speedKmh: 12, distanceM: (from + i) * 40, steps: 2000 + i * 6,
      gps: { lat: p[0], lng: p[1], newPoints: [p] },
    })
  }
  return out
}
