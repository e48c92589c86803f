// Receiving an athlete's vault from the phone over a PeerJS data connection:
// the transport (WebRTC servers, the signalling server, the peer), the codes
// and the QR link, and the receiver that checks the phone's messages in order
// and hands back the verified bytes. The live-session viewer shares the
// transport and the code sanitiser.
import { DEFAULT_ICE_SERVERS, outsideAddresses, signallingServer } from '../platform/outsideAddresses'
import { sha256HexBytes } from '../imports/hash'

export const syncErrors = Object.freeze({
  PEER_UNAVAILABLE: 'PEER_UNAVAILABLE',
  CHECKSUM: 'CHECKSUM',
  TOO_LARGE: 'TOO_LARGE',
  TIMEOUT: 'TIMEOUT',
  PROTOCOL: 'PROTOCOL',
  BAD_PROTO: 'BAD_PROTO',
  DISCONNECTED: 'DISCONNECTED',
  SERVICE_UNREACHABLE: 'SERVICE_UNREACHABLE',
  NO_VAULT: 'NO_VAULT',
  ABORTED: 'ABORTED',
} as const)

export type SyncErrorCode = (typeof syncErrors)[keyof typeof syncErrors]

/** The peer errors by which the peer library says that its signalling service cannot be reached. */
const SERVICE_FAILURES: ReadonlySet<string> = new Set(['network', 'server-error', 'socket-error', 'socket-closed'])

/** The codes the phone is told about when the transfer ends with them. */
const SENT_TO_PHONE: ReadonlySet<string> = new Set(['CHECKSUM', 'TOO_LARGE', 'TIMEOUT', 'PROTOCOL', 'ABORTED'])

export class SyncError extends Error {
  readonly code: SyncErrorCode
  constructor(code: SyncErrorCode) {
    super(code)
    this.name = 'SyncError'
    this.code = code
  }
}

export const SYNC_MAX_BYTES = 52_428_800
export const SYNC_MAX_CHUNK = 262_144
export const SYNC_IDLE_MS = 120_000
export const SYNC_RETRY_BACKOFF_MS = 3_000
export const SYNC_PEER_PREFIX = 'vtsync-'
export const SYNC_PROTO = 1
export const SYNC_APP_VERSION = '1.0.1'
/** How long the connection outlives the acknowledgement, so that the phone gets it before the channel closes. */
export const SYNC_ACK_GRACE_MS = 1_000

/** The WebRTC servers of the sync, in the order PeerJS is given them. */
export const syncIceConfig: readonly RTCIceServer[] = DEFAULT_ICE_SERVERS

/** The servers in force: the sync configuration, unless the outside addresses say otherwise. */
export function syncIceServers(): RTCIceServer[] {
  return outsideAddresses().iceServers.map((s) => ({ ...s }))
}

/** Upper case, A-Z and 0-9 only, at most 12 characters. */
export function sanitizeSyncCode(text: unknown): string {
  return String(text ?? '').toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 12)
}

export const SYNC_CODE_MIN = 6

export function isSyncCodeReady(text: unknown): boolean {
  return sanitizeSyncCode(text).length >= SYNC_CODE_MIN
}

export const SYNC_CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789'
const BASE64URL = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'

type RandomBytes = (n: number) => Uint8Array
const platformRandom: RandomBytes = (n) => crypto.getRandomValues(new Uint8Array(n))

/** Six characters of the 31-letter alphabet, by rejection sampling one byte at a time. */
export function newSyncCode(random: RandomBytes = platformRandom): string {
  const limit = 8 * SYNC_CODE_ALPHABET.length
  let out = ''
  while (out.length < 6) {
    const b = random(1)[0]
    if (b >= limit) continue
    out += SYNC_CODE_ALPHABET[b % SYNC_CODE_ALPHABET.length]
  }
  return out
}

