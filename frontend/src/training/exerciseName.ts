// The normalised form of an exercise name, on its own so that the store's
// readers need nothing else of the muscle-group rules.

/** Names already normalised: an athlete's sessions repeat the same few names thousands of times. */
const known = new Map<string, string>()
/** The most names remembered at once (a page of unusual names starts the list afresh). */
const KNOWN_MAX = 4096

function normalizedText(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\([^)]*\)/g, ' ')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim()
    .replace(/ +/g, ' ')
}

/**
 * Accents, letter case, parenthesised notes and punctuation removed: the
 * form under which two spellings of one exercise compare equal.
 */
export function normalizeExerciseName(name: unknown): string {
  if (name === null || name === undefined) return ''
  if (typeof name !== 'string') return normalizedText(String(name))
  let out = known.get(name)
  if (out === undefined) {
    if (known.size >= KNOWN_MAX) known.clear()
    out = normalizedText(name)
    known.set(name, out)
  }
  return out
}
