// The normalised form of an exercise name, on its own so that the store's
// readers need nothing else of the muscle-group rules.

/**
 * Accents, letter case, parenthesised notes and punctuation removed: the
 * form under which two spellings of one exercise compare equal.
 */
export function normalizeExerciseName(name: unknown): string {
  const text = name === null || name === undefined ? '' : String(name)
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\([^)]*\)/g, ' ')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim()
    .replace(/ +/g, ' ')
}