/** Sixteen base64url characters from the low 6 bits of 16 random bytes. */
export function newSyncPassphrase(random: RandomBytes = platformRandom): string {
  return Array.from(random(16), (b) => BASE64URL[b & 63]).join('')
}

/** The companion app's web edition, where the QR link opens. */
export const SYNC_LINK_BASE = 'https://app.ventora.app/'

export function syncLink(code: string, passphrase: string, base: string = SYNC_LINK_BASE): string {
  return `${base}?sync=${code}&k=${encodeURIComponent(passphrase)}`
}

/** The QR image of a link: a PNG data address, margin 1, 240 px wide. */
export async function renderSyncQr(link: string): Promise<string> {
  const QR = await import('qrcode')
  return QR.toDataURL(link, { margin: 1, width: 240 })
}

// The part of PeerJS that the receiver uses, so that tests can give a fake pair.
export interface SyncConnection {
  on(event: 'open' | 'close', cb: () => void): unknown
  on(event: 'data', cb: (data: unknown) => void): unknown
  on(event: 'error', cb: (err: unknown) => void): unknown
  send(data: unknown): unknown
  close(): void
}

export interface SyncPeer {
  on(event: 'open', cb: (id: string) => void): unknown
  on(event: 'error', cb: (err: { type?: string } | unknown) => void): unknown
  connect(peerId: string, options?: { reliable?: boolean; serialization?: string }): SyncConnection
  destroy(): void
}

/** Options of PeerJS's Peer: the signalling server in force and the WebRTC servers. */
export function syncPeerOptions(): Record<string, unknown> {
  return { ...signallingServer(), config: { iceServers: syncIceServers() }, debug: 0 }
}

/** A new PeerJS peer with an identifier chosen by the signalling service. */
export async function createSyncPeer(): Promise<SyncPeer> {
  const { Peer } = await import('peerjs')
  return new Peer(syncPeerOptions() as never) as unknown as SyncPeer
}

export type SyncPhase = 'idle' | 'connecting' | 'hello' | 'meta' | 'receiving' | 'verifying' | 'done' | 'error'

export interface SyncMeta {
  totalBytes: number
  chunkCount: number
  sha256: string
  exportedAt: string | null
  entryCount: number | null
}

export interface SyncResult {
  bytes: Uint8Array
  meta: SyncMeta
}

export interface SyncReceiverOptions {
  appVersion?: string
  onPhase?: (phase: SyncPhase) => void
  onProgress?: (p: { doneBytes: number; totalBytes: number }) => void
  idleTimeoutMs?: number
  retryWindowMs?: number
  retryBackoffMs?: number
  createPeer?: () => SyncPeer | Promise<SyncPeer>
  /** The clock of the retry window (tests fix it with fake timers). */
  now?: () => number
}

