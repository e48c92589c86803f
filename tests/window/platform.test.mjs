// What the window does for the page beyond commands: downloads saved where
// the save dialog says, print requests of our page and its frames, camera and
// microphone for our own origin, bytes over the bridge both ways, outside
// links to the opener, and the page policy with and without the test build's
// loopback stand-ins.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createHash, randomBytes } from 'node:crypto'
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs'
import { createServer } from 'node:http'
import { join } from 'node:path'
import { startProgram, tempHome, PROGRAM, TEST_PROGRAM } from './driver.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const lines = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [])

async function waitForFile(file, pred = () => true, ms = 15000) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    if (existsSync(file) && pred(file)) return
    await sleep(100)
  }
  throw new Error(`timed out waiting for ${file}`)
}

// The front-end's download: a click on a link with `download` to a blob: address.
const CLICK_DOWNLOAD = `
  const a = document.createElement('a');
  a.href = url; a.download = name; a.style.display = 'none';
  document.body.appendChild(a); a.click(); a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);`

test('a blob: download is saved through the save dialog byte for byte; a cancelled one leaves nothing', async () => {
  const { dir, env } = tempHome()
  const saveDir = join(dir, 'saved')
  mkdirSync(saveDir)
  const target = join(saveDir, 'backup.vtbackup')
  const dialogLog = join(dir, 'dialog.log')
  const s = await startProgram({
    env: { ...env, VT_TEST_SAVE: `${target}\n:cancel\n${join(dir, 'missing', 'third.txt')}`, VT_TEST_DIALOG_LOG: dialogLog },
    program: TEST_PROGRAM,
  })
  try {
    // 5 MB of every byte value in a pseudo-random order, made in the page
    const digest = await s.execAsync(`const done = arguments[0];
      const b = new Uint8Array(5 * 1024 * 1024);
      let x = 12345;
      for (let i = 0; i < b.length; i++) { x = (x * 1103515245 + 12345) >>> 0; b[i] = x >>> 24; }
      crypto.subtle.digest('SHA-256', b).then(h => {
        const url = URL.createObjectURL(new Blob([b], { type: 'application/octet-stream' }));
        const name = 'backup.vtbackup';
        ${CLICK_DOWNLOAD}
        done(Array.from(new Uint8Array(h), v => v.toString(16).padStart(2, '0')).join(''));
      })`)
    await waitForFile(target, (f) => readFileSync(f).length === 5 * 1024 * 1024)
    assert.equal(createHash('sha256').update(readFileSync(target)).digest('hex'), digest)
    assert.deepEqual(readdirSync(saveDir), ['backup.vtbackup'])  // the temporary file is gone

    // the second dialog is cancelled: nothing new anywhere
    await s.execAsync(`const done = arguments[0];
      const url = URL.createObjectURL(new Blob(['not wanted'], { type: 'text/plain' }));
      const name = 'second.txt';
      ${CLICK_DOWNLOAD}
      setTimeout(done, 1500)`)
    await waitForFile(dialogLog, (f) => lines(f).length === 2)
    await sleep(500)
    assert.deepEqual(readdirSync(saveDir), ['backup.vtbackup'])
    const home = readdirSync(env.HOME, { recursive: true })
    assert.equal(home.filter((f) => f.includes('second')).length, 0)

    // a write that fails (its folder does not exist) leaves nothing either
    await s.execAsync(`const done = arguments[0];
      const url = URL.createObjectURL(new Blob(['cannot land'], { type: 'text/plain' }));
      const name = 'third.txt';
      ${CLICK_DOWNLOAD}
      setTimeout(done, 1500)`)
    await waitForFile(dialogLog, (f) => lines(f).length === 3)
    await sleep(500)
    assert.equal(existsSync(join(dir, 'missing')), false)
    assert.deepEqual(readdirSync(saveDir), ['backup.vtbackup'])

    // the dialog got the link's name, and the second started in the folder of the first
    const asked = lines(dialogLog).map((l) => JSON.parse(l).save)
    assert.deepEqual(asked.map((a) => a.suggestedName), ['backup.vtbackup', 'second.txt', 'third.txt'])
    assert.equal(asked[1].folder, saveDir)
    assert.equal(asked[2].folder, saveDir)  // a cancelled dialog does not move it

    // a data: link without `download` is a navigation, and it is refused
    const page = `return location.origin + location.pathname`
    const before = await s.exec(page)
    await s.exec(`window.__stillHere = true;
      const a = document.createElement('a'); a.href = 'data:text/html,<h1>elsewhere</h1>';
      document.body.appendChild(a); a.click(); a.remove(); return true`)
    await sleep(800)
    assert.equal(await s.exec(page), before)
    assert.equal(await s.exec(`return window.__stillHere === true`), true)
    assert.equal(lines(dialogLog).length, 3)
    assert.equal(await s.exec(`return typeof window.__VT_SHELL__`), 'object')
  } finally {
    await s.close()
  }
})

