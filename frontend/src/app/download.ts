// Offers a file to the person: a temporary object address behind a clicked
// download link; the shell turns the navigation into a saved file.
export function downloadBlob(blob: Blob, name: string): void {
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
    // The address lives long enough for the download to start reading it.
    setTimeout(() => URL.revokeObjectURL(url), 30_000)
  }
}