export interface SyncReceiver {
  connect(code: string): Promise<SyncResult>
  abort(): void
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function asBytes(data: unknown): Uint8Array | null {
  if (data instanceof Uint8Array) return data
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  return null
}

export function createSyncReceiver(options: SyncReceiverOptions = {}): SyncReceiver {
  const idleMs = options.idleTimeoutMs ?? SYNC_IDLE_MS
  const retryWindow = options.retryWindowMs ?? 0
  const backoff = options.retryBackoffMs ?? SYNC_RETRY_BACKOFF_MS
  const now = options.now ?? (() => Date.now())
  const createPeer = options.createPeer ?? createSyncPeer
  const appVersion = String(options.appVersion ?? '').slice(0, 32)

  let phase: SyncPhase = 'idle'
  let ended = false
  // Whether the peer got its identifier from the signalling service.
  let registered = false
  let timer: ReturnType<typeof setTimeout> | null = null
  let peer: SyncPeer | null = null
  let conn: SyncConnection | null = null
  let started = 0
  let target = ''
  let meta: SyncMeta | null = null
  let chunks: Uint8Array[] = []
  let expected = 0
  let received = 0
  let settle: { resolve: (r: SyncResult) => void; reject: (e: SyncError) => void } | null = null

  const setPhase = (p: SyncPhase) => {
    phase = p
    options.onPhase?.(p)
  }
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  const startIdle = () => {
    stopTimer()
    timer = setTimeout(() => fail(syncErrors.TIMEOUT), idleMs)
  }
  const teardown = () => {
    stopTimer()
    const c = conn
    const p = peer
    conn = null
    peer = null
    try {
      c?.close()
    } catch {
      /* already closed */
    }
    try {
      p?.destroy()
    } catch {
      /* already gone */
    }
    chunks = []
  }
  const fail = (code: SyncErrorCode, tellPhone = SENT_TO_PHONE.has(code)) => {
    if (ended) return
    ended = true
    setPhase('error')
    if (tellPhone && conn) {
      try {
        conn.send({ type: 'syncError', code })
      } catch {
        /* a failed send is ignored */
      }
    }
    teardown()
    settle?.reject(new SyncError(code))
  }
  const succeed = (bytes: Uint8Array) => {
    if (ended) return
    ended = true
    try {
      conn?.send({ type: 'syncAck', ok: true })
    } catch {
      /* a failed send is ignored */
    }
    setPhase('done')
    const m = meta!
    stopTimer()
    chunks = []
    setTimeout(teardown, SYNC_ACK_GRACE_MS)
    settle?.resolve({ bytes, meta: m })
  }

  const verify = async () => {
    setPhase('verifying')
    stopTimer()
    const m = meta!
    const bytes = new Uint8Array(received)
    let at = 0
    for (const c of chunks) {
      bytes.set(c, at)
      at += c.length
    }
    chunks = []
    if (bytes.length !== m.totalBytes) return fail(syncErrors.CHECKSUM)
    let digest: string
    try {
      digest = await sha256HexBytes(bytes)
    } catch {
      return fail(syncErrors.CHECKSUM)
    }
    if (ended) return
    if (digest.toLowerCase() !== m.sha256.toLowerCase()) return fail(syncErrors.CHECKSUM)
    succeed(bytes)
  }

  const onMessage = (from: SyncConnection, msg: unknown) => {
    if (ended || from !== conn) return
    if (!isObject(msg)) return fail(syncErrors.PROTOCOL)
    startIdle()
    switch (msg.type) {
      case 'syncError':
        return fail(msg.code === syncErrors.NO_VAULT ? syncErrors.NO_VAULT : syncErrors.PROTOCOL, false)
      case 'syncMode':
        if (phase !== 'hello') return fail(syncErrors.PROTOCOL)
        if (msg.mode === 'receive') return fail(syncErrors.NO_VAULT, true)
        if (msg.mode !== 'send') return fail(syncErrors.PROTOCOL)
        return setPhase('meta')
      case 'syncMeta': {
        if (phase !== 'meta') return fail(syncErrors.PROTOCOL)
        const total = Number(msg.totalBytes)
        if (msg.totalBytes === null || typeof msg.totalBytes === 'boolean' || !Number.isFinite(total) || total < 0) {
          return fail(syncErrors.PROTOCOL)
        }
        if (total > SYNC_MAX_BYTES) return fail(syncErrors.TOO_LARGE)
        meta = {
          totalBytes: total,
          chunkCount: typeof msg.chunkCount === 'number' ? msg.chunkCount : 0,
          sha256: String(msg.sha256 ?? ''),
          exportedAt: msg.exportedAt == null ? null : (msg.exportedAt as string),
          entryCount: typeof msg.entryCount === 'number' ? msg.entryCount : null,
        }
        chunks = []
        expected = 0
        received = 0
        setPhase('receiving')
        options.onProgress?.({ doneBytes: 0, totalBytes: total })
        return
      }
      case 'syncChunk': {
        if (phase !== 'receiving' || msg.seq !== expected) return fail(syncErrors.PROTOCOL)
        const data = asBytes(msg.data)
        if (!data) return fail(syncErrors.PROTOCOL)
        if (data.length > SYNC_MAX_CHUNK || received + data.length > meta!.totalBytes) return fail(syncErrors.TOO_LARGE)
        chunks.push(data)
        expected += 1
        received += data.length
        options.onProgress?.({ doneBytes: received, totalBytes: meta!.totalBytes })
        return
      }
      case 'syncEnd':
        if (phase !== 'receiving') return fail(syncErrors.PROTOCOL)
        void verify()
        return
      default:
        return fail(syncErrors.PROTOCOL)
    }
  }

  const openConnection = () => {
    if (ended || !peer) return
    const c = peer.connect(SYNC_PEER_PREFIX + target, { reliable: true, serialization: 'binary' })
    conn = c
    c.on('open', () => {
      if (ended || c !== conn) return
      startIdle()
      setPhase('hello')
      try {
        c.send({ type: 'syncHello', proto: SYNC_PROTO, client: 'dashboard', appVersion })
      } catch {
        fail(syncErrors.DISCONNECTED)
      }
    })
    c.on('data', (d: unknown) => onMessage(c, d))
    c.on('close', () => {
      if (ended || c !== conn) return
      fail(syncErrors.DISCONNECTED)
    })
    c.on('error', () => {
      if (ended || c !== conn) return
      fail(syncErrors.DISCONNECTED)
    })
  }

  const onPeerError = (err: unknown) => {
    if (ended) return
    const type = isObject(err) ? err.type : undefined
    // The signalling service never answered: nothing was connected, so it is not a lost connection.
    if (!registered && typeof type === 'string' && SERVICE_FAILURES.has(type)) return fail(syncErrors.SERVICE_UNREACHABLE)
    if (type === 'peer-unavailable') {
      if (retryWindow > 0 && now() - started < retryWindow) {
        const old = conn
        conn = null
        try {
          old?.close()
        } catch {
          /* already closed */
        }
        stopTimer()
        timer = setTimeout(() => {
          timer = null
          openConnection()
        }, backoff)
        return
      }
      return fail(syncErrors.PEER_UNAVAILABLE)
    }
    fail(syncErrors.DISCONNECTED)
  }

  return {
    connect(code: string): Promise<SyncResult> {
      return new Promise<SyncResult>((resolve, reject) => {
        settle = { resolve, reject }
        if (ended) return reject(new SyncError(syncErrors.ABORTED))
        target = sanitizeSyncCode(code)
        started = now()
        setPhase('connecting')
        if (retryWindow <= 0) startIdle()
        Promise.resolve()
          .then(() => createPeer())
          .then(
            (p) => {
              if (ended) {
                try {
                  p.destroy()
                } catch {
                  /* already gone */
                }
                return
              }
              peer = p
              p.on('open', () => {
                registered = true
                openConnection()
              })
              p.on('error', onPeerError)
            },
            () => fail(syncErrors.DISCONNECTED),
          )
      })
    },
    abort(): void {
      fail(syncErrors.ABORTED)
    },
  }
}

/** The text key of a sync failure, by its code. */
export function syncErrorKey(code: unknown): string {
  switch (code) {
    case syncErrors.PEER_UNAVAILABLE:
      return 'athleteSync.err.peerUnavailable'
    case syncErrors.CHECKSUM:
      return 'athleteSync.err.checksum'
    case syncErrors.TOO_LARGE:
      return 'athleteSync.err.tooLarge'
    case syncErrors.TIMEOUT:
      return 'athleteSync.err.timeout'
    case syncErrors.PROTOCOL:
    case syncErrors.BAD_PROTO:
      return 'athleteSync.err.protocol'
    case syncErrors.NO_VAULT:
      return 'athleteSync.err.noVault'
    case syncErrors.SERVICE_UNREACHABLE:
      return 'athleteSync.err.serviceUnreachable'
    default:
      return 'athleteSync.err.disconnected'
  }
}