test('a data: download link saves its bytes under the link name', async () => {
  const { dir, env } = tempHome()
  const target = join(dir, 'qr.png')
  const s = await startProgram({ env: { ...env, VT_TEST_SAVE: target }, program: TEST_PROGRAM })
  try {
    const dataUrl = await s.exec(`const c = document.createElement('canvas'); c.width = c.height = 8;
      const g = c.getContext('2d'); g.fillStyle = '#123456'; g.fillRect(0, 0, 8, 8);
      const url = c.toDataURL('image/png'); const name = 'qr.png';
      ${CLICK_DOWNLOAD}
      return url`)
    await waitForFile(target, (f) => readFileSync(f).length > 0)
    assert.deepEqual(readFileSync(target), Buffer.from(dataUrl.split(',')[1], 'base64'))
  } finally {
    await s.close()
  }
})

test('print() of a hidden srcdoc frame and of the page reach the print seam with their text', async () => {
  const { dir, env } = tempHome()
  const printLog = join(dir, 'print.log')
  const s = await startProgram({ env: { ...env, VT_TEST_PRINT_LOG: printLog }, program: TEST_PROGRAM })
  try {
    // the check-in card's way: a one-page document in an invisible frame, printed on load
    const r = await s.execAsync(`const done = arguments[0];
      const html = '<!doctype html><html><head><meta charset="utf-8"><title>Anna &lt;Rossi&gt;</title></head>' +
        '<body style="font-family:sans-serif;margin:40px"><h1 style="font-size:28px">Anna &lt;Rossi&gt; &amp; C.</h1>' +
        '<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="260" height="260" alt="QR">' +
        '<p style="font-size:22px">PIN: <b>123456</b></p></body></html>';
      const f = document.createElement('iframe');
      f.setAttribute('aria-hidden', 'true');
      f.style.cssText = 'position:fixed;width:0;height:0;border:0;visibility:hidden';
      f.onload = () => {
        try { f.contentWindow.focus(); f.contentWindow.print(); done({ ok: true }) } catch (e) { done({ error: String(e) }) }
        setTimeout(() => f.remove(), 1000);
      };
      f.srcdoc = html;
      document.body.appendChild(f);`)
    assert.deepEqual(r, { ok: true })
    await waitForFile(printLog)
    const card = JSON.parse(lines(printLog)[0])
    assert.equal(card.frame, 'about:srcdoc')
    assert.equal(card.main, false)
    assert.equal(card.title, 'Anna <Rossi>')
    assert.match(card.text, /Anna <Rossi> & C\./)
    assert.match(card.text, /PIN: 123456/)

    // frames of any address stay refused by the page policy
    const refused = await s.execAsync(`const done = arguments[0];
      const seen = [];
      document.addEventListener('securitypolicyviolation', e => seen.push(e.violatedDirective + ' ' + e.blockedURI));
      for (const src of ['https://example.com/', 'data:text/html,<p>x</p>']) {
        const f = document.createElement('iframe'); f.src = src; document.body.appendChild(f);
      }
      setTimeout(() => done(seen.sort()), 800)`)
    assert.deepEqual(refused.map((v) => v.split(' ')[0]), ['frame-src', 'frame-src'])
    assert.equal(lines(printLog).length, 1)

    await s.exec(`window.print(); return true`)
    await waitForFile(printLog, (f) => lines(f).length === 2)
    const page = JSON.parse(lines(printLog)[1])
    assert.equal(page.main, true)
    assert.match(page.frame, /^vt:\/\/app\//)
    assert.equal(page.title, 'ventora Studio')
  } finally {
    await s.close()
  }
})

test('camera and microphone give live tracks, and a 3 s MediaRecorder recording (MP4) plays back', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env: { ...env, VT_TEST_CAPTURE_SOURCES: '1' }, program: TEST_PROGRAM })
  try {
    const r = await s.execAsync(`const done = arguments[0];
      (async () => {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
        const tracks = stream.getTracks().map(t => [t.kind, t.readyState]).sort();
        const devices = (await navigator.mediaDevices.enumerateDevices()).map(d => d.kind).sort();
        const mp4 = MediaRecorder.isTypeSupported('video/mp4'), webm = MediaRecorder.isTypeSupported('video/webm');
        const rec = new MediaRecorder(stream, { mimeType: 'video/mp4' });
        const parts = [];
        rec.ondataavailable = e => { if (e.data.size) parts.push(e.data) };
        const stopped = new Promise(res => { rec.onstop = res });
        rec.start();
        await new Promise(res => setTimeout(res, 3000));
        rec.stop();
        await stopped;
        stream.getTracks().forEach(t => t.stop());
        // as the program keeps a recording: without the top-level boxes the recorder hands over twice in a
        // row (the first after its start and after its final flush), whose copy spoils the last fragment
        const bytes = new Uint8Array(await new Blob(parts).arrayBuffer());
        const view = new DataView(bytes.buffer);
        const boxes = [];
        let at = 0;
        while (at + 8 <= bytes.length) {
          const size = view.getUint32(at) === 1 ? Number(view.getBigUint64(at + 8)) : view.getUint32(at) || bytes.length - at;
          if (size < 8 || at + size > bytes.length) break;
          boxes.push(bytes.subarray(at, at + size));
          at += size;
        }
        const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
        const kept = boxes.filter((b, i) => i === 0 || !same(boxes[i - 1], b));
        const repeats = at === bytes.length ? boxes.length - kept.length : 0;
        const blob = new Blob(repeats ? kept : parts, { type: rec.mimeType });
        const video = document.createElement('video');
        video.muted = true;
        // a fragmented recording knows its whole length once played through
        const duration = await new Promise((res, rej) => {
          video.onloadedmetadata = () => { video.play().catch(rej) };
          video.onended = () => res(video.duration);
          video.onerror = () => rej(new Error('cannot play: ' + (video.error && video.error.code)));
          video.src = URL.createObjectURL(blob);
        });
        return { tracks, devices, mp4, webm, type: rec.mimeType, size: blob.size, duration, repeats };
      })().then(done, e => done({ error: e.name + ': ' + e.message }))`)
    assert.equal(r.error, undefined)
    assert.deepEqual(r.tracks, [['audio', 'live'], ['video', 'live']])
    assert.ok(r.devices.includes('audioinput') && r.devices.includes('videoinput'), r.devices.join())
    assert.equal(r.mp4, true)
    assert.equal(r.webm, false)
    assert.match(r.type, /^video\/mp4/)
    assert.ok(r.size > 1000, `recording of ${r.size} bytes`)
    // the encoder's start can cost the first frames on a busy machine
    assert.ok(r.duration > 2 && r.duration < 4, `duration ${r.duration}`)
    console.log(`camera recording: ${r.size} bytes, ${r.duration} s, ${r.repeats} repeated boxes dropped`)
  } finally {
    await s.close()
  }
})

