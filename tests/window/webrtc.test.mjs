// The window's WebRTC calls from the page: two of the window's own peer
// connections, signalled by the page over loopback host candidates, carry a
// text and bytes on a data channel; a page load closes them.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, tempHome } from './driver.mjs'

test('two peer connections of the page exchange a text and bytes, and a reload closes them', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const got = await s.execAsync(`const done = arguments[0];
      const sh = window.__VT_SHELL__;
      const call = (what, args) => sh.invoke('plugin:webrtc|' + what, args);
      const seen = [];
      let a, b;
      const handler = sh.transformCallback(async (e) => {
        const ev = e.payload;
        seen.push(ev);
        if (ev.type === 'icecandidate' && ev.candidate) {
          await call('add_ice_candidate', { pc: ev.pc === a ? b : a, candidate: ev.candidate });
        }
        if (ev.type === 'open' && ev.pc === b) {
          const dc = seen.find(x => x.type === 'datachannel' && x.pc === b);
          await call('send', { pc: b, channel: dc.channel, data: new Uint8Array([0, 1, 255]) });
        }
        const heard = (pc) => seen.some(x => x.type === 'message' && x.pc === pc);
        if (heard(a) && heard(b)) done({ seen });
      });
      (async () => {
        await sh.invoke('plugin:event|listen', { event: 'webrtc', target: { kind: 'Any' }, handler });
        a = (await call('create', { config: { iceServers: [] } })).pc;
        b = (await call('create', {})).pc;
        const { channel } = await call('create_data_channel', { pc: a, label: 'dc_test', ordered: true });
        const offer = await call('create_offer', { pc: a });
        await call('set_local_description', { pc: a, description: offer });
        await call('set_remote_description', { pc: b, description: offer });
        const answer = await call('create_answer', { pc: b });
        await call('set_local_description', { pc: b, description: answer });
        await call('set_remote_description', { pc: a, description: answer });
        const waitOpen = () => seen.some(x => x.type === 'open' && x.pc === a) ? null : new Promise(r => setTimeout(r, 50)).then(waitOpen);
        await waitOpen();
        await call('send', { pc: a, channel, data: 'ciao' });
      })().catch(e => done({ error: String(e && e.message || e) }));
      setTimeout(() => done({ timeout: true, seen }), 20000);`)
    assert.equal(got.error, undefined)
    assert.equal(got.timeout, undefined, JSON.stringify(got.seen))
    const texts = got.seen.filter(x => x.type === 'message' && typeof x.data === 'string').map(x => x.data)
    assert.deepEqual(texts, ['ciao'])
    const bytes = got.seen.find(x => x.type === 'message' && typeof x.data !== 'string')
    assert.deepEqual(Array.from(Object.values(bytes.data)), [0, 1, 255])
    assert.ok(got.seen.some(x => x.type === 'datachannel' && x.label === 'dc_test'))

    // A page load closes the page's connections: the old numbers are gone.
    // The reload is started after the script has answered, so the driver never
    // waits on a callback across the unload; a mark on the old page tells the
    // new page apart.
    await s.exec(`window.__vtBeforeReload = true; setTimeout(() => location.reload(), 50); return true`)
    await s.waitFor(`return !window.__vtBeforeReload && !!window.__VT_SHELL__ && document.readyState === 'complete'`)
    const after = await s.execAsync(`const done = arguments[0];
      window.__VT_SHELL__.invoke('plugin:webrtc|create_offer', { pc: 1 }).then(v => done({ v }), e => done({ e: String(e) }))`)
    assert.match(after.e, /no connection 1/)
  } finally {
    await s.close()
  }
})

// A sender that waits on bufferedAmount (as PeerJS does past 8 MB) needs it
// to fall as the program's channel drains, with no further send to report it.
test('a data channel\'s bufferedAmount falls to nothing once its bytes have gone, and bufferedamountlow fires', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  const SIZE = 512 * 16384
  try {
    const started = await s.execAsync(`const done = arguments[0];
      (async () => {
        const a = new RTCPeerConnection({ iceServers: [] });
        const b = new RTCPeerConnection({ iceServers: [] });
        a.onicecandidate = (e) => { if (e.candidate) b.addIceCandidate(e.candidate) };
        b.onicecandidate = (e) => { if (e.candidate) a.addIceCandidate(e.candidate) };
        const t = window.__bulk = { received: 0, lows: 0, peak: 0, dc: null };
        b.ondatachannel = (e) => { e.channel.binaryType = 'arraybuffer'; e.channel.onmessage = (m) => { t.received += m.data.byteLength } };
        const dc = t.dc = a.createDataChannel('bulk');
        const opened = new Promise((r) => { dc.onopen = r });
        await a.setLocalDescription(await a.createOffer());
        await b.setRemoteDescription(a.localDescription);
        await b.setLocalDescription(await b.createAnswer());
        await a.setRemoteDescription(b.localDescription);
        await opened;
        dc.bufferedAmountLowThreshold = 0;
        dc.onbufferedamountlow = () => { t.lows += 1 };
        const chunk = new Uint8Array(16384);
        for (let i = 0; i < 512; i++) dc.send(chunk);
        t.peak = dc.bufferedAmount;
        return t.peak;
      })().then((v) => done({ v }), (e) => done({ error: String(e && e.message || e) }));`)
    assert.equal(started.error, undefined)
    assert.ok(started.v > 0, JSON.stringify(started))
    const look = `const t = window.__bulk; return { left: t.dc.bufferedAmount, received: t.received, lows: t.lows }`
    const end = Date.now() + 120000
    let got = await s.exec(look)
    while ((got.left > 0 || got.received < SIZE) && Date.now() < end) {
      await new Promise((r) => setTimeout(r, 200))
      got = await s.exec(look)
    }
    assert.equal(got.received, SIZE, JSON.stringify(got))
    assert.equal(got.left, 0, JSON.stringify(got))
    assert.ok(got.lows >= 1, JSON.stringify(got))
  } finally {
    await s.close()
  }
})
