// A store that refuses its k-th write, around the real (fake-indexeddb)
// store: writes are counted across put, add, delete and each operation of a
// batch. A single write is refused by
// rejecting it; inside a batch the k-th operation is handed to the real store
// in a form it refuses (a document it cannot clone), so the real transaction
// has to undo the operations before it. Also a dump of every collection, to
// compare the store before and after.
import { STORES, type BatchOp, type StoreHandle } from '../../src/db'

export interface Refusal {
  /** Writes counted so far. */
  readonly count: () => number
  /** Puts the real methods back. */
  undo(): void
}

const refused = () => new Error('disk full')

/** Makes the handle itself refuse its k-th write (views reach the store through the page's handle). */
export function refuseWrite(db: StoreHandle, k: number): Refusal {
  const real = { put: db.put, add: db.add, delete: db.delete, batch: db.batch }
  let n = 0
  const h = db as any
  const single = <A extends unknown[]>(fn: (...a: A) => Promise<unknown>) => (...a: A) =>
    ++n === k ? Promise.reject(refused()) : fn.apply(db, a)
  h.put = single(real.put)
  h.add = single(real.add)
  h.delete = single(real.delete)
  h.batch = (ops: readonly BatchOp[]) => {
    const given = ops.map((o) => {
      if (++n !== k) return o
      return o.op === 'put'
        ? { ...o, doc: { ...(o.doc as object), refused: () => 0 } }
        : { ...o, key: { refused: true } as never }
    })
    return real.batch.call(db, given)
  }
  return {
    count: () => n,
    undo: () => Object.assign(h, real),
  }
}

/** Every record of every collection. */
export async function dumpStore(db: StoreHandle): Promise<Record<string, unknown[]>> {
  const out: Record<string, unknown[]> = {}
  for (const s of Object.values(STORES)) out[s] = await db.getAll(s)
  return out
}
