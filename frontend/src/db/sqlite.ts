// The desktop adapter: every call is one store command of the desktop
// program; a transaction buffers its writes and sends them as one `db_tx`.
import { invokeCommand } from '../bridge'
import type { BatchOp, IndexQuery, Key, StoreHandle, StoreTransaction, TxOp } from './types'

function send<T>(command: string, args: Record<string, unknown>): Promise<T> {
  try {
    return invokeCommand()<T>(command, args)
  } catch (e) {
    return Promise.reject(e)
  }
}

/** A single value queries a one-field index; an array is sent as it is. */
export function normalizeQuery(query: IndexQuery | undefined): Key[] {
  return Array.isArray(query) ? query : [query as Key]
}

export function openSqlite(): StoreHandle {
  return {
    get: (store, key) => send<unknown>('db_get', { store, key }).then((d) => (d === null ? undefined : d)) as never,
    getAll: (store) => send('db_get_all', { store }),
    put: (store, doc) => send('db_put', { store, doc }),
    add: (store, doc) => send<Key>('db_add', { store, doc }),
    delete: (store, key) => send('db_delete', { store, key }),
    getAllFromIndex: (store, index, query) =>
      send('db_get_all_from_index', { store, index, query: normalizeQuery(query) }),
    getAllKeysFromIndex: (store, index, query) =>
      send<Key[]>('db_get_all_keys_from_index', { store, index, query: normalizeQuery(query) }),
    transaction: (store) => bufferedTransaction(store),
    batch: (ops) => sendBatch(ops),
  }
}

/** One `db_tx` whose operations each name their collection. */
function sendBatch(ops: readonly BatchOp[]): Promise<void> {
  if (ops.length === 0) return Promise.resolve()
  return send<unknown>('db_tx', { store: ops[0].store, ops: ops.slice() }).then(() => undefined)
}

function bufferedTransaction(store: string): StoreTransaction {
  const ops: TxOp[] = []
  let done: Promise<unknown> | null = null
  return {
    store: {
      put(doc: unknown) {
        if (!done) ops.push({ op: 'put', doc })
        return Promise.resolve(undefined)
      },
      delete(key: Key) {
        if (!done) ops.push({ op: 'delete', key })
        return Promise.resolve(undefined)
      },
      index(name: string) {
        return {
          getAllKeys: (query?: IndexQuery) =>
            send<Key[]>('db_get_all_keys_from_index', { store, index: name, query: normalizeQuery(query) }),
        }
      },
    },
    // The first read of `done` sends the whole list; later reads share that answer.
    get done() {
      if (!done) done = send('db_tx', { store, ops: ops.slice() })
      return done
    },
  }
}
