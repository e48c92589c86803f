// One slot through which a dropped or chosen backup reaches the import view.
let file: File | Blob | null = null
let vaultId: string | null = null

export function setPendingImport(f: File | Blob | null, v: string | null = null): void {
  file = f
  vaultId = v
}

export function takePendingImport(): { file: File | Blob | null; vaultId: string | null } {
  const out = { file, vaultId }
  file = null
  vaultId = null
  return out
}
