// The roster card of an athlete, kept in `meta` between visits and program
// starts: worked out from the athlete's summaries the first time, then read
// as one small record for as long as it holds. A kept card holds for the
// settings it was made with, on its day and, carried on with where its chart
// stood, on the days after; every write of the athlete's entries or set logs
// deletes it in the same transaction (`withSummaries`), and a large write
// (an import, a restore) has the cards of its athletes worked out again
// once it is done (`keepCardsAfterLargeWrite`).
import { getSection, keptCardKey, listAthletes, readSummaryEntries, STORES, summariesGeneration, type StoreHandle } from '../db'
import { SUMMARY_VERSION } from '../analytics/entrySummary'
import { todayUtc } from '../analytics/documents'
import { trainingLoadSettings } from '../analytics/profile'
import { carriedRosterCard, rosterCardAndChart, type RosterCard, type RosterChart } from '../analytics/athletePages'
import { orderedAll } from './orderedAll'

/** Changes with what a card holds or how it is worked out. */
const CARD_VERSION = 2

interface KeptCard {
  version: string
  today: string
  settings: string
  card: RosterCard
  chart: RosterChart | null
}

const versionText = `${CARD_VERSION}/${SUMMARY_VERSION}`

const isChart = (c: unknown): c is RosterChart =>
  typeof c === 'object' && c !== null && typeof (c as RosterChart).day === 'string' && typeof (c as RosterChart).lastLoadDay === 'string' &&
  typeof (c as RosterChart).ctl === 'number' && typeof (c as RosterChart).atl === 'number'

const isKept = (v: unknown): v is KeptCard =>
  typeof v === 'object' && v !== null && (v as KeptCard).version === versionText && typeof (v as KeptCard).today === 'string' &&
  typeof (v as KeptCard).card === 'object' && (v as KeptCard).card !== null && ((v as KeptCard).chart === null || isChart((v as KeptCard).chart))

/** What is stored for one athlete's card: the kept card when it holds for `today` and the settings, and the settings. */
interface CardLookup {
  card: RosterCard | null
  settings: unknown
  settingsText: string
}

type MetaRow = { key: string; value: unknown }

function lookedUp(rec: MetaRow | undefined, settings: unknown, today: string): CardLookup {
  const settingsText = JSON.stringify(settings ?? null)
  const kept = rec?.value
  if (!isKept(kept) || kept.settings !== settingsText) return { card: null, settings, settingsText }
  if (kept.today === today) return { card: kept.card, settings, settingsText }
  // A card of another day: carried on from where its chart stood (its other figures do not change with the day).
  const carried = carriedRosterCard(kept.card, kept.chart, today)
  return { card: carried ? carried.card : null, settings, settingsText }
}

async function lookUp(db: StoreHandle, vaultId: string, today: string): Promise<CardLookup> {
  const [rec, settings] = await Promise.all([db.get<MetaRow>(STORES.meta, keptCardKey(vaultId)), getSection(db, vaultId, 'settings')])
  return lookedUp(rec, settings, today)
}

/** The lookups of many athletes in one read round: `meta` read whole (the kept cards are most of it), every settings at once. */
async function lookUpAll(db: StoreHandle, vaultIds: readonly string[], today: string): Promise<CardLookup[]> {
  const [meta, settings] = await Promise.all([
    db.getAll<MetaRow>(STORES.meta),
    Promise.all(vaultIds.map((v) => getSection(db, v, 'settings'))),
  ])
  const byKey = new Map<string, MetaRow>()
  for (const r of meta ?? []) if (r && typeof r.key === 'string') byKey.set(r.key, r)
  return vaultIds.map((v, i) => lookedUp(byKey.get(keptCardKey(v)), settings[i], today))
}

/** The cards being worked out, per handle, by athlete, day, settings and store generation: a second caller shares the work. */
const underWayOf = new WeakMap<StoreHandle, Map<string, Promise<RosterCard>>>()