test('bytes cross the bridge both ways: every byte value, 10 MB, and event payloads', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env, program: TEST_PROGRAM })
  try {
    const r = await s.execAsync(`const done = arguments[0];
      (async () => {
        const every = new Uint8Array(256).map((_, i) => i);
        const same = (a, b) => a instanceof Uint8Array && a.length === b.length && a.every((v, i) => v === b[i]);
        const inv = (c, a) => window.__VT_SHELL__.invoke(c, a);
        // inside the argument object, as a typed array, a view and an ArrayBuffer
        const nested = await inv('vt_test_echo', { a: every, deep: [{ b: every.buffer }], view: new DataView(every.buffer, 10, 5), n: 1 });
        const whole = await inv('vt_test_echo', every.buffer);
        const big = new Uint8Array(10 * 1024 * 1024);
        for (let off = 0; off < big.length; off += 65536) crypto.getRandomValues(big.subarray(off, off + 65536));
        const t = performance.now();
        const bigBack = await inv('vt_test_echo', { big });
        const ms = performance.now() - t;
        const hex = async (b) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b)), v => v.toString(16).padStart(2, '0')).join('');
        // an event with bytes in its payload, from the page through the shell to a subscription
        const got = new Promise(res => {
          const id = window.__VT_SHELL__.transformCallback(e => res(e.payload));
          inv('plugin:event|listen', { event: 'vt-bytes', target: { kind: 'Any' }, handler: id })
            .then(() => inv('plugin:event|emit', { event: 'vt-bytes', payload: { bytes: every, text: 'x' } }));
        });
        const payload = await got;
        return {
          nested: same(nested.a, every) && same(nested.deep[0].b, every) && same(nested.view, every.subarray(10, 15)) && nested.n === 1,
          whole: same(whole, every),
          big: bigBack.big instanceof Uint8Array && (await hex(bigBack.big)) === (await hex(big)),
          ms,
          event: same(payload.bytes, every) && payload.text === 'x',
        };
      })().then(done, e => done({ error: String(e && e.message || e) }))`)
    assert.equal(r.error, undefined)
    assert.deepEqual({ ...r, ms: undefined }, { nested: true, whole: true, big: true, ms: undefined, event: true })
  } finally {
    await s.close()
  }
})

