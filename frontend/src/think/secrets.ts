// Credentials of the language-model settings kept protected at rest: each is
// sealed with AES-GCM under a non-extractable Web Crypto key that lives in
// the web view's own IndexedDB (its profile), never beside the sealed text.
// A backup of the document store thus carries only the sealed form; in
// another profile, or after the key is gone, a sealed value reads as empty.

export const SEALED_PREFIX = 'vt-sealed:v1:'
const KEYRING_DB = 'vt-keyring'
const KEYRING_STORE = 'keys'
const KEY_ID = 'llm-config'

export const isSealed = (v: unknown): v is string => typeof v === 'string' && v.startsWith(SEALED_PREFIX)

function openKeyring(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(KEYRING_DB, 1)
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(KEYRING_STORE)) req.result.createObjectStore(KEYRING_STORE)
    }
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error ?? new Error('keyring/open'))
  })
}

function idbRequest<T>(db: IDBDatabase, mode: IDBTransactionMode, run: (s: IDBObjectStore) => IDBRequest): Promise<T> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(KEYRING_STORE, mode)
    const req = run(tx.objectStore(KEYRING_STORE))
    let result: T
    req.onsuccess = () => { result = req.result as T }
    tx.oncomplete = () => resolve(result)
    tx.onerror = () => reject(tx.error ?? new Error('keyring/tx'))
    tx.onabort = () => reject(tx.error ?? new Error('keyring/abort'))
  })
}

let cached: Promise<CryptoKey | null> | null = null

async function readKey(): Promise<CryptoKey | null> {
  const db = await openKeyring()
  try {
    const k = await idbRequest<unknown>(db, 'readonly', (s) => s.get(KEY_ID))
    return k && typeof k === 'object' && (k as CryptoKey).type === 'secret' ? (k as CryptoKey) : null
  } finally {
    db.close()
  }
}

/** The sealing key; created (and stored) on first need when `create` is true. */
async function sealingKey(create: boolean): Promise<CryptoKey | null> {
  if (!cached) cached = readKey().catch(() => null)
  const found = await cached
  if (found || !create) return found
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'])
  const db = await openKeyring()
  try {
    await idbRequest(db, 'readwrite', (s) => s.put(key, KEY_ID))
  } finally {
    db.close()
  }
  cached = Promise.resolve(key)
  return key
}

/** Forgets the key kept in memory (tests replace the profile between cases). */
export function forgetSealingKey(): void {
  cached = null
}

const toB64 = (bytes: Uint8Array) => {
  let s = ''
  for (const b of bytes) s += String.fromCharCode(b)
  return btoa(s)
}
const fromB64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0))

/** Seals a text; the empty text stays empty. */
export async function seal(text: string): Promise<string> {
  if (!text) return ''
  const key = await sealingKey(true)
  if (!key) throw new Error('keyring/unavailable')
  const iv = crypto.getRandomValues(new Uint8Array(12))
  const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(text)))
  return `${SEALED_PREFIX}${toB64(iv)}.${toB64(ct)}`
}

/** The clear text of a sealed value, or null when it cannot be opened here. A plain value is returned as it is. */
export async function unseal(value: string): Promise<string | null> {
  if (!isSealed(value)) return value
  try {
    const key = await sealingKey(false)
    if (!key) return null
    const [iv, ct] = value.slice(SEALED_PREFIX.length).split('.')
    const clear = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromB64(iv) }, key, fromB64(ct))
    return new TextDecoder().decode(clear)
  } catch {
    return null
  }
}
