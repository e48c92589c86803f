// Signing: the HMAC-SHA256 signature every request of a paired tablet
// carries, and the hexadecimal texts it is made of.

export function esadecimale(bytes: ArrayBuffer | Uint8Array): string {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  let s = ''
  for (const x of b) s += x.toString(16).padStart(2, '0')
  return s
}

function daEsadecimale(hex: string): Uint8Array<ArrayBuffer> {
  if (!/^(?:[0-9a-fA-F]{2})*$/.test(hex)) throw new Error('the secret is not hexadecimal')
  const out = new Uint8Array(new ArrayBuffer(hex.length / 2))
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16)
  return out
}

// HMAC-SHA256 keyed with the hex-decoded secret over the five lines method,
// path, time, sequence and the body's SHA-256, joined by "\n".
export async function firma(crypto: Crypto, segreto: string, metodo: string, percorso: string, ora: string,
  seq: string, corpo: string): Promise<string> {
  const enc = new TextEncoder()
  const chiave = daEsadecimale(segreto)
  const impronta = esadecimale(await crypto.subtle.digest('SHA-256', enc.encode(corpo)))
  const testo = [metodo, percorso, ora, seq, impronta].join('\n')
  const k = await crypto.subtle.importKey('raw', chiave, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign'])
  return esadecimale(await crypto.subtle.sign('HMAC', k, enc.encode(testo)))
}
