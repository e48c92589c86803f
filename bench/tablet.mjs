// The entrance tablet's page over loopback, two ratios measured in one run:
//  1. the page's first load (every file it fetches, from a fresh browser
//     context, to its load event) from the check-in server against nginx
//     serving the same files with the same certificate chain and key and the
//     same response headers (the six security headers: the browser opens a
//     page that sends Cross-Origin-Opener-Policy in a browsing context group
//     of its own, which costs the same whoever serves it); nginx without
//     those headers is printed as a second figure;
//  2. the time from a QR frame to the answer on screen (one frame decoded by
//     jsQR in the page, the signed check-in, the outcome drawn) against a bare
//     signed /api/visit round trip from Node.
// The sizes of the files, plain and gzipped, are printed first.
// Needs the built tablet page, build/tests/vt_tablet_server, Debian's chromium,
// certutil and nginx:  node bench/tablet.mjs [runs]
import { spawn } from 'node:child_process'
import { createHash, createHmac } from 'node:crypto'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import https from 'node:https'
import { createServer } from 'node:net'
import { join } from 'node:path'
import { gzipSync } from 'node:zlib'
// playwright-core and qrcode come from tablet/'s own packages.
import { CHROMIUM, QRCode, ROOT, Studio, chromium, homeWith } from '../tablet/tests/browser/support.mjs'

const RUNS = Number(process.argv[2] || 5)
const DIST = join(ROOT, 'tablet', 'dist')
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// ---- sizes ----
console.log('tablet page files (bytes, gzip -9):')
let plain = 0, packed = 0
for (const f of readdirSync(DIST).sort()) {
  const b = readFileSync(join(DIST, f))
  const g = gzipSync(b, { level: 9 }).length
  plain += b.length; packed += g
  console.log(`  ${f.padEnd(22)} ${String(b.length).padStart(8)} ${String(g).padStart(8)}`)
}
console.log(`  ${'total'.padEnd(22)} ${String(plain).padStart(8)} ${String(packed).padStart(8)}\n`)

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)) })
  })
}

// The check-in server's six security headers, in its order, as it sends them
// with a page file.
const SECURITY_HEADERS = ['content-security-policy', 'x-frame-options', 'referrer-policy', 'x-content-type-options',
  'cross-origin-opener-policy', 'cache-control']

// nginx on the server's own chain and key, serving tablet/dist as the server
// does: on `port` with the server's headers, on `bare` without them.
async function startNginx(studio) {
  const sent = (await fetchOnce(studio.origin + '/kiosk.css', studio.rootPem())).headers
  const headers = SECURITY_HEADERS.map((n) => {
    if (!sent[n]) throw new Error('the check-in server sent no ' + n)
    return `    add_header ${n} "${sent[n]}";`
  })
  const dir = join(studio.folder, 'nginx')
  mkdirSync(join(dir, 'logs'), { recursive: true })
  const data = join(studio.folder, 'dati')
  writeFileSync(join(dir, 'chain.pem'), readFileSync(join(data, 'ingressi-cert.pem'), 'utf8') + readFileSync(join(data, 'ingressi-ca.pem'), 'utf8'))
  const port = await freePort()
  const bare = await freePort()
  const conf = join(dir, 'nginx.conf')
  const site = (p, headers) => `  server {
    listen 127.0.0.1:${p} ssl;
    ssl_certificate ${dir}/chain.pem;
    ssl_certificate_key ${data}/ingressi-key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    keepalive_timeout 0;
${headers}
    root ${DIST};
    location = / { try_files /index.html =404; }
    location = /abbina { try_files /index.html =404; }
  }`
  writeFileSync(conf, `daemon off;\nuser root;\nworker_processes auto;\npid ${dir}/nginx.pid;\nerror_log ${dir}/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${dir}/body; proxy_temp_path ${dir}/proxy; fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi; scgi_temp_path ${dir}/scgi;
  types { text/html html; text/javascript js; text/css css; application/manifest+json webmanifest; image/png png; }
  charset utf-8; charset_types text/html text/javascript text/css;
${site(port, headers.join('\n'))}
${site(bare, '    add_header Cache-Control no-cache;')}
}
`)
  const proc = spawn('nginx', ['-p', dir, '-c', conf], { stdio: 'ignore' })
  for (let i = 0; i < 100; i++) {
    try {
      await fetchOnce(`https://127.0.0.1:${port}/kiosk.css`, studio.rootPem())
      return { port, bare, stop: () => new Promise((r) => { proc.once('exit', r); proc.kill('SIGTERM') }) }
    } catch { await sleep(50) }
  }
  throw new Error('nginx did not start (Debian package nginx); see ' + join(dir, 'error.log'))
}

function fetchOnce(url, ca, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca, agent: false }, (res) => {
      const parts = []
      res.on('data', (c) => parts.push(c))
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts).toString() }))
    })
    req.on('error', reject)
    req.end(body)
  })
}

// ---- 1. first load ----
async function firstLoad(browser, origin) {
  // A fresh context: no HTTP cache, no service worker, no storage.
  const context = await browser.newContext({ serviceWorkers: 'block' })
  const page = await context.newPage()
  let files = 0
  page.on('requestfinished', () => { files++ })
  await page.goto(origin + '/', { waitUntil: 'load' })
  await page.locator('#schermo-scollegato:not(.nascosto)').waitFor()
  const ms = await page.evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0]
    return n.loadEventEnd - n.startTime
  })
  await context.close()
  return { ms, files }
}

