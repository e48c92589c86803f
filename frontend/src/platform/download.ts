// Saving a file from the page, the same in both editions: a click on a hidden
// link with `download` to the file's blob: address. The desktop window turns
// the click into a download saved where its save dialog says; a browser saves
// it its own way. Every view that saves a file calls `downloadBlob`.

import { safeFileName } from './fileName'

/** How long the blob: address outlives the click (a browser may read it late). */
export const REVOKE_AFTER_MS = 60_000

export function downloadBlob(blob: Blob, name: string): void {
  name = safeFileName(name)
  const url = URL.createObjectURL(blob)
  const a = document.createElement('a')
  a.href = url
  a.download = name
  a.rel = 'noopener'
  a.style.display = 'none'
  document.body.appendChild(a)
  try {
    a.click()
  } finally {
    a.remove()
    setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS)
  }
}