test('outside links go to the opener, plain or with target="_blank", with the address as written', async () => {
  const { dir, env } = tempHome()
  const openerLog = join(dir, 'opener.log')
  const s = await startProgram({ env: { ...env, VT_TEST_OPENER_LOG: openerLog }, program: TEST_PROGRAM })
  try {
    const links = [
      ['mailto:desk@ventora.example?subject=Tessera', ''],
      ['tel:+390212345678', ''],
      ['https://ventora.example/community/', '_blank'],
      ['https://ventora.example/plain', ''],
      ['file:///etc/passwd', ''],
      ['file:///etc/hosts', '_blank'],
    ]
    const page = `return location.origin + location.pathname`
    const before = await s.exec(page)
    for (const [href, target] of links) {
      await s.exec(`const [href, target] = arguments;
        const a = document.createElement('a'); a.href = href; if (target) a.target = target; a.textContent = 'link';
        document.body.appendChild(a); a.click(); a.remove(); return true`, [href, target])
      await sleep(300)
    }
    await waitForFile(openerLog, (f) => lines(f).length >= 4)
    await sleep(500)
    assert.deepEqual(lines(openerLog), links.slice(0, 4).map(([h]) => h))
    // the manual's way: a new browsing window opened from a click, with no reference back
    await s.exec(`const b = document.createElement('button'); b.id = 'vt-open-outside'; b.textContent = 'open';
      b.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;width:80px;height:40px';
      b.onclick = () => { window.__opened = window.open('https://ventora.example/studio/novita/', '_blank', 'noopener,noreferrer') };
      document.body.appendChild(b); return true`)
    const el = await s.cmd('POST', '/element', { using: 'css selector', value: '#vt-open-outside' })
    await s.cmd('POST', `/element/${Object.values(el)[0]}/click`, {})
    await waitForFile(openerLog, (f) => lines(f).length >= 5)
    // a pop-up no click asked for opens nothing
    await s.exec(`window.open('https://ventora.example/popup', '_blank'); return true`)
    await sleep(500)
    assert.deepEqual(lines(openerLog).slice(4), ['https://ventora.example/studio/novita/'])
    assert.equal(await s.exec(`return window.__opened`), null)
    assert.equal(await s.exec(page), before)
  } finally {
    await s.close()
  }
})

// A stand-in for an outside service on loopback: a tile image and a WebSocket.
function standIn() {
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64')
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'image/png', 'access-control-allow-origin': '*' })
    res.end(png)
  })
  server.on('upgrade', (req, socket) => {
    const accept = createHash('sha1').update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64')
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`)
    socket.on('error', () => {})
  })
  return new Promise((res) => server.listen(0, '127.0.0.1', () => res(server)))
}

const REACH = `const [base, done] = arguments;
  const violations = [];
  document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
  const img = new Promise(res => { const i = new Image(); i.onload = () => res('loaded'); i.onerror = () => res('refused'); i.src = 'http://' + base + '/tile.png' });
  const ws = new Promise(res => {
    try {
      const w = new WebSocket('ws://' + base + '/peerjs');
      w.onopen = () => { res('open'); w.close() }; w.onerror = () => res('refused');
    } catch (e) { res('refused') }
  });
  Promise.all([img, ws]).then(([img, ws]) => setTimeout(() => done({ img, ws, violations: violations.sort(), addresses: window.__VT_OUTSIDE_ADDRESSES__ || null }), 300))`

test('a test build reaches a loopback stand-in; the release program refuses it and reports the violation', async () => {
  const server = await standIn()
  const base = `127.0.0.1:${server.address().port}`
  const addresses = { tiles: `http://${base}/{z}/{x}/{y}.png`, signalling: `ws://${base}/peerjs` }
  try {
    const { env } = tempHome()
    const t = await startProgram({
      env: { ...env, VT_TEST_LOOPBACK_ORIGINS: `http://${base} ws://${base}`, VT_TEST_OUTSIDE_ADDRESSES: JSON.stringify(addresses) },
      program: TEST_PROGRAM,
    })
    try {
      const r = await t.execAsync(REACH, [base])
      assert.deepEqual(r, { img: 'loaded', ws: 'open', violations: [], addresses })
    } finally {
      await t.close()
    }
    const release = await startProgram({ env: { ...tempHome().env, VT_TEST_LOOPBACK_ORIGINS: `http://${base} ws://${base}` } })
    try {
      const r = await release.execAsync(REACH, [base])
      assert.deepEqual(r, { img: 'refused', ws: 'refused', violations: ['connect-src', 'img-src'], addresses: null })
    } finally {
      await release.close()
    }
  } finally {
    server.close()
  }
})
