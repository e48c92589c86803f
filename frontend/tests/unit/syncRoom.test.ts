// @vitest-environment node
// The phone sync's receiver against a fake peer pair and a scripted phone:
// a whole transfer, every way it ends with a code, the retries of the QR
// window, and the codes, passphrases and links it is started with.
import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  SYNC_MAX_BYTES, createSyncReceiver, newSyncCode, newSyncPassphrase, sanitizeSyncCode, syncErrorKey, syncIceConfig,
  syncIceServers, syncLink, syncPeerOptions, type SyncPhase,
} from '../../src/services/syncRoom'
import { FakeNetwork, scriptedPhone, type PhoneScript } from '../fixtures/syncPhone'

afterEach(() => {
  vi.useRealTimers()
  delete (globalThis as any).__VT_OUTSIDE_ADDRESSES__
})

const bytesOf = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7) % 251)

async function transfer(script: PhoneScript = {}, bytes = bytesOf(2500)) {
  const net = new FakeNetwork()
  const phone = scriptedPhone(net, 'ABC234', bytes, script)
  const phases: SyncPhase[] = []
  const progress: number[] = []
  const rx = createSyncReceiver({
    appVersion: '1.0.1',
    createPeer: net.createPeer,
    onPhase: (p) => phases.push(p),
    onProgress: (p) => progress.push(p.doneBytes),
  })
  const outcome = await rx.connect('abc-234').then((r) => ({ ok: r }), (e) => ({ code: e.code as string }))
  await new Promise((r) => setTimeout(r, 0))
  return { outcome, phases, progress, phone, net }
}

describe('codes, passphrases and links', () => {
  it.each([
    ['ab c-12 3x', 'ABC123X'],
    ['  q2w3e4r5t6y7u8i9 ', 'Q2W3E4R5T6Y7'],
    ['àé!?', ''],
    [null, ''],
  ])('sanitises %j to %j', (input, out) => {
    expect(sanitizeSyncCode(input)).toBe(out)
  })

  it('draws codes by rejection sampling over the 31 letters', () => {
    const feed = [248, 255, 0, 30, 31, 247, 100, 62]
    const random = (n: number) => Uint8Array.from(feed.splice(0, n))
    // 248 and 255 are discarded; 0→A, 30→9, 31→A, 247→247%31=30→9, 100→100%31=7→H
    expect(newSyncCode(random)).toBe('A9A9H' + 'ABCDEFGHJKMNPQRSTUVWXYZ23456789'[62 % 31])
  })

  it('maps the low 6 bits of 16 bytes onto base64url', () => {
    const p = newSyncPassphrase(() => Uint8Array.from({ length: 16 }, (_, i) => i * 16 + 62))
    expect(p).toHaveLength(16)
    expect(p[0]).toBe('-')
    expect(p).toMatch(/^[A-Za-z0-9_-]{16}$/)
  })

  it('builds the link with the passphrase URL-encoded', () => {
    expect(syncLink('ABC234', 'a b&c', 'https://x.test/')).toBe('https://x.test/?sync=ABC234&k=a%20b%26c')
  })

  it('gives PeerJS the WebRTC servers in order, or the outside addresses of a test', () => {
    expect(syncIceConfig.map((s) => s.urls)).toEqual([
      'stun:stun.l.google.com:19302', 'stun:stun1.l.google.com:19302', 'stun:stun.cloudflare.com:3478',
      ['turn:relay.ventora.app:3478', 'turn:relay.ventora.app:3478?transport=tcp', 'turns:relay.ventora.app:5349', 'turns:relay.ventora.app:5349?transport=tcp'],
    ])
    expect(syncIceConfig[3]).toMatchObject({ username: 'ventora', credential: 'vtRelay5hQ8dW3tY6kS1jF0g' })
    expect(syncIceServers()).toEqual(syncIceConfig)
    ;(globalThis as any).__VT_OUTSIDE_ADDRESSES__ = { iceServers: [], signalling: 'http://127.0.0.1:9000/' }
    expect(syncPeerOptions()).toMatchObject({ host: '127.0.0.1', port: 9000, secure: false, path: '/', config: { iceServers: [] } })
  })

  it.each([
    ['PEER_UNAVAILABLE', 'athleteSync.err.peerUnavailable'],
    ['BAD_PROTO', 'athleteSync.err.protocol'],
    ['ABORTED', 'athleteSync.err.disconnected'],
    ['SOMETHING', 'athleteSync.err.disconnected'],
  ])('%s shows %s', (code, key) => expect(syncErrorKey(code)).toBe(key))
})

