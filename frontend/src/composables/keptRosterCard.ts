// The roster card of an athlete, kept in `meta` between visits and program
// starts: worked out from the athlete's summaries the first time, then read
// as one small record for as long as it holds. A kept card holds for the
// day and the settings it was made with; every write of the athlete's
// entries or set logs deletes it in the same transaction (`withSummaries`).
import { getSection, getSummaryEntries, keptCardKey, STORES, summariesGeneration, type StoreHandle } from '../db'
import { SUMMARY_VERSION } from '../analytics/entrySummary'
import { trainingLoadSettings } from '../analytics/profile'
import { rosterCard, type RosterCard } from '../analytics/athletePages'

/** Changes with what a card holds or how it is worked out. */
const CARD_VERSION = 1

interface KeptCard {
  version: string
  today: string
  settings: string
  card: RosterCard
}

const versionText = `${CARD_VERSION}/${SUMMARY_VERSION}`

const isKept = (v: unknown): v is KeptCard =>
  typeof v === 'object' && v !== null && (v as KeptCard).version === versionText && typeof (v as KeptCard).card === 'object' && (v as KeptCard).card !== null

/** The athlete's roster card for `today`: the kept one when it holds, else worked out (and kept). */
export async function keptRosterCard(db: StoreHandle, vaultId: string, today: string): Promise<RosterCard> {
  const [rec, settings] = await Promise.all([
    db.get<{ key: string; value: unknown }>(STORES.meta, keptCardKey(vaultId)),
    getSection(db, vaultId, 'settings'),
  ])
  const settingsText = JSON.stringify(settings ?? null)
  const kept = rec?.value
  if (isKept(kept) && kept.today === today && kept.settings === settingsText) return kept.card
  const generation = summariesGeneration()
  const card = rosterCard(await getSummaryEntries(db, vaultId), trainingLoadSettings(settings), today)
  // Kept only when no write came in the meantime (the card could then be older than the store).
  if (generation === summariesGeneration()) {
    const value: KeptCard = { version: versionText, today, settings: settingsText, card }
    try {
      await db.put(STORES.meta, { key: keptCardKey(vaultId), value })
    } catch (e) {
      // A card that cannot be kept is worked out again next time.
      console.warn('[vt-studio] scheda del roster non salvata:', e)
    }
  }
  return card
}
