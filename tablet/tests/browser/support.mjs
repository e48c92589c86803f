// What the tablet page's browser tests and benchmark share: the loopback
// check-in server program (started, stopped, asked), a camera file made from
// a generated QR code, an NSS database that trusts the studio's root, and
// Debian's Chromium through playwright-core.
import { spawn, execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import QRCode from 'qrcode'
import { chromium } from 'playwright-core'

export { chromium, QRCode }

const here = dirname(fileURLToPath(import.meta.url))
export const ROOT = join(here, '..', '..', '..')
export const SERVER = process.env.VT_TABLET_SERVER ?? join(ROOT, 'build', 'tests', 'vt_tablet_server')
export const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'

// The server program on a folder of its own; stop() ends it, start() again
// on the same folder and port brings back the same studio.
export class Studio {
  constructor(folder = mkdtempSync(join(tmpdir(), 'vt-tablet-studio-')), address = '127.0.0.1') {
    this.folder = folder
    this.address = address
    this.port = 0
    this.proc = null
  }
  async start() {
    const proc = spawn(SERVER, [this.folder, String(this.port), this.address], { stdio: ['pipe', 'pipe', 'inherit'] })
    this.proc = proc
    this.lines = createInterface({ input: proc.stdout })[Symbol.asyncIterator]()
    const first = await this.next()
    this.port = first.port
    this.first = first
    this.origin = `https://${this.address}:${this.port}`
    return first
  }
  async next() {
    const r = await this.lines.next()
    if (r.done) throw new Error('the check-in server ended')
    return JSON.parse(r.value)
  }
  async ask(line) {
    this.proc.stdin.write(line + '\n')
    return this.next()
  }
  async stop() {
    if (!this.proc) return
    const p = this.proc
    this.proc = null
    await new Promise((resolve) => { p.once('exit', resolve); p.stdin.end() })
  }
  rootPem() { return readFileSync(join(this.folder, 'dati', 'ingressi-ca.pem'), 'utf8') }
  remove() { rmSync(this.folder, { recursive: true, force: true }) }
}

// A Y4M file (4:2:0) of one frame: the QR code of `text`, black on white,
// centred in a grey frame of w by h pixels; Chromium's fake camera loops it.
export async function qrCamera(text, file, w = 640, h = 480) {
  const qr = QRCode.create(text, { errorCorrectionLevel: 'M' })
  const n = qr.modules.size
  const quiet = 4
  const scale = Math.floor(Math.min(w, h) * 0.8 / (n + 2 * quiet))
  const side = (n + 2 * quiet) * scale
  const x0 = Math.floor((w - side) / 2), y0 = Math.floor((h - side) / 2)
  const y = Buffer.alloc(w * h, 0x80)
  for (let py = 0; py < side; py++) {
    for (let px = 0; px < side; px++) {
      const mx = Math.floor(px / scale) - quiet, my = Math.floor(py / scale) - quiet
      const dark = mx >= 0 && my >= 0 && mx < n && my < n && qr.modules.get(my, mx)
      y[(y0 + py) * w + x0 + px] = dark ? 16 : 235
    }
  }
  const chroma = Buffer.alloc((w / 2) * (h / 2) * 2, 0x80)
  writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F10:1 Ip A1:1 C420jpeg\n`), Buffer.from('FRAME\n'), y, chroma]))
  return file
}

// A HOME whose NSS database trusts `pem` as an authority (or trusts nothing).
export function homeWith(pem) {
  const home = mkdtempSync(join(tmpdir(), 'vt-tablet-home-'))
  if (pem) {
    const db = join(home, '.pki', 'nssdb')
    mkdirSync(db, { recursive: true })
    writeFileSync(join(home, 'root.pem'), pem)
    execFileSync('certutil', ['-N', '-d', 'sql:' + db, '--empty-password'])
    execFileSync('certutil', ['-A', '-d', 'sql:' + db, '-n', 'ventora Studio', '-t', 'C,,', '-i', join(home, 'root.pem')])
  }
  return home
}

// Chromium with its own profile under `home`, a fake camera playing `camera`.
export async function openBrowser({ home, camera, ignoreHttpsErrors = false, locale = 'en-US' }) {
  const profile = join(home, 'profile')
  const args = ['--no-sandbox', '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    '--proxy-server=http://127.0.0.1:9']
  if (camera) args.push('--use-file-for-fake-video-capture=' + camera)
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, args, headless: true, viewport: { width: 1280, height: 800 }, locale,
    ignoreHTTPSErrors: ignoreHttpsErrors, env: { ...process.env, HOME: home },
  })
  return { context, close: async () => { await context.close(); rmSync(home, { recursive: true, force: true }) } }
}

export function watchErrors(page) {
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  return errors
}
