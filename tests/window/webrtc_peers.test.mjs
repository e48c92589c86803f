// The window and a Chromium page as PeerJS peers through the loopback
// signalling server, host candidates only: the window's PeerJS client opens,
// connects and sends as Chromium's does; texts both ways, 10 MB of bytes in
// PeerJS's chunks both ways, a channel closed by either side, a peer that
// vanishes; audio calls both ways, heard by the window's pipeline (its
// `level`) and by Chromium, muted by the window's track. The release policy refuses the loopback socket that the test
// program's extra origins admit.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startSignallingServer } from '../../frontend/tests/browser/signallingServer.mjs'
import { openChromiumPeer, PEER_HELPERS, PEERJS_SCRIPT } from '../../frontend/tests/browser/peerPages.mjs'
import { PROGRAM, TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'

const TEN_MB = 10 * 1024 * 1024

// PeerJS's server keeps timers of its own running once it is closed: the
// test process ends shortly after everything here is done.
after(() => { setTimeout(() => process.exit(process.exitCode ?? 0), 500).unref() })

async function until(what, fn, ms = 30000) {
  const end = Date.now() + ms
  let last
  while (Date.now() < end) {
    // A page busy with a call can refuse one look; the next one counts.
    try { last = await fn() } catch (e) { last = String(e); await new Promise((r) => setTimeout(r, 100)); continue }
    if (last) return last
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`)
}

// The window's side: the program with the signalling server admitted.
async function openWindowPeer(signal) {
  const { env } = tempHome()
  const s = await startProgram({
    program: TEST_PROGRAM,
    env: {
      ...env,
      VT_TEST_LOOPBACK_ORIGINS: `${signal.origin} ${signal.socketOrigin}`,
      VT_TEST_OUTSIDE_ADDRESSES: JSON.stringify({ signalling: signal.address }),
      VT_TEST_AUDIO: '1',
    },
  })
  await s.exec(PEERJS_SCRIPT)
  await s.exec(PEER_HELPERS)
  return s
}

const win = {
  run: (s, body, args = []) => s.execAsync(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(async () => { ${body} }).then((v) => done({ v }), (e) => done({ e: String(e && e.message || e) }))`, args),
}
async function inWindow(s, body, args) {
  const r = await win.run(s, body, args)
  if (r.e !== undefined) throw new Error(`window: ${r.e}`)
  return r.v
}

describe('the window and Chromium as PeerJS peers', () => {
  let signal, chrome, s
  let n = 0
  const ids = () => { n += 1; return { w: `win${n}x${process.pid}`, c: `chr${n}x${process.pid}` } }

  before(async () => {
    signal = await startSignallingServer()
    chrome = await openChromiumPeer()
    s = await openWindowPeer(signal)
  })
  after(async () => {
    await s?.close()
    await chrome?.close()
    await signal?.close()
  })

  test('the window offers WebRTC to PeerJS, which takes it for a supported browser', async () => {
    const got = await s.exec(`return { rtc: typeof RTCPeerConnection, dc: typeof RTCDataChannel,
      sd: typeof RTCSessionDescription, ic: typeof RTCIceCandidate, supports: window.peerjs.util.supports,
      browser: window.peerjs.util.browser }`)
    assert.deepEqual([got.rtc, got.dc, got.sd, got.ic], ['function', 'function', 'function', 'function'])
    assert.equal(got.browser, 'safari')
    assert.equal(got.supports.browser, true)
    assert.equal(got.supports.webRTC, true)
    assert.equal(got.supports.data, true)
    assert.equal(got.supports.reliable, true)
  })

  test('the window connects to Chromium: texts both ways, then the window closes the channel', async () => {
    const id = ids()
    await chrome.page.evaluate(([i, a]) => window.__peerTest.open(i, a), [id.c, signal.address])
    assert.equal(await inWindow(s, `return await window.__peerTest.open(${JSON.stringify(id.w)}, ${JSON.stringify(signal.address)})`), id.w)
    await inWindow(s, `window.__peerTest.connect(${JSON.stringify(id.c)})`)
    await until('the window\'s channel to open', () => s.exec(`return window.__peerTest.seen('open') > 0`))
    await until('Chromium\'s channel to open', () => chrome.page.evaluate(() => window.__peerTest.seen('open') > 0))
    await inWindow(s, `window.__peerTest.send('ciao dalla finestra')`)
    await chrome.page.evaluate(() => window.__peerTest.send('hello from Chromium'))
    await until('Chromium to hear the text', () => chrome.page.evaluate(() => window.__peerTest.texts.length > 0))
    await until('the window to hear the text', () => s.exec(`return window.__peerTest.texts.length > 0`))
    assert.deepEqual(await chrome.page.evaluate(() => window.__peerTest.texts), ['ciao dalla finestra'])
    assert.deepEqual(await s.exec(`return window.__peerTest.texts`), ['hello from Chromium'])

    await inWindow(s, `window.__peerTest.closeConn()`)
    await until('Chromium to see the close', () => chrome.page.evaluate(() => window.__peerTest.seen('close') > 0))
    assert.ok(await s.exec(`return window.__peerTest.seen('close') > 0`))
    assert.equal(await s.exec(`return window.__peerTest.seen('error')`), 0)
  })

  test('Chromium connects to the window: 10 MB in PeerJS\'s chunks both ways, then Chromium closes the channel', async () => {
    const id = ids()
    await chrome.page.evaluate(([i, a]) => window.__peerTest.open(i, a), [id.c, signal.address])
    await inWindow(s, `return await window.__peerTest.open(${JSON.stringify(id.w)}, ${JSON.stringify(signal.address)})`)
    await chrome.page.evaluate((w) => window.__peerTest.connect(w), id.w)
    await until('the window\'s channel to open', () => s.exec(`return window.__peerTest.seen('open') > 0`))
    await until('Chromium\'s channel to open', () => chrome.page.evaluate(() => window.__peerTest.seen('open') > 0))

    const fromChrome = await chrome.page.evaluate((size) => window.__peerTest.sendBytes(size), TEN_MB)
    await until('the window to take 10 MB', () => s.exec(`return window.__peerTest.binaries.length > 0`), 120000)
    assert.deepEqual(await s.exec(`return window.__peerTest.binaries`), [fromChrome])

    const fromWindow = await inWindow(s, `return await window.__peerTest.sendBytes(${TEN_MB})`)
    await until('Chromium to take 10 MB', () => chrome.page.evaluate(() => window.__peerTest.binaries.length > 0), 120000)
    assert.deepEqual(await chrome.page.evaluate(() => window.__peerTest.binaries), [fromWindow])

    await chrome.page.evaluate(() => window.__peerTest.closeConn())
    await until('the window to see the close', () => s.exec(`return window.__peerTest.seen('close') > 0`))
  })

  // No goodbye comes from a page that vanishes: the window's ICE keepalive
  // checks go unanswered and fail the connection (within about a minute and
  // a half: libnice checks every 25 s).
  test('a Chromium page that vanishes closes the window\'s channel', async () => {
    const id = ids()
    const other = await openChromiumPeer()
    try {
      await other.page.evaluate(([i, a]) => window.__peerTest.open(i, a), [id.c, signal.address])
      await inWindow(s, `return await window.__peerTest.open(${JSON.stringify(id.w)}, ${JSON.stringify(signal.address)})`)
      await inWindow(s, `window.__peerTest.connect(${JSON.stringify(id.c)})`)
      await until('the window\'s channel to open', () => s.exec(`return window.__peerTest.seen('open') > 0`))
      await other.page.close()
      await until('the window to see the close', () => s.exec(`return window.__peerTest.seen('close') > 0`), 150000)
    } finally {
      await other.close()
    }
  })
})

// The window pipeline's playback level (RMS, dB) as the test program reads it.
const windowLevel = (s) => inWindow(s, `return await window.__VT_SHELL__.invoke('vt_test_audio_level')`)

// Chromium's received audio energy over a second.
async function energyOverASecond(page) {
  const a = await page.evaluate(() => window.__peerTest.audioReceived())
  await new Promise((r) => setTimeout(r, 1000))
  const b = await page.evaluate(() => window.__peerTest.audioReceived())
  return { bytes: b.bytes - a.bytes, energy: b.energy - a.energy }
}

describe('audio calls between the window and Chromium', () => {
  let signal, chrome, s
  let n = 100
  const ids = () => { n += 1; return { w: `win${n}x${process.pid}`, c: `chr${n}x${process.pid}` } }

  before(async () => {
    signal = await startSignallingServer()
    chrome = await openChromiumPeer()
    s = await openWindowPeer(signal)
  })
  after(async () => {
    await s?.close()
    await chrome?.close()
    await signal?.close()
  })

  test('Chromium calls the window: its fake microphone reaches the window\'s pipeline, the window\'s tone reaches Chromium until the window mutes it', async () => {
    const id = ids()
    await chrome.page.evaluate(([i, a]) => window.__peerTest.open(i, a), [id.c, signal.address])
    await inWindow(s, `return await window.__peerTest.open(${JSON.stringify(id.w)}, ${JSON.stringify(signal.address)})`)
    const before = await windowLevel(s)
    assert.equal(await chrome.page.evaluate((w) => window.__peerTest.callPeer(w), id.w), 1)
    await until('the window to get the stream', () => s.exec(`return window.__peerTest.seen('stream') > 0`))
    await until('Chromium to get the stream', () => chrome.page.evaluate(() => window.__peerTest.seen('stream') > 0))
    // The window's remote stream is one an <audio> element takes.
    assert.equal(await inWindow(s, `return await window.__peerTest.playRemote()`), true)
    assert.equal(await s.exec(`return window.__peerTest.remoteStream instanceof MediaStream`), true)
    await chrome.page.evaluate(() => window.__peerTest.playRemote())

    const heard = await until('the window\'s pipeline to play sound', async () => {
      const l = await windowLevel(s)
      return l.count > before.count + 5 && l.loudest > -50 ? l : null
    }, 30000)
    assert.ok(heard.loudest > -50, JSON.stringify(heard))

    const sending = await until('Chromium to hear the window', async () => {
      const e = await energyOverASecond(chrome.page)
      return e.energy > 0 ? e : null
    }, 20000)
    assert.ok(sending.bytes > 0)

    // `enabled` false on the window's track mutes its capture.
    // (Silence still travels, in Opus's smallest frames.)
    // Chromium's jitter buffer may still play out (or conceal from) what it
    // held, more so on a busy machine: a second of silence is waited for.
    await s.exec(`window.__peerTest.setSending(false)`)
    let muted
    await until('Chromium to hear silence', async () => {
      muted = await energyOverASecond(chrome.page)
      return muted.energy < sending.energy / 4 && muted.bytes < sending.bytes / 4
    }, 20000).catch(() => {})
    const said = `muted ${JSON.stringify(muted)} against ${JSON.stringify(sending)}`
    assert.ok(muted.energy < sending.energy / 4, said)
    assert.ok(muted.bytes < sending.bytes / 4, said)
    await s.exec(`window.__peerTest.setSending(true)`)
    await until('Chromium to hear the window again', async () => {
      const e = await energyOverASecond(chrome.page)
      return e.energy > sending.energy / 10 ? e : null
    }, 20000)

    await inWindow(s, `window.__peerTest.closeCall()`)
    await until('Chromium to see the call end', () => chrome.page.evaluate(() => window.__peerTest.seen('call-close') > 0), 30000)
  })

  // The window's offer is made right after its track is added: its Opus
  // line must already be one Chromium takes, or Chromium refuses the audio.
  test('the window calls Chromium and hears its answer', async () => {
    const id = ids()
    await chrome.page.evaluate(([i, a]) => window.__peerTest.open(i, a), [id.c, signal.address])
    await inWindow(s, `return await window.__peerTest.open(${JSON.stringify(id.w)}, ${JSON.stringify(signal.address)})`)
    const before = await windowLevel(s)
    assert.equal(await inWindow(s, `return await window.__peerTest.callPeer(${JSON.stringify(id.c)})`), 1)
    await until('Chromium to get the stream', () => chrome.page.evaluate(() => window.__peerTest.seen('stream') > 0))
    await until('the window to get the stream', () => s.exec(`return window.__peerTest.seen('stream') > 0`))
    await chrome.page.evaluate(() => window.__peerTest.playRemote())
    await until('the window\'s pipeline to play sound', async () => {
      const l = await windowLevel(s)
      return l.count > before.count + 5 && l.loudest > -50 ? l : null
    }, 30000)
    await until('Chromium to hear the window', async () => (await energyOverASecond(chrome.page)).energy > 0, 20000)
    await chrome.page.evaluate(() => window.__peerTest.closeCall())
    await until('the window to see the call end', () => s.exec(`return window.__peerTest.seen('call-close') > 0`), 30000)
  })
})

describe('the page policy and the loopback signalling server', () => {
  test('the release program refuses ws://127.0.0.1; the test program admits its loopback origins', async () => {
    const signal = await startSignallingServer()
    const probe = `const done = arguments[0];
      try {
        const ws = new WebSocket(${JSON.stringify(`ws://127.0.0.1:${signal.port}/peerjs?key=peerjs&id=probe&token=t`)});
        ws.onopen = () => { ws.close(); done('open') };
        ws.onerror = () => done('error');
      } catch (e) { done(e.name) }`
    try {
      for (const [program, env, expected] of [
        [PROGRAM, {}, 'SecurityError'],
        [TEST_PROGRAM, { VT_TEST_LOOPBACK_ORIGINS: `${signal.origin} ${signal.socketOrigin}` }, 'open'],
      ]) {
        const s = await startProgram({ program, env: { ...tempHome().env, ...env } })
        try {
          assert.equal(await s.execAsync(probe), expected, program)
        } finally {
          await s.close()
        }
      }
    } finally {
      await signal.close()
    }
  })
})
