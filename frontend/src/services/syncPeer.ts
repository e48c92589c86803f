// The peer-to-peer transport the phone links share: the WebRTC servers given
// to PeerJS, the room-code sanitiser, and the creation of a PeerJS peer on the
// signalling server of the outside addresses. PeerJS is loaded on first use
// only, so it stays out of the start page's scripts.
import { signallingServer } from '../app/outsideAddresses'

/** The WebRTC servers handed to PeerJS as `config.iceServers`, in this order. */
export const syncIceConfig: ReadonlyArray<RTCIceServer> = Object.freeze([
  { urls: 'stun:stun.l.google.com:19302' },
  { urls: 'stun:stun1.l.google.com:19302' },
  { urls: 'stun:stun.cloudflare.com:3478' },
  {
    urls: [
      'turn:relay.ventora.app:3478',
      'turn:relay.ventora.app:3478?transport=tcp',
      'turns:relay.ventora.app:5349',
      'turns:relay.ventora.app:5349?transport=tcp',
    ],
    username: 'ventora',
    credential: 'vtRelay5hQ8dW3tY6kS1jF0g',
  },
])

/** Upper case, A to Z and 0 to 9 only, at most 12 characters. */
export function sanitizeSyncCode(text: unknown): string {
  return String(text ?? '')
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, '')
    .slice(0, 12)
}

/** The smallest code a coach may type. */
export const MIN_SYNC_CODE_LENGTH = 6

/**
 * A new PeerJS peer without a chosen identifier (the signalling server picks
 * one), on the signalling server in force, with the given WebRTC servers.
 */
export async function createSyncPeer(iceServers: ReadonlyArray<RTCIceServer> = syncIceConfig) {
  const { Peer } = await import('peerjs')
  const server = signallingServer()
  return new Peer({
    host: server.host,
    port: server.port,
    secure: server.secure,
    path: server.path,
    config: { iceServers: iceServers.map((s) => ({ ...s })) },
  })
}
