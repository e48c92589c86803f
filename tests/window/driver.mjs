// A small W3C WebDriver client for WebKitWebDriver, which starts the real
// program (with --automation) and drives its window.
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import net from 'node:net'

export const ROOT = resolve(new URL('../..', import.meta.url).pathname)
export const PROGRAM = process.env.VT_PROGRAM || join(ROOT, 'build', 'ventora-studio')
export const TEST_PROGRAM = process.env.VT_TEST_PROGRAM || join(ROOT, 'build', 'tests', 'ventora-studio-test')
export const OUT = process.env.VT_WINDOW_OUT || join(ROOT, 'tests', 'window', 'out')
mkdirSync(OUT, { recursive: true })

export function freePort() {
  return new Promise((res, rej) => {
    const srv = net.createServer()
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => res(port))
    })
    srv.on('error', rej)
  })
}

export function tempHome(prefix = 'vt-window-') {
  const dir = mkdtempSync(join(tmpdir(), prefix))
  const env = {
    APPDATA: join(dir, 'appdata'),
    XDG_DATA_HOME: join(dir, 'xdg'),
    HOME: join(dir, 'home'),
  }
  mkdirSync(env.HOME, { recursive: true })
  return { dir, env }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

function alive(pid) {
  try { process.kill(pid, 0); return true } catch { return false }
}

// The processes the driver started (the program it launched for the session).
function childrenOf(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').filter(Boolean).map(Number)
  } catch { return [] }
}

async function waitForPort(port, ms = 15000) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    const ok = await new Promise((res) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); res(true) })
      s.on('error', () => res(false))
    })
    if (ok) return
    await sleep(100)
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`)
}

export class Session {
  constructor(base, id, driver) { this.base = base; this.id = id; this.driver = driver }

  async cmd(method, path, body) {
    const r = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const j = await r.json()
    if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(j.value)}`)
    return j.value
  }

  exec(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }) }
  execAsync(script, args = []) { return this.cmd('POST', '/execute/async', { script, args }) }
  title() { return this.cmd('GET', '/title') }
  url() { return this.cmd('GET', '/url') }
  navigate(url) { return this.cmd('POST', '/url', { url }) }

  // Calls one program command from the page; resolves {ok, value}.
  invoke(command, args = {}) {
    return this.execAsync(
      `const [c, a, done] = arguments;
       window.__VT_SHELL__.invoke(c, a).then(v => done({ ok: true, value: v }), e => done({ ok: false, value: e }))`,
      [command, args],
    )
  }

  async waitFor(script, ms = 15000) {
    const end = Date.now() + ms
    let last
    while (Date.now() < end) {
      try { last = await this.exec(script); if (last) return last } catch (e) { last = e }
      await sleep(100)
    }
    throw new Error(`timed out waiting for: ${script} (last: ${last})`)
  }

  // A window painted without compositing (a machine with no graphics
  // processor) takes a screenshot at the frame it draws next, and a page at
  // rest draws none: while the screenshot is taken, the page marks a
  // transparent point outside its body for repainting at every frame.
  async screenshot(name) {
    await this.exec(`const dot = document.createElement('div'); dot.id = '__vtShotFrames'
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0)'
      document.documentElement.appendChild(dot)
      let n = 0; const frame = () => { if (!dot.isConnected) return; dot.style.backgroundColor = n++ % 2 ? 'rgba(0,0,0,0)' : 'rgba(0,0,1,0)'; requestAnimationFrame(frame) }
      requestAnimationFrame(frame); return true`)
    let b64
    try {
      b64 = await this.cmd('GET', '/screenshot')
    } finally {
      await this.exec(`document.getElementById('__vtShotFrames')?.remove(); return true`).catch(() => {})
    }
    const file = join(OUT, `${name}.png`)
    writeFileSync(file, Buffer.from(b64, 'base64'))
    return file
  }

  async close() {
    try { await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' }) } catch { /* gone */ }
    // the driver normally ends the program with the session; make sure of it
    for (const pid of this.programPids || []) {
      const end = Date.now() + 3000
      while (alive(pid) && Date.now() < end) await sleep(50)
      if (alive(pid)) { try { process.kill(pid, 'SIGKILL') } catch { /* gone */ } }
    }
    await this.driver.stop()
  }
}

// Starts WebKitWebDriver and a session that launches the program with the
// given environment and extra arguments.
export async function startProgram({ env = {}, args = [], program = PROGRAM } = {}) {
  const port = await freePort()
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let log = ''
  child.stdout.on('data', (d) => { log += d })
  child.stderr.on('data', (d) => { log += d })
  const driver = {
    log: () => log,
    stop: () => new Promise((res) => {
      const done = () => { child.stdout.destroy(); child.stderr.destroy(); res() }
      if (child.exitCode !== null) return done()
      child.on('exit', done)
      child.kill('SIGTERM')
      setTimeout(() => { try { child.kill('SIGKILL') } catch { /* gone */ } }, 3000)
    }),
  }
  await waitForPort(port)
  const base = `http://127.0.0.1:${port}`
  const r = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] },
        },
      },
    }),
  })
  const j = await r.json()
  if (!r.ok) {
    await driver.stop()
    throw new Error(`new session failed: ${JSON.stringify(j.value)}\n${log}`)
  }
  const s = new Session(base, j.value.sessionId, driver)
  s.programPids = childrenOf(child.pid)
  await s.waitFor(`return document.readyState === 'complete' && !!document.getElementById('app')`)
  return s
}
