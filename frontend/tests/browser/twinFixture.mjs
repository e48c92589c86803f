// Two athletes for the digital twin tests, as store records: one who trained
// up to yesterday (runs, strength sessions with loads, a strength and a
// cardio plan, an active strength plan, a body profile and a declared goal),
// one whose sessions all ended six weeks ago. Everything follows from the
// given today.
const DAY_MS = 86_400_000
const dayAt = (today, n) => new Date(Date.parse(`${today}T00:00:00Z`) + n * DAY_MS).toISOString().slice(0, 10)
const weekday = (day) => new Date(`${day}T00:00:00Z`).getUTCDay()

export const TWIN_RECENT = { vaultId: 'twin-recent-01', displayName: 'Giulia Neri' }
export const TWIN_STALE = { vaultId: 'twin-stale-02', displayName: 'Marco Bruni' }

const athlete = ({ vaultId, displayName }, color) => ({
  vaultId, displayName, color, avatarSeed: 7, createdAt: '2026-01-01T00:00:00.000Z', lastImportAt: null, notes: '', archived: false, anchors: {},
})

const run = (id, day, minutes, paceSec) => ({
  kind: 'cardio', id, storageKey: `cardio-${id}`, startedAt: `${day}T07:00:00.000Z`, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: { sport: 'run', elapsedSec: minutes * 60, distanceM: Math.round((minutes * 60 * 1000) / paceSec), avgPaceSec: paceSec },
})
const lift = (id, day, kg) => ({
  kind: 'strength', id, storageKey: `strength-${id}`, startedAt: `${day}T18:00:00.000Z`, endedAt: null, updatedAt: null, deletedAt: null, hash: id,
  payload: {
    workoutElapsedSec: 3300,
    exercises: [
      { name: 'Panca piana', sets: 4, reps: '8', load: String(kg.bench), workTime: 40, restSec: 90 },
      { name: 'Squat', sets: 4, reps: '6', load: String(kg.squat), workTime: 45, restSec: 120 },
      { name: 'Rematore con bilanciere', sets: 4, reps: '10', load: String(kg.row), workTime: 40, restSec: 90 },
    ],
  },
})

/** Sessions from `from` days ago to `to` days ago: runs on Mon/Wed/Sat, strength on Tue/Fri. */
function sessions(prefix, today, from, to) {
  const out = []
  for (let n = -from; n <= -to; n++) {
    const day = dayAt(today, n)
    const w = weekday(day)
    const progress = (from + n) / from
    if (w === 1 || w === 3 || w === 6) out.push(run(`${prefix}-r${-n}`, day, w === 6 ? 60 : 40, Math.round(330 - 20 * progress)))
    if (w === 2 || w === 5) {
      out.push(lift(`${prefix}-s${-n}`, day, { bench: 60 + Math.round(10 * progress), squat: 80 + Math.round(15 * progress), row: 50 + Math.round(8 * progress) }))
    }
  }
  return out
}

const STRENGTH_PLAN = {
  id: 'wk-forza-a', storageKey: 'workout-wk-forza-a', name: 'Forza A', isHIIT: false, prepTime: 0,
  blocks: [
    { id: 'b1', name: 'Principale', rounds: 1, exercises: [
      { id: 'e1', name: 'Squat', sets: 5, reps: '5', load: '95', workTime: 45, restSec: 150, notes: '' },
      { id: 'e2', name: 'Panca piana', sets: 5, reps: '5', load: '70', workTime: 40, restSec: 150, notes: '' },
    ] },
    { id: 'b2', name: 'Complementari', rounds: 2, exercises: [
      { id: 'e3', name: 'Rematore con bilanciere', sets: 3, reps: '10', load: '55', workTime: 40, restSec: 90, notes: '' },
    ] },
  ],
}
const CARDIO_PLAN = {
  id: 'cp-fondo', name: 'Fondo lento', description: '', mode: 'any',
  blocks: [{ type: 'step', durationSec: 2400, speedKmh: 9.5, inclinePct: 1 }, { type: 'step', durationSec: 600, speedKmh: 7, inclinePct: 0 }],
}

const entryRecord = (vaultId, e) => ({ key: `${vaultId}::${e.kind}::${e.id}`, vaultId, startedAt: e.startedAt, entry: e })
const sectionRecord = (vaultId, name, value) => ({ key: `${vaultId}::${name}`, vaultId, name, value })

/** Store records: { athletes, entries, sections }. */
export function twinFixture(today) {
  const recent = sessions('gn', today, 120, 1)
  const stale = sessions('mb', today, 110, 40)
  return {
    athletes: [athlete(TWIN_RECENT, '#2dd4bf'), athlete(TWIN_STALE, '#a78bfa')],
    entries: [...recent.map((e) => entryRecord(TWIN_RECENT.vaultId, e)), ...stale.map((e) => entryRecord(TWIN_STALE.vaultId, e))],
    sections: [
      sectionRecord(TWIN_RECENT.vaultId, 'settings', [{ key: 'cardio', value: { age: 42, sex: 'F', weight: 62, height: 168 } }]),
      sectionRecord(TWIN_RECENT.vaultId, 'trainingProfile', { goal: 'strength', level: 'intermediate', daysPerWeek: 5, sessionMaxMin: 60, limitations: ['knee'] }),
      sectionRecord(TWIN_RECENT.vaultId, 'workouts', [STRENGTH_PLAN]),
      sectionRecord(TWIN_RECENT.vaultId, 'cardioProgramsCustom', [CARDIO_PLAN]),
      sectionRecord(TWIN_RECENT.vaultId, 'activePlanStrength', { baseProposal: { titleKey: 'planAssembler.focus.fullA', blocks: STRENGTH_PLAN.blocks } }),
      sectionRecord(TWIN_STALE.vaultId, 'settings', [{ key: 'cardio', value: { age: 55 } }]),
    ],
  }
}
