// The names of the files the program proposes to save: every character a
// desktop refuses in a file name (< > : " / \ | ? * and control characters)
// is replaced, and the slug used inside generated names.

// eslint-disable-next-line no-control-regex
const REFUSED = /[<>:"/\\|?*\u0000-\u001f\u007f]+/g

/** The name with every run of refused characters as one "-" (runs of "-" made so collapse); `fallback` when nothing is left. */
export function safeFileName(name: unknown, fallback = 'file'): string {
  const raw = String(name ?? '')
  const s = raw.replace(REFUSED, '-')
  const out = s === raw ? s : s.replace(/-{2,}/g, '-')
  return out.trim() === '' || /^[-.]*$/.test(out) ? fallback : out
}

/** A text made safe for a part of a file name: lower case, runs of other characters as one "-", at most 80 characters. */
export function fileNamePart(text: unknown, fallback: string): string {
  const s = String(text ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '')
    .slice(0, 80).replace(/-+$/, '')
  return s === '' ? fallback : s
}
