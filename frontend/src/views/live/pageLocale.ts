// uPlot builds its number format from `navigator.language` when it loads; a
// system without a language (the "C" locale reports "C") would make that
// throw and the chart module fail. Imported before uPlot, this gives such a
// page "en-US" as its language; a valid language is left as it is.
function validTag(tag: unknown): boolean {
  if (typeof tag !== 'string' || tag === '') return false
  try {
    return Intl.NumberFormat.supportedLocalesOf([tag]).length > 0
  } catch {
    return false
  }
}

if (typeof navigator !== 'undefined' && !validTag(navigator.language)) {
  try {
    Object.defineProperty(navigator, 'language', { configurable: true, get: () => 'en-US' })
  } catch {
    /* left as it is */
  }
}

export {}
