// Hashes and texts of the backup formats: canonical JSON (the text an entry's
// hash covers), SHA-256 in lower-case hex, and standard base64.

/**
 * Canonical JSON: no white space, object keys in ascending UTF-16 order, an
 * absent or non-finite value as null, numbers in their shortest form.
 */
export function canonicalJson(value: unknown): string {
  if (value === null || value === undefined) return 'null'
  switch (typeof value) {
    case 'number':
      // String() of a finite number is its shortest JSON form (-0 as 0).
      return Number.isFinite(value) ? String(value) : 'null'
    case 'string':
    case 'boolean':
      return JSON.stringify(value)
    case 'object':
      break
    default:
      return 'null'
  }
  if (Array.isArray(value)) {
    let s = '['
    for (let i = 0; i < value.length; i++) {
      if (i > 0) s += ','
      s += canonicalJson(value[i])
    }
    return s + ']'
  }
  const obj = value as Record<string, unknown>
  const keys = Object.keys(obj).sort()
  let s = '{'
  for (let i = 0; i < keys.length; i++) {
    if (i > 0) s += ','
    s += JSON.stringify(keys[i]) + ':' + canonicalJson(obj[keys[i]])
  }
  return s + '}'
}

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'))

function hex(buf: ArrayBuffer): string {
  const b = new Uint8Array(buf)
  let s = ''
  for (let i = 0; i < b.length; i++) s += HEX[b[i]]
  return s
}

/** SHA-256 of the UTF-8 bytes of a text, lower-case hex. */
export async function sha256Hex(text: string): Promise<string> {
  return sha256HexBytes(new TextEncoder().encode(text))
}

/** SHA-256 of raw bytes, lower-case hex. */
export async function sha256HexBytes(bytes: Uint8Array): Promise<string> {
  return hex(await crypto.subtle.digest('SHA-256', bytes as BufferSource))
}

const CHUNK = 0x8000

/** Standard base64 with "=" padding, no line breaks. */
export function toBase64(bytes: Uint8Array): string {
  const parts: string[] = []
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]))
  }
  return btoa(parts.join(''))
}

/** Decodes standard base64; throws on text that is not base64. */
export function fromBase64(text: string): Uint8Array {
  const bin = atob(text)
  const out = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i)
  return out
}
