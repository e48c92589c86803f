// The live page's state fed by a stand-in peer, for the stats benchmark: a
// session is opened on a fake data connection and `feed` hands it stats
// messages of a run with its track, as the athlete's phone would send them.
import { useLiveSession } from '../../src/views/live/useLiveSession'

type Handler = (...a: any[]) => void
class Emitter {
  private h = new Map<string, Handler[]>()
  on(e: string, cb: Handler) {
    this.h.set(e, [...(this.h.get(e) ?? []), cb])
    return this
  }
  emit(e: string, ...a: any[]) {
    for (const cb of this.h.get(e) ?? []) cb(...a)
  }
}
class Conn extends Emitter {
  constructor(readonly peer: string) {
    super()
  }
  send() {}
  close() {}
}
class Peer extends Emitter {
  conn: Conn | null = null
  connect(id: string) {
    return (this.conn = new Conn(id))
  }
  call() {
    return Object.assign(new Emitter(), { answer() {}, close() {} })
  }
  destroy() {}
}

const M_PER_DEG = (6371000 * Math.PI) / 180
const message = (i: number) => {
  const lat = 46.07 + (i * 30) / M_PER_DEG
  return {
    type: 'roomStats',
    payload: {
      kind: 'cardio', mode: 'live', elapsedSec: i, calories: i / 10, hr: 140 + (i % 20), cadence: 170, speedKmh: 12, incline: 0,
      distanceM: i * 30, gps: { lat, lng: 11.12, newPoints: [[lat, 11.12]] },
    },
  }
}

export async function open() {
  const peer = new Peer()
  const live = useLiveSession()
  const fetch = async (url: string) => {
    const n = new URL(url).searchParams.get('latitude')!.split(',').length
    return new Response(JSON.stringify({ elevation: Array.from({ length: n }, (_, k) => 200 + k) }))
  }
  await live.connect('BENCH1', {
    createPeer: () => peer as any,
    getMic: () => Promise.reject(Object.assign(new Error('none'), { name: 'NotFoundError' })),
    elevationFetch: fetch as typeof globalThis.fetch,
  })
  peer.emit('open', 'bench')
  peer.conn!.emit('open')
  let next = 0
  let queued: unknown[] = []
  return {
    /** Hands `n` messages to the session; returns the milliseconds they took. */
    feed(n: number): number {
      const msgs = Array.from({ length: n }, () => message(next++))
      const c = peer.conn!
      const t0 = performance.now()
      for (const m of msgs) c.emit('data', m)
      return performance.now() - t0
    },
    /** Prepares `n` messages for `step`. */
    prepare(n: number) {
      queued = Array.from({ length: n }, () => message(next++))
    },
    /** Hands the next prepared message to the session, untimed. */
    step() {
      peer.conn!.emit('data', queued.shift())
    },
    points: () => live.series.value.t.length,
    leave: () => live.leave(),
  }
}
;(window as any).__vtLiveBench = { open }
