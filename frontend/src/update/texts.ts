// Texts of the update banner and the settings box, English and Italian, as
// flat dotted keys ready to merge into the interface-text catalogue.

export const updateTextsEn: Readonly<Record<string, string>> = Object.freeze({
  'studio.aggiornamenti.titolo': 'Updates',
  'studio.aggiornamenti.installata': 'Installed version: {versione}',
  'studio.aggiornamenti.ultima': 'You already have the latest version.',
  'studio.aggiornamenti.disponibile': 'ventora Studio {versione} is available.',
  'studio.aggiornamenti.erroreRete': "I can't check for updates. Check your connection and try again.",
  'studio.aggiornamenti.aggiorna': 'Update now',
  'studio.aggiornamenti.cerca': 'Check for updates',
  'studio.aggiornamenti.controllo': 'Checking…',
  'studio.aggiornamenti.novita': "What's new",
  'studio.aggiornamenti.inCorso': 'Downloading and installing version {versione}: the program will restart when it is done.',
  'studio.aggiornamenti.errore': 'The update did not complete: try again.',
  'studio.aggiornamenti.chiudi': 'Close',
})

export const updateTextsIt: Readonly<Record<string, string>> = Object.freeze({
  'studio.aggiornamenti.titolo': 'Aggiornamenti',
  'studio.aggiornamenti.installata': 'Versione installata: {versione}',
  'studio.aggiornamenti.ultima': "Hai già l'ultima versione.",
  'studio.aggiornamenti.disponibile': 'È disponibile ventora Studio {versione}.',
  'studio.aggiornamenti.erroreRete': 'Non riesco a cercare gli aggiornamenti. Controlla la connessione e riprova.',
  'studio.aggiornamenti.aggiorna': 'Aggiorna ora',
  'studio.aggiornamenti.cerca': 'Cerca aggiornamenti',
  'studio.aggiornamenti.controllo': 'Controllo in corso…',
  'studio.aggiornamenti.novita': 'Novità',
  'studio.aggiornamenti.inCorso': 'Scaricamento e installazione della versione {versione}: il programma si riavvierà al termine.',
  'studio.aggiornamenti.errore': "L'aggiornamento non è stato completato: riprova.",
  'studio.aggiornamenti.chiudi': 'Chiudi',
})

export const updateTexts = Object.freeze({ en: updateTextsEn, it: updateTextsIt })

/** The flat keys as the nested tree the catalogue keeps ("a.b.c" → {a: {b: {c}}}). */
export function nestTexts(flat: Readonly<Record<string, string>>): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const [key, text] of Object.entries(flat)) {
    const parts = key.split('.')
    let node = out
    for (const p of parts.slice(0, -1)) node = (node[p] ??= {}) as Record<string, unknown>
    node[parts[parts.length - 1]] = text
  }
  return out
}

/** What registerUpdateTexts needs of the interface-text composer. */
export interface TextComposer {
  te(key: string, locale?: string): boolean
  mergeLocaleMessage(locale: string, message: Record<string, unknown>): void
}

/**
 * Puts the update texts into the composer's English and Italian catalogues
 * where the catalogue does not carry them yet; a text it already has stays.
 */
export function registerUpdateTexts(composer: TextComposer): void {
  for (const [lang, flat] of Object.entries(updateTexts)) {
    const missing = Object.fromEntries(Object.entries(flat).filter(([key]) => !composer.te(key, lang)))
    if (Object.keys(missing).length > 0) composer.mergeLocaleMessage(lang, nestTexts(missing))
  }
}
