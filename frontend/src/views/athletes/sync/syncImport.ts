// The phone link's figures and timing; the import of a received vault is
// imports/phoneSync.ts.
export { importErrorKey, importReceived } from '../../../imports/phoneSync'

export const percentOf = (done: number, total: number) => (total > 0 ? Math.round((done / total) * 100) : 0)
export const mb = (bytes: number) => (bytes / 1048576).toFixed(1)

/** The QR panel's timing: a new code every minute, none after five, retries within 65 s of each code. */
export const QR_RENEW_MS = 60_000
export const QR_EXPIRE_MS = 300_000
export const QR_RETRY_WINDOW_MS = 65_000
