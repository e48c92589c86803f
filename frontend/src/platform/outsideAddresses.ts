// Every outside address the front-end reaches, in one place: the map tiles,
// the elevation service, the signalling server of the phone sync and the live
// session, the WebRTC (STUN and TURN) servers, and the default language-model
// server. Tests point them at loopback stand-ins by defining
// `__VT_OUTSIDE_ADDRESSES__` before the page's scripts run (the desktop test
// program does it for its window, the browser tests for their page); nothing
// else changes an address.

export interface OutsideAddresses {
  /** Map tiles: {s} is one of `tileSubdomains`, then {z}/{x}/{y}. */
  tiles: string
  tileSubdomains: string[]
  /** The Open-Meteo elevation service (GET with `latitude` and `longitude`). */
  elevation: string
  /** The PeerJS cloud signalling server: https, and wss for its socket. */
  signalling: string
  /** The language-model server a new report setting starts from. */
  languageModel: string
  /** The STUN and TURN servers of the peer-to-peer connections (tests give none: host candidates only). */
  iceServers: RTCIceServer[]
}

/** The relay's password, a configuration value. */
export const TURN_CREDENTIAL = 'vtRelay5hQ8dW3tY6kS1jF0g'
const TURN_HOST = 'relay.ventora.app'

/** Three public STUN servers, then the relay at four addresses. */
export const DEFAULT_ICE_SERVERS: readonly RTCIceServer[] = Object.freeze([
  { urls: 'stun:stun.l.google.com:19302' },
  { urls: 'stun:stun1.l.google.com:19302' },
  { urls: 'stun:stun.cloudflare.com:3478' },
  {
    urls: [
      `turn:${TURN_HOST}:3478`,
      `turn:${TURN_HOST}:3478?transport=tcp`,
      `turns:${TURN_HOST}:5349`,
      `turns:${TURN_HOST}:5349?transport=tcp`,
    ],
    username: 'ventora',
    credential: TURN_CREDENTIAL,
  },
])

export const DEFAULT_OUTSIDE_ADDRESSES: Readonly<OutsideAddresses> = Object.freeze({
  tiles: 'https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png',
  tileSubdomains: Object.freeze(['a', 'b', 'c']) as string[],
  elevation: 'https://api.open-meteo.com/v1/elevation',
  signalling: 'https://0.peerjs.com/',
  languageModel: 'http://localhost:11434',
  iceServers: DEFAULT_ICE_SERVERS as RTCIceServer[],
})

declare global {
  // eslint-disable-next-line no-var
  var __VT_OUTSIDE_ADDRESSES__: Partial<OutsideAddresses> | undefined
}

/**
 * The addresses in force: the defaults, with each member of
 * `globalThis.__VT_OUTSIDE_ADDRESSES__` of the right kind in place of its
 * default. Read again at every call.
 */
export function outsideAddresses(): Readonly<OutsideAddresses> {
  const given = globalThis.__VT_OUTSIDE_ADDRESSES__
  if (!given || typeof given !== 'object') return DEFAULT_OUTSIDE_ADDRESSES
  const out: OutsideAddresses = { ...DEFAULT_OUTSIDE_ADDRESSES }
  for (const key of ['tiles', 'elevation', 'signalling', 'languageModel'] as const) {
    const v = (given as Record<string, unknown>)[key]
    if (typeof v === 'string' && v !== '') out[key] = v
  }
  const subs = (given as Record<string, unknown>).tileSubdomains
  if (Array.isArray(subs) && subs.length > 0 && subs.every((s) => typeof s === 'string')) out.tileSubdomains = [...subs]
  const ice = (given as Record<string, unknown>).iceServers
  if (Array.isArray(ice) && ice.every((s) => typeof s === 'object' && s !== null)) out.iceServers = ice.map((s) => ({ ...s }))
  return Object.freeze(out)
}

/** One tile's address: the sub-domain server chosen by (x + y) mod their number. */
export function tileUrl(z: number, x: number, y: number): string {
  const a = outsideAddresses()
  const s = a.tileSubdomains[(((x + y) % a.tileSubdomains.length) + a.tileSubdomains.length) % a.tileSubdomains.length]
  return a.tiles.replace('{s}', s).replace('{z}', String(z)).replace('{x}', String(x)).replace('{y}', String(y))
}

/** The signalling server as PeerJS takes it. */
export function signallingServer(): { host: string; port: number; secure: boolean; path: string } {
  const u = new URL(outsideAddresses().signalling)
  const secure = u.protocol === 'https:' || u.protocol === 'wss:'
  return { host: u.hostname, port: u.port ? Number(u.port) : secure ? 443 : 80, secure, path: u.pathname || '/' }
}
