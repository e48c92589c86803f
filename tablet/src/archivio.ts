// What the tablet keeps in its browser's storage for signing: the pairing's
// token and secret, and the last sequence number used.
import { esadecimale } from './firma'
import { CHIAVI, type Pagina } from './pagina'

const RE_SEGRETO = /^[0-9a-fA-F]{64}$/

export function creaArchivio(pag: Pagina) {
  const amb = pag.amb

  function leggi(k: string): string | null {
    try { return amb.storage.getItem(k) } catch { return null }
  }
  function credenziali(): { token: string; segreto: string } | null {
    const token = leggi(CHIAVI.token), segreto = leggi(CHIAVI.segreto)
    if (!token || !segreto || !RE_SEGRETO.test(segreto)) return null
    return { token, segreto }
  }
  function nuovoId(): string {
    const c = amb.crypto as Crypto & { randomUUID?: () => string }
    if (typeof c.randomUUID === 'function') return c.randomUUID()
    return esadecimale(c.getRandomValues(new Uint8Array(16)))
  }
  function prossimaSeq(): number {
    const s = leggi(CHIAVI.seq)
    let n = s != null && /^\d+$/.test(s) ? Number(s) : 0
    if (!Number.isSafeInteger(n) || n <= 0) n = 0
    const dopo = String(n + 1)
    amb.storage.setItem(CHIAVI.seq, dopo)
    if (amb.storage.getItem(CHIAVI.seq) !== dopo) throw new Error('the sequence number was not stored')
    return n + 1
  }

  // A new pairing's token and secret, the sequence starting over; all or nothing.
  function conserva(token: string, segreto: string): boolean {
    try {
      amb.storage.setItem(CHIAVI.token, token)
      amb.storage.setItem(CHIAVI.segreto, segreto)
      amb.storage.setItem(CHIAVI.seq, '0')
      return true
    } catch {
      for (const k of [CHIAVI.token, CHIAVI.segreto, CHIAVI.seq]) { try { amb.storage.removeItem(k) } catch { /* gone */ } }
      return false
    }
  }

  return { leggi, credenziali, nuovoId, prossimaSeq, conserva }
}
export type Archivio = ReturnType<typeof creaArchivio>