// ---- 2. QR frame to the answer on screen ----
const frameToScreen = `async ({ text, size, modules }) => {
  // The frame: the QR code drawn on a canvas the size of a camera frame.
  const c = document.createElement('canvas'); c.width = 640; c.height = 480
  const g = c.getContext('2d'); g.fillStyle = '#808080'; g.fillRect(0, 0, 640, 480)
  const scale = Math.floor(400 / (size + 8)); const x0 = (640 - (size + 8) * scale) / 2, y0 = (480 - (size + 8) * scale) / 2
  g.fillStyle = '#fff'; g.fillRect(x0, y0, (size + 8) * scale, (size + 8) * scale); g.fillStyle = '#000'
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) if (modules[y * size + x]) g.fillRect(x0 + (x + 4) * scale, y0 + (y + 4) * scale, scale, scale)
  window.kiosk.chiudiEsito()
  const t0 = performance.now()
  const img = g.getImageData(0, 0, 640, 480)
  const found = jsQR(img.data, 640, 480, { inversionAttempts: 'dontInvert' })
  const decoded = performance.now() - t0
  await window.kiosk.leggiQr(found.data)
  await new Promise((r) => requestAnimationFrame(() => r()))
  const t = performance.now() - t0
  return { t, decoded, shown: document.getElementById('esito-testo').textContent }
}`

function sign(secret, path, time, seq, body) {
  const h = createHash('sha256').update(body, 'utf8').digest('hex')
  return createHmac('sha256', Buffer.from(secret, 'hex')).update(['POST', path, time, seq, h].join('\n'), 'utf8').digest('hex')
}
const localTime = () => {
  const d = new Date(), p = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`
}

async function main() {
  const studio = new Studio()
  const first = await studio.start()
  const nginx = await startNginx(studio)
  const home = homeWith(studio.rootPem())
  const browser = await chromium.launch({
    executablePath: CHROMIUM, headless: true, env: { ...process.env, HOME: home },
    args: ['--no-sandbox', '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--proxy-server=http://127.0.0.1:9'],
  })
  try {
    const ours = [], theirs = [], plain = []
    let files = 0
    for (let i = 0; i < RUNS; i++) {
      const a = await firstLoad(browser, studio.origin)
      const b = await firstLoad(browser, `https://127.0.0.1:${nginx.port}`)
      const c = await firstLoad(browser, `https://127.0.0.1:${nginx.bare}`)
      ours.push(a.ms); theirs.push(b.ms); plain.push(c.ms); files = a.files
    }
    const ratio1 = median(ours) / median(theirs)
    console.log(`first load over loopback (${files} requests, fresh context, median of ${RUNS}):`)
    console.log(`  check-in server ${median(ours).toFixed(1)} ms, nginx with the same headers ${median(theirs).toFixed(1)} ms,` +
      ` ratio ${ratio1.toFixed(2)}x nginx (target at most 1.10x)`)
    console.log(`  nginx without the security headers ${median(plain).toFixed(1)} ms: the check-in server` +
      ` ${(median(ours) / median(plain)).toFixed(2)}x, nginx with them ${(median(theirs) / median(plain)).toFixed(2)}x\n`)

    // The server admits 120 requests a minute from one address: a fresh minute for the check-ins.
    await sleep(61000)
    const context = await browser.newContext({ serviceWorkers: 'block', locale: 'en-US' })
    const page = await context.newPage()
    await page.goto(first.url.replace(/^https:\/\/[^/]+/, studio.origin))
    await page.fill('#nome-dispositivo', 'Banco di prova')
    await page.click('#bottone-abbina')
    await page.locator('#bottone-continua:not(.nascosto)').waitFor()
    await page.click('#bottone-continua')
    const codes = first.members.map((m) => 'vtz1:' + m.code)
    const frames = codes.map((text) => {
      const q = QRCode.create(text, { errorCorrectionLevel: 'M' })
      return { text, size: q.modules.size, modules: Array.from(q.modules.data) }
    })
    const screen = [], decode = []
    for (let i = 0; i < RUNS * 2; i++) {
      const r = await page.evaluate(`(${frameToScreen})(${JSON.stringify(frames[i % frames.length])})`)
      if (!r.shown || r.shown === 'One moment…') throw new Error('no answer on screen: ' + r.shown)
      screen.push(r.t)
      decode.push(r.decoded)
    }
    await context.close()

    // The bare round trip: a device of its own, paired from Node.
    const { url } = await studio.ask('pair')
    const code = new URL(url).searchParams.get('t')
    const ca = studio.rootPem()
    const paired = JSON.parse((await fetchOnce(studio.origin + '/api/pair', ca, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ codice: code, nome: 'Node' }),
    })).body)
    const bare = []
    for (let i = 0; i < RUNS * 2; i++) {
      const body = JSON.stringify({ code: codes[i % codes.length] })
      const time = localTime(), seq = String(i + 1)
      const t0 = performance.now()
      const r = await fetchOnce(studio.origin + '/api/visit', ca, {
        method: 'POST', body,
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + paired.token, 'X-VT-Time': time,
          'X-VT-Seq': seq, 'X-VT-Signature': sign(paired.signSecret, '/api/visit', time, seq, body) },
      })
      bare.push(performance.now() - t0)
      if (r.status !== 200) throw new Error('bare check-in answered ' + r.status + ' ' + r.body)
    }
    const ratio2 = median(screen) / median(bare)
    console.log(`QR frame to the answer on screen (median of ${screen.length}): ${median(screen).toFixed(1)} ms` +
      ` (of which the frame's jsQR decode ${median(decode).toFixed(1)} ms)`)
    console.log(`bare signed /api/visit round trip from Node (median of ${bare.length}): ${median(bare).toFixed(1)} ms`)
    console.log(`  ratio ${ratio2.toFixed(2)}x the bare round trip`)
  } finally {
    await browser.close()
    await nginx.stop()
    await studio.stop()
    studio.remove()
  }
}

await main()