describe('a transfer', () => {
  it('receives, verifies and acknowledges the vault', async () => {
    const bytes = bytesOf(2500)
    const { outcome, phases, progress, phone } = await transfer({}, bytes)
    expect('ok' in outcome && outcome.ok.bytes).toEqual(bytes)
    expect('ok' in outcome && outcome.ok.meta).toEqual({
      totalBytes: 2500, chunkCount: 3, sha256: expect.any(String), exportedAt: '2024-05-01T10:00:00.000Z', entryCount: 3,
    })
    expect(phases).toEqual(['connecting', 'hello', 'meta', 'receiving', 'verifying', 'done'])
    expect(progress).toEqual([0, 1000, 2000, 2500])
    expect(phone.received).toEqual([
      { type: 'syncHello', proto: 1, client: 'dashboard', appVersion: '1.0.1' },
      { type: 'syncAck', ok: true },
    ])
  })

  it('accepts an upper-case digest', async () => {
    const { outcome } = await transfer({
      messages: (b, sha) => [{ type: 'syncMeta', totalBytes: b.length, sha256: sha.toUpperCase() }, { type: 'syncChunk', seq: 0, data: b }, { type: 'syncEnd' }],
    }, bytesOf(10))
    expect(outcome).toHaveProperty('ok')
  })

  const meta = (b: Uint8Array, sha: string, over: Record<string, unknown> = {}) => ({ type: 'syncMeta', totalBytes: b.length, sha256: sha, ...over })
  it.each<[string, PhoneScript, string, boolean]>([
    ['a phone that asks to receive', { mode: 'receive' }, 'NO_VAULT', true],
    ['an unknown mode', { mode: 'both' }, 'PROTOCOL', true],
    ['chunk 1 before chunk 0', { messages: (b, s) => [meta(b, s), { type: 'syncChunk', seq: 1, data: b }] }, 'PROTOCOL', true],
    ['a second meta', { messages: (b, s) => [meta(b, s), meta(b, s)] }, 'PROTOCOL', true],
    ['a chunk without bytes', { messages: (b, s) => [meta(b, s), { type: 'syncChunk', seq: 0, data: 'abc' }] }, 'PROTOCOL', true],
    ['an unknown type', { messages: () => [{ type: 'syncHi' }] }, 'PROTOCOL', true],
    ['a message that is not an object', { messages: () => ['syncEnd'] }, 'PROTOCOL', true],
    ['a negative size', { messages: (b, s) => [meta(b, s, { totalBytes: -1 })] }, 'PROTOCOL', true],
    ['a size above 50 MiB', { messages: (b, s) => [meta(b, s, { totalBytes: SYNC_MAX_BYTES + 1 })] }, 'TOO_LARGE', true],
    ['a chunk above 256 KiB', { messages: (_b, s) => [meta(bytesOf(300000), s), { type: 'syncChunk', seq: 0, data: bytesOf(262145) }] }, 'TOO_LARGE', true],
    ['one byte more than announced', { messages: (b, s) => [meta(b, s, { totalBytes: 9 }), { type: 'syncChunk', seq: 0, data: b }] }, 'TOO_LARGE', true],
    ['one byte fewer than announced', { messages: (b, s) => [meta(b, s, { totalBytes: 11 }), { type: 'syncChunk', seq: 0, data: b }, { type: 'syncEnd' }] }, 'CHECKSUM', true],
    ['a wrong digest', { messages: (b) => [meta(b, 'ab'.repeat(32)), { type: 'syncChunk', seq: 0, data: b }, { type: 'syncEnd' }] }, 'CHECKSUM', true],
    ['the phone reporting NO_VAULT', { messages: () => [{ type: 'syncError', code: 'NO_VAULT' }] }, 'NO_VAULT', false],
    ['the phone reporting another error', { messages: () => [{ type: 'syncError', code: 'BAD_PROTO' }] }, 'PROTOCOL', false],
  ])('%s ends with %s', async (_name, script, code, told) => {
    const { outcome, phases, phone } = await transfer(script, bytesOf(10))
    expect(outcome).toEqual({ code })
    expect(phases.at(-1)).toBe('error')
    const sent = phone.received.filter((m: any) => m.type === 'syncError')
    expect(sent).toEqual(told ? [{ type: 'syncError', code }] : [])
  })

  it('accepts a size of exactly 50 MiB', async () => {
    const net = new FakeNetwork()
    scriptedPhone(net, 'ABC234', bytesOf(1), { messages: (_b, s) => [{ type: 'syncMeta', totalBytes: SYNC_MAX_BYTES, sha256: s }] })
    const phases: SyncPhase[] = []
    const rx = createSyncReceiver({ createPeer: net.createPeer, onPhase: (p) => phases.push(p) })
    const done = rx.connect('ABC234').catch((e) => e.code)
    await vi.waitFor(() => expect(phases).toContain('receiving'))
    rx.abort()
    expect(await done).toBe('ABORTED')
  })

  it('ends with PEER_UNAVAILABLE at once for a typed code nobody waits under', async () => {
    const net = new FakeNetwork()
    const rx = createSyncReceiver({ createPeer: net.createPeer })
    await expect(rx.connect('ZZZZZZ')).rejects.toMatchObject({ code: 'PEER_UNAVAILABLE' })
    expect(net.connectAttempts).toBe(1)
    expect(net.peers[0].destroyed).toBe(true)
  })

  it('ends with DISCONNECTED when the phone closes, or the peer cannot be made', async () => {
    const net = new FakeNetwork()
    net.register('vtsync-ABC234', (conn) => conn.on('data', () => conn.close()))
    await expect(createSyncReceiver({ createPeer: net.createPeer }).connect('ABC234')).rejects.toMatchObject({ code: 'DISCONNECTED' })
    const broken = createSyncReceiver({ createPeer: () => { throw new Error('no WebRTC') } })
    await expect(broken.connect('ABC234')).rejects.toMatchObject({ code: 'DISCONNECTED' })
  })

  it.each(['server-error', 'network', 'socket-error', 'socket-closed'])(
    'ends with SERVICE_UNREACHABLE when the signalling service fails with %s before the peer is registered',
    async (type) => {
      const net = new FakeNetwork()
      net.serviceDown = type
      net.register('vtsync-ABC234', () => {})
      await expect(createSyncReceiver({ createPeer: net.createPeer }).connect('ABC234')).rejects.toMatchObject({ code: 'SERVICE_UNREACHABLE' })
      expect(net.connectAttempts).toBe(0)
      expect(net.peers[0].destroyed).toBe(true)
      expect(syncErrorKey('SERVICE_UNREACHABLE')).toBe('athleteSync.err.serviceUnreachable')
    },
  )

  it('times out after 120 s of silence, and tells the phone', async () => {
    vi.useFakeTimers()
    const net = new FakeNetwork()
    const phone = scriptedPhone(net, 'ABC234', bytesOf(5), { silent: true })
    const rx = createSyncReceiver({ createPeer: net.createPeer })
    const done = rx.connect('ABC234').catch((e) => e.code)
    await vi.advanceTimersByTimeAsync(119_000)
    expect(phone.received).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(2_000)
    expect(await done).toBe('TIMEOUT')
    expect(phone.received.at(-1)).toEqual({ type: 'syncError', code: 'TIMEOUT' })
  })

  it('aborts, telling the phone, and ignores everything afterwards', async () => {
    const net = new FakeNetwork()
    const phone = scriptedPhone(net, 'ABC234', bytesOf(5), { silent: true })
    const phases: SyncPhase[] = []
    const rx = createSyncReceiver({ createPeer: net.createPeer, onPhase: (p) => phases.push(p) })
    const done = rx.connect('ABC234').catch((e) => e.code)
    await vi.waitFor(() => expect(phases).toContain('hello'))
    rx.abort()
    rx.abort()
    expect(await done).toBe('ABORTED')
    await new Promise((r) => setTimeout(r, 0))
    expect(phone.received.at(-1)).toEqual({ type: 'syncError', code: 'ABORTED' })
    expect(phases.filter((p) => p === 'error')).toHaveLength(1)
  })
})

describe('the retry window of the QR link', () => {
  it('tries every 3 s until the phone registers', async () => {
    vi.useFakeTimers()
    const net = new FakeNetwork()
    const rx = createSyncReceiver({ createPeer: net.createPeer, retryWindowMs: 65_000, now: () => Date.now() })
    const done = rx.connect('ABC234').then((r) => r.bytes.length, (e) => e.code)
    await vi.advanceTimersByTimeAsync(7_000)
    expect(net.connectAttempts).toBe(3)
    scriptedPhone(net, 'ABC234', bytesOf(40))
    await vi.advanceTimersByTimeAsync(3_000)
    expect(await done).toBe(40)
    expect(net.connectAttempts).toBe(4)
  })

  it('gives up with PEER_UNAVAILABLE when the window is over', async () => {
    vi.useFakeTimers()
    const net = new FakeNetwork()
    const rx = createSyncReceiver({ createPeer: net.createPeer, retryWindowMs: 65_000, now: () => Date.now() })
    const done = rx.connect('ABC234').catch((e) => e.code)
    await vi.advanceTimersByTimeAsync(70_000)
    expect(await done).toBe('PEER_UNAVAILABLE')
    expect(net.connectAttempts).toBe(23)
  })
})
