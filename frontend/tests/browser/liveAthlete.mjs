// The athlete's side of a live room, scripted for the tests: a PeerJS peer
// under "vtroom-" and the code that records what the coach sends, sends the
// room messages it is told to, answers the coach's call and can call the
// coach with its own (fake) microphone. Bundled into a page script.
import { Peer } from 'peerjs'

const state = { peer: null, conn: null, received: [], coachAudio: null, calls: [] }

function openRoom(code, server) {
  closeRoom()
  state.received = []
  return new Promise((resolve, reject) => {
    const peer = new Peer('vtroom-' + code, { ...server, config: { iceServers: [] } })
    state.peer = peer
    peer.on('open', () => resolve(peer.id))
    peer.on('error', (e) => reject(new Error(String(e && e.type))))
    peer.on('connection', (conn) => {
      conn.on('open', () => {
        state.conn = conn
      })
      conn.on('data', (d) => {
        if (conn === state.conn) state.received.push(d)
      })
      conn.on('close', () => {
        if (conn === state.conn) state.received.push({ type: '(closed)' })
      })
    })
    peer.on('call', (call) => {
      state.calls.push(call)
      call.answer()
      call.on('stream', (stream) => {
        state.coachAudio = stream
      })
    })
  })
}

function closeRoom() {
  try { state.peer?.destroy() } catch { /* gone */ }
  state.peer = null
  state.conn = null
  state.coachAudio = null
}

window.athlete = {
  openRoom,
  closeRoom,
  connected: () => !!(state.conn && state.conn.open),
  received: () => state.received.map((m) => JSON.parse(JSON.stringify(m))),
  send: (msg) => state.conn.send(msg),
  coachTrack: () => {
    const t = state.coachAudio?.getAudioTracks()[0]
    return t ? { kind: t.kind, readyState: t.readyState } : null
  },
  async callCoach() {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false })
    state.peer.call(state.conn.peer, stream)
  },
}
