// The triage rows of the Riviv Idirud page from figures kept in `meta`
// between visits and program starts: what a row takes from an athlete's
// sessions and settings is worked out from the summaries the first time and
// kept; the row itself is then made from it, the athlete's HRV and name read
// afresh, on its day and on the days after. Kept figures hold for the
// settings they were made with; every write of the athlete's entries or set
// logs deletes them in the same transaction (`withSummaries`), and a large
// write has them worked out again once it is done (`keepTriageAfterLargeWrite`).
import { getSection, keptTriageKey, listAthletes, STORES, summariesGeneration, type AthleteRecord, type StoreHandle } from '../db'
import { SUMMARY_VERSION } from '../analytics/entrySummary'
import { todayUtc } from '../analytics/documents'
import { readTriageSources } from '../think/reportData'
import { buildTriageRow, triageFigures, triageRowOfFigures, type TriageFigures, type TriageRow } from '../think/triage'
import { orderedAll } from './orderedAll'

/** Changes with what the figures hold or how they are worked out. */
const FIGURES_VERSION = 1

const versionText = `${FIGURES_VERSION}/${SUMMARY_VERSION}`

interface KeptFigures {
  version: string
  settings: string
  figures: TriageFigures
}

type MetaRow = { key: string; value: unknown }

const isState = (s: unknown) =>
  s === null || (typeof s === 'object' && typeof (s as { day?: unknown }).day === 'string' &&
    ['ctl', 'atl', 'tsb'].every((k) => Number.isFinite((s as Record<string, unknown>)[k])))

const isKept = (v: unknown): v is KeptFigures => {
  if (typeof v !== 'object' || v === null) return false
  const k = v as KeptFigures
  const f = k.figures
  return k.version === versionText && typeof k.settings === 'string' && typeof f === 'object' && f !== null &&
    typeof f.made === 'string' && typeof f.hasStrength === 'boolean' && isState(f.cardio) && isState(f.combined) &&
    Array.isArray(f.tail) && f.tail.every((d) => Array.isArray(d) && typeof d[0] === 'string' && typeof d[1] === 'number') && typeof f.atMade === 'object' && f.atMade !== null && Array.isArray(f.atMade.weeklyLoad) &&
    typeof f.atMade.cardio === 'object' && f.atMade.cardio !== null
}

const settingsText = (settings: unknown) => JSON.stringify(settings ?? null)

/** Works the row out from the athlete's summaries and keeps its figures when no write came in the meantime. */
async function workOut(db: StoreHandle, athlete: AthleteRecord, today: string): Promise<TriageRow> {
  const generation = summariesGeneration()
  const src = await readTriageSources(db, athlete)
  const figures = triageFigures(src, today)
  const row = figures ? triageRowOfFigures(figures, src, today) : null
  if (!figures || !row) return buildTriageRow(src, today)
  // Kept only when no write came in the meantime (the figures could then be older than the store).
  if (generation === summariesGeneration()) {
    const value: KeptFigures = { version: versionText, settings: settingsText(src.settings), figures }
    try {
      await db.put(STORES.meta, { key: keptTriageKey(athlete.vaultId), value })
    } catch (e) {
      // Figures that cannot be kept are worked out again next time.
      console.warn('[vt-studio] dati del triage non salvati:', e)
    }
  }
  return row
}

/**
 * The triage rows of `athletes` for `today`, in that order: the kept
 * figures (`meta` whole) and every athlete's settings and HRV are asked for
 * at once, then the rows whose figures do not hold are worked out from the
 * summaries, `limit` athletes at a time.
 */
export async function keptTriageRows(db: StoreHandle, athletes: readonly AthleteRecord[], today: string, limit = 6): Promise<TriageRow[]> {
  if (athletes.length === 0) return []
  const [meta, settings, hrv] = await Promise.all([
    db.getAll<MetaRow>(STORES.meta),
    Promise.all(athletes.map((a) => getSection(db, a.vaultId, 'settings'))),
    Promise.all(athletes.map((a) => getSection(db, a.vaultId, 'hrv'))),
  ])
  const byKey = new Map<string, unknown>()
  for (const r of meta ?? []) if (r && typeof r.key === 'string') byKey.set(r.key, r.value)
  const rows: Array<TriageRow | null> = athletes.map((a, i) => {
    const kept = byKey.get(keptTriageKey(a.vaultId))
    if (!isKept(kept) || kept.settings !== settingsText(settings[i])) return null
    return triageRowOfFigures(kept.figures, { vaultId: a.vaultId, athlete: a, hrv: hrv[i] }, today)
  })
  const missing = athletes.map((_, i) => i).filter((i) => rows[i] === null)
  await orderedAll(missing, async (i) => { rows[i] = await workOut(db, athletes[i], today) }, () => {}, limit)
  return rows as TriageRow[]
}

/**
 * After a large write (an import, a restore): the triage figures of the
 * listed athletes among `vaultIds` worked out for today and kept. A write
 * that comes in the meantime wins (its figures are then not kept).
 */
export async function keepTriageAfterLargeWrite(db: StoreHandle, vaultIds: readonly string[]): Promise<void> {
  const wanted = new Set(vaultIds)
  const listed = (await listAthletes(db)).filter((a) => a.archived !== true && wanted.has(a.vaultId))
  await keptTriageRows(db, listed, todayUtc(), 3)
}
