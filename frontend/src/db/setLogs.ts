// The sets a coach types for a strength session, kept in `setLogs` and found
// through the index byVaultSession; one session's rows are replaced together.
import type { SetLog } from '../training/types'
import { STORES } from './names'
import type { StoreHandle } from './types'

export interface SetLogRecord extends SetLog {
  key: string
  vaultId: string
  sessionId: string
}

/**
 * One part of a set-log key. A part that holds "::" or "%", or that begins or
 * ends with ":", is percent-encoded ("%" as "%25", ":" as "%3A") so that it
 * cannot be mistaken for the separator; every other part is kept as it is, so
 * the keys of ordinary names stay what they always were.
 */
export function setLogKeyPart(value: unknown): string {
  const text = `${value}`
  if (!text.includes('::') && !text.includes('%') && !text.startsWith(':') && !text.endsWith(':')) return text
  return text.replace(/%/g, '%25').replace(/:/g, '%3A')
}

/** "<vaultId>::<sessionId>::<blockName>::<exerciseName>::<round>::<set>", each part as above. */
export function setLogKey(vaultId: string, sessionId: string, row: Partial<SetLog>): string {
  return [vaultId, sessionId, row.blockName, row.exerciseName, row.round, row.set].map(setLogKeyPart).join('::')
}

const stripStored = ({ key: _k, vaultId: _v, sessionId: _s, ...row }: SetLogRecord): SetLog => row as SetLog

/** The logs of one session, without their key and owner fields. */
export async function loadSessionSetLogs(db: StoreHandle, vaultId: string, sessionId: string): Promise<SetLog[]> {
  const recs = await db.getAllFromIndex<SetLogRecord>(STORES.setLogs, 'byVaultSession', [vaultId, sessionId])
  return recs.map(stripStored)
}

/** Every log of the athlete, grouped by session id. */
export async function loadAllSetLogs(db: StoreHandle, vaultId: string): Promise<Record<string, SetLog[]>> {
  const out: Record<string, SetLog[]> = {}
  for (const r of await db.getAll<SetLogRecord>(STORES.setLogs)) {
    if (!r || r.vaultId !== vaultId || typeof r.sessionId !== 'string') continue
    ;(out[r.sessionId] ??= []).push(stripStored(r))
  }
  return out
}

/**
 * Replaces the logs of one session in one read-write transaction (one
 * `db_tx` on the desktop): the session's old keys are deleted, then every row
 * with an exercise name is put. Resolves to the number of rows stored.
 */
export async function saveSessionSetLogs(db: StoreHandle, vaultId: string, sessionId: string, rows: unknown): Promise<number> {
  const keep = (Array.isArray(rows) ? rows : []).filter(
    (r): r is SetLog => r !== null && typeof r === 'object' && typeof r.exerciseName === 'string' && r.exerciseName !== '',
  )
  const tx = db.transaction(STORES.setLogs, 'readwrite')
  const old = await tx.store.index('byVaultSession').getAllKeys([vaultId, sessionId])
  for (const key of old) await tx.store.delete(key)
  for (const row of keep) {
    await tx.store.put({ ...row, key: setLogKey(vaultId, sessionId, row), vaultId, sessionId } satisfies SetLogRecord)
  }
  await tx.done
  return keep.length
}
