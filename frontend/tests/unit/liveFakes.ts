// Stand-ins for a PeerJS peer, its data connections and calls, and a
// microphone stream, for the live viewer's tests.
import type { RoomDataConnection, RoomMediaCall, RoomPeer } from '../../src/services/roomObserver'

class Emitter {
  private handlers = new Map<string, Array<(...a: any[]) => void>>()
  on(event: string, cb: (...a: any[]) => void) {
    const list = this.handlers.get(event) ?? []
    list.push(cb)
    this.handlers.set(event, list)
    return this
  }
  emit(event: string, ...args: any[]) {
    for (const cb of this.handlers.get(event) ?? []) cb(...args)
  }
}

export class FakeConnection extends Emitter implements RoomDataConnection {
  sent: any[] = []
  closed = false
  /** What the channel still holds to send. */
  dataChannel: { bufferedAmount: number } | null = null
  constructor(readonly peer: string) {
    super()
  }
  send(data: unknown) {
    if (this.closed) throw new Error('closed')
    this.sent.push(data)
  }
  close() {
    if (this.closed) return
    this.closed = true
    this.emit('close')
  }
  /** The athlete's side sends a message. */
  receive(msg: unknown) {
    this.emit('data', msg)
  }
}

export class FakeCall extends Emitter implements RoomMediaCall {
  answered: MediaStream | undefined | null = null
  closed = false
  constructor(readonly stream?: MediaStream) {
    super()
  }
  answer(stream?: MediaStream) {
    this.answered = stream
  }
  close() {
    this.closed = true
  }
}

export class FakePeer extends Emitter implements RoomPeer {
  connections: FakeConnection[] = []
  calls: Array<{ id: string; stream: MediaStream; call: FakeCall }> = []
  destroyed = false
  connect(id: string) {
    const c = new FakeConnection(id)
    this.connections.push(c)
    return c
  }
  call(id: string, stream: MediaStream) {
    const call = new FakeCall(stream)
    this.calls.push({ id, stream, call })
    return call
  }
  destroy() {
    this.destroyed = true
  }
  get last() {
    return this.connections[this.connections.length - 1]
  }
  /** The room under the code does not exist (yet). */
  unavailable() {
    this.emit('error', Object.assign(new Error('Could not connect to peer'), { type: 'peer-unavailable' }))
  }
}

export interface FakeTrack {
  kind: 'audio'
  enabled: boolean
  stopped: boolean
  stop(): void
}

export function fakeMic(): MediaStream & { track: FakeTrack } {
  const track: FakeTrack = { kind: 'audio', enabled: true, stopped: false, stop() { this.stopped = true } }
  return {
    track,
    getTracks: () => [track],
    getAudioTracks: () => [track],
  } as unknown as MediaStream & { track: FakeTrack }
}

/** Lets the promise callbacks queued so far run. */
export const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve()
}
