// Exercise names and muscle groups: one normalised form per exercise, the
// keyword rules that give its group, the coach's overrides and the colours.
import { normalizeExerciseName } from '../training/exerciseName'
import type { ExerciseOverrides } from '../training/types'

export { normalizeExerciseName }

export const MUSCLE_GROUPS = Object.freeze([
  'gambe', 'petto', 'schiena', 'spalle', 'bicipiti', 'tricipiti', 'core', 'full-body', 'non-classificato',
] as const)

export type MuscleGroup = (typeof MUSCLE_GROUPS)[number]

export type { ExerciseOverrides }

const GROUP_COLORS: Readonly<Record<MuscleGroup, string>> = Object.freeze({
  gambe: '#ff6b35',
  petto: '#4cc9f0',
  schiena: '#a78bfa',
  spalle: '#22d3ee',
  bicipiti: '#f472b6',
  tricipiti: '#34d399',
  core: '#fbbf24',
  'full-body': '#94a3b8',
  'non-classificato': '#64748b',
})

/**
 * The keywords in the order they are tried; the first that occurs anywhere in
 * the normalised name decides. Specific names come before the words they
 * contain ("leg curl" before "curl", "bench dip" before "bench").
 */
export const GROUP_KEYWORDS: ReadonlyArray<readonly [keyword: string, group: MuscleGroup]> = Object.freeze(
  (
    [
      ['gambe', ['leg curl', 'leg extension', 'leg press', 'calf', 'polpacc']],
      ['core', ['leg raise']],
      ['spalle', ['lateral raise', 'estensioni laterali', 'front raise']],
      ['schiena', ['lat machine', 'lat pulldown']],
      ['tricipiti', ['bench dip']],
      ['bicipiti', ['bicip', 'bicep']],
      ['tricipiti', ['tricip', 'tricep', 'pushdown', 'skull', 'dip']],
      ['petto', ['panca', 'bench', 'spinte', 'chest', 'croci', 'pec ', 'fly']],
      ['gambe', ['squat', 'affondi', 'lunge', 'stacco', 'deadlift', 'pressa', 'hamstring', 'quad', 'glute', 'gambe']],
      ['spalle', ['alzate', 'overhead', 'shoulder', 'delt', 'spalle', 'raise']],
      ['schiena', ['rematore', 'rower', 'row', 'vogatore', 'trazioni', 'pulldown', 'pullup', 'chin', 'pull', 'lat']],
      ['bicipiti', ['curl']],
      ['core', ['crunch', 'plank', 'addominali', 'sit up', ' abs', 'core']],
      ['full-body', ['burpee', 'clean', 'snatch', 'thruster']],
    ] as Array<[MuscleGroup, string[]]>
  ).flatMap(([group, words]) => words.map((w) => [w, group] as const)),
)

/** The group of an exercise: the override for its normalised name, else the first keyword found. */
export function muscleGroupOf(name: unknown, overrides: ExerciseOverrides = {}): string {
  const n = normalizeExerciseName(name)
  if (n === '') return 'non-classificato'
  if (overrides && Object.prototype.hasOwnProperty.call(overrides, n)) return overrides[n]
  for (const [keyword, group] of GROUP_KEYWORDS) if (n.includes(keyword)) return group
  return 'non-classificato'
}

/** The colour of a group; unknown ids take the colour of the unclassified group. */
export function muscleGroupColor(group: unknown): string {
  return typeof group === 'string' && Object.prototype.hasOwnProperty.call(GROUP_COLORS, group)
    ? GROUP_COLORS[group as MuscleGroup]
    : GROUP_COLORS['non-classificato']
}
