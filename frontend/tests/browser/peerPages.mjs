// What the tests that connect two pages over WebRTC share: PeerJS's browser
// bundle as a script text (for a page that has no PeerJS of its own), a
// Chromium page on loopback with the fake microphone, and the page-side
// helpers (a PeerJS client on the loopback signalling server, the messages
// and events it records) that run the same in the window and in Chromium.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { serveFolder } from './server.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const frontend = join(here, '..', '..')
export const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'

/** PeerJS 1.5.5's browser bundle: defines `window.peerjs` and `window.Peer`. */
export const PEERJS_SCRIPT = readFileSync(join(frontend, 'node_modules', 'peerjs', 'dist', 'peerjs.min.js'), 'utf8')

/**
 * The page-side helpers, as a script text: `window.__peerTest` with
 * `open(id, signalling)` (a PeerJS client with host candidates only),
 * `connect(id)`, `send(data)`, `closeConn()`, audio calls (`callPeer(id)`,
 * answered with the microphone; `playRemote()`, `setSending(on)`,
 * `audioReceived()`, `closeCall()`) and the record of what happened.
 */
export const PEER_HELPERS = `(function () {
  if (window.__peerTest) return;
  const t = { events: [], texts: [], binaries: [], conn: null, peer: null, call: null, remoteStream: null, localStream: null };
  const note = (what, extra) => t.events.push(Object.assign({ what, at: Date.now() }, extra || {}));
  const digest = async (buf) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', buf)))
    .map((b) => b.toString(16).padStart(2, '0')).join('');
  function watch(conn) {
    t.conn = conn;
    conn.on('open', () => note('open', { peer: conn.peer }));
    conn.on('close', () => note('close'));
    conn.on('error', (e) => note('error', { type: e && e.type, message: String(e && e.message || e) }));
    conn.on('iceStateChanged', (s) => note('ice', { state: s }));
    conn.on('data', async (d) => {
      if (typeof d === 'string') { t.texts.push(d); return note('text') }
      const buf = d instanceof ArrayBuffer ? d : ArrayBuffer.isView(d) ? d.buffer.slice(d.byteOffset, d.byteOffset + d.byteLength) : null;
      if (!buf) return note('other', { value: JSON.stringify(d) });
      t.binaries.push({ size: buf.byteLength, sha256: await digest(buf) });
      note('binary');
    });
  }
  t.reset = () => {
    if (t.peer) t.peer.destroy();
    if (t.localStream) t.localStream.getTracks().forEach((track) => track.stop());
    Object.assign(t, { events: [], texts: [], binaries: [], conn: null, peer: null, call: null, remoteStream: null, localStream: null });
  };
  t.open = (id, signalling) => new Promise((resolve, reject) => {
    t.reset();
    const url = new URL(signalling);
    const peer = new window.Peer(id, {
      host: url.hostname, port: Number(url.port), path: url.pathname, secure: url.protocol === 'https:',
      config: { iceServers: [] }, debug: window.__peerDebug || 1,
    });
    t.peer = peer;
    peer.on('open', (got) => { note('peer-open', { id: got }); resolve(got) });
    peer.on('error', (e) => { note('peer-error', { type: e.type, message: String(e.message || e) }); reject(String(e.type || e)) });
    peer.on('connection', (conn) => { note('incoming', { peer: conn.peer }); watch(conn) });
    peer.on('call', (call) => {
      note('incoming-call', { peer: call.peer });
      t.call = call;
      call.on('stream', (s) => { t.remoteStream = s; note('stream', { tracks: s.getTracks().length }) });
      call.on('close', () => note('call-close'));
      navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { t.localStream = s; call.answer(s) },
        (e) => note('gum-error', { message: String(e) }));
    });
  });
  t.connect = (id) => { watch(t.peer.connect(id, { reliable: true })); };
  t.send = (data) => t.conn.send(data);
  t.sendBytes = async (size) => {
    const b = new Uint8Array(size);
    for (let i = 0; i < size; i++) b[i] = (i * 31 + (i >> 8)) & 255;
    const sha256 = await digest(b.buffer);
    t.conn.send(b.buffer);
    return { size, sha256 };
  };
  t.callPeer = async (id) => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    t.localStream = stream;
    const call = t.peer.call(id, stream);
    t.call = call;
    call.on('stream', (s) => { t.remoteStream = s; note('stream', { tracks: s.getTracks().length }) });
    call.on('close', () => note('call-close'));
    return stream.getTracks().length;
  };
  // The remote stream in an <audio> element, playing.
  t.playRemote = async () => {
    const audio = document.createElement('audio');
    audio.autoplay = true;
    audio.srcObject = t.remoteStream;
    document.body.appendChild(audio);
    t.audio = audio;
    // Not awaited to the end: the window's element has nothing of its own to play.
    await Promise.race([audio.play().catch((e) => note('play-error', { message: String(e) })),
      new Promise((r) => setTimeout(r, 1000))]);
    return audio.srcObject === t.remoteStream;
  };
  t.setSending = (on) => { t.localStream.getAudioTracks().forEach((track) => { track.enabled = on }) };
  // What the call received so far (Chromium's statistics).
  t.audioReceived = async () => {
    const stats = await t.call.peerConnection.getStats();
    let out = null;
    stats.forEach((r) => { if (r.type === 'inbound-rtp' && r.kind === 'audio') out = { bytes: r.bytesReceived, energy: r.totalAudioEnergy || 0 } });
    return out;
  };
  t.closeCall = () => t.call.close();
  t.closeConn = () => t.conn.close();
  t.seen = (what) => t.events.filter((e) => e.what === what).length;
  window.__peerTest = t;
})();`

/**
 * Debian's Chromium with the fake microphone, on a page of the built
 * front-end served on loopback, with PeerJS and the helpers loaded.
 */
export async function openChromiumPeer() {
  const server = await serveFolder(join(frontend, 'dist'))
  const profile = mkdtempSync(join(tmpdir(), 'vt-chromium-peer-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--autoplay-policy=no-user-gesture-required'],
    permissions: ['microphone'],
  })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(server.url + '#/')
  await page.addScriptTag({ content: PEERJS_SCRIPT })
  await page.addScriptTag({ content: PEER_HELPERS })
  return {
    page, context, errors,
    close: async () => {
      await context.close().catch(() => {})
      rmSync(profile, { recursive: true, force: true })
      await server.close()
    },
  }
}