/** Works the card out from the athlete's summaries and keeps it. */
function workOut(db: StoreHandle, vaultId: string, found: CardLookup, today: string): Promise<RosterCard> {
  let underWay = underWayOf.get(db)
  if (!underWay) underWayOf.set(db, (underWay = new Map()))
  const key = JSON.stringify([vaultId, today, found.settingsText, summariesGeneration()])
  let p = underWay.get(key)
  if (!p) {
    p = workOutNow(db, vaultId, found, today)
    underWay.set(key, p)
    const list = underWay
    const done = () => { if (list.get(key) === p) list.delete(key) }
    p.then(done, done)
  }
  return p
}

async function workOutNow(db: StoreHandle, vaultId: string, found: CardLookup, today: string): Promise<RosterCard> {
  const generation = summariesGeneration()
  // The summaries read for this card alone (not kept for the athlete's pages).
  const { card, chart } = rosterCardAndChart(await readSummaryEntries(db, vaultId), trainingLoadSettings(found.settings), today)
  // Kept only when no write came in the meantime (the card could then be older than the store).
  if (generation === summariesGeneration()) {
    const value: KeptCard = { version: versionText, today, settings: found.settingsText, card, chart }
    try {
      await db.put(STORES.meta, { key: keptCardKey(vaultId), value })
    } catch (e) {
      // A card that cannot be kept is worked out again next time.
      console.warn('[vt-studio] scheda del roster non salvata:', e)
    }
  }
  return card
}

/** The athlete's roster card for `today`: the kept one when it holds, else worked out (and kept). */
export async function keptRosterCard(db: StoreHandle, vaultId: string, today: string): Promise<RosterCard> {
  const found = await lookUp(db, vaultId, today)
  return found.card ?? workOut(db, vaultId, found, today)
}

/**
 * The roster cards of `vaultIds` for `today`, in that order: the kept cards
 * (`meta` whole) and every athlete's settings are asked for at once, then the cards that do
 * not hold are worked out from the summaries, `limit` athletes at a time in
 * list order. `onReady` receives the cards of the leading athletes done so
 * far (as `orderedAll` hands them on).
 */
export async function keptRosterCards(
  db: StoreHandle,
  vaultIds: readonly string[],
  today: string,
  onReady: (ready: RosterCard[]) => void = () => {},
  limit = 3,
): Promise<RosterCard[]> {
  if (vaultIds.length === 0) return []
  const found = vaultIds.length === 1 ? [await lookUp(db, vaultIds[0], today)] : await lookUpAll(db, vaultIds, today)
  const missing = vaultIds.map((_, i) => i).filter((i) => found[i].card === null)
  const cards = found.map((f) => f.card)
  if (missing.length === 0) {
    onReady(cards as RosterCard[])
    return cards as RosterCard[]
  }
  // The leading athletes whose cards were kept are shown before any card is worked out.
  const lead = missing[0]
  if (lead > 0) onReady(cards.slice(0, lead) as RosterCard[])
  await orderedAll(missing, async (i) => { cards[i] = await workOut(db, vaultIds[i], found[i], today) }, (ready) => {
    // The run of finished athletes reaches up to the next one still worked out.
    const next = ready.length < missing.length ? missing[ready.length] : cards.length
    onReady(cards.slice(0, next) as RosterCard[])
  }, limit)
  return cards as RosterCard[]
}

/**
 * After a large write (an import, a restore): the cards of the listed
 * athletes among `vaultIds` worked out for today and kept, so the next
 * visit of the roster reads them. A write that comes in the meantime wins
 * (its cards are then not kept).
 */
export async function keepCardsAfterLargeWrite(db: StoreHandle, vaultIds: readonly string[]): Promise<void> {
  const wanted = new Set(vaultIds)
  const listed = (await listAthletes(db)).filter((a) => a.archived !== true && wanted.has(a.vaultId)).map((a) => a.vaultId)
  await keptRosterCards(db, listed, todayUtc())
}
