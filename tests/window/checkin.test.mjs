// The check-in server with the program: it starts at launch when the tablet
// switch is on and not when it is off; the program exits cleanly while
// connections to it are open; and an installed update stops it, freeing its
// port, before the new program starts. The server listens on loopback only
// (the test program's VT_TEST_CHECKIN_ADDRESSES).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { chmodSync, copyFileSync, existsSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs'
import https from 'node:https'
import tls from 'node:tls'
import net from 'node:net'
import { join } from 'node:path'
import { freePort, ROOT, startProgram, tempHome, TEST_PROGRAM } from './driver.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const WM_CLOSE = process.env.VT_WM_CLOSE || join(ROOT, 'build', 'tests', 'vt_wm_close')
const LOOPBACK = '127.0.0.1'

// One GET over TLS to the check-in server; its status, or 0 when nothing answers.
function getStatus(port, path = '/') {
  return new Promise((resolve) => {
    const s = tls.connect({ host: LOOPBACK, port, rejectUnauthorized: false }, () => {
      s.write(`GET ${path} HTTP/1.1\r\nHost: tablet\r\n\r\n`)
    })
    let data = ''
    s.on('data', (d) => { data += d })
    s.on('end', () => resolve(Number.parseInt(data.slice(9, 12), 10) || 0))
    s.on('error', () => resolve(0))
    s.setTimeout(5000, () => { s.destroy(); resolve(0) })
  })
}

async function waitForStatus(port, want, ms = 15000) {
  const end = Date.now() + ms
  let last = 0
  while (Date.now() < end) {
    last = await getStatus(port)
    if (last === want) return last
    await sleep(200)
  }
  return last
}

function crmSettings(port, tablet) {
  return {
    cmd: 'crm_settings_set',
    args: { settings: { enrollmentFeeCents: 0, checkinPinEnabled: true, checkinTabletEnabled: tablet, checkinAttendanceEnabled: false, checkinPort: port } },
  }
}

// A port of 1024 or above that nothing listens on.
async function checkinPort() {
  for (;;) {
    const p = await freePort()
    if (p >= 1024) return p
  }
}

async function endProgram(program) {
  const running = () => readdirSync('/proc').filter((d) => /^[0-9]+$/.test(d)).filter((pid) => {
    try { return readlinkSync(`/proc/${pid}/exe`) === program } catch { return false }
  }).map(Number)
  for (let i = 0; i < 30 && running().length > 0; i++) await sleep(100)
  for (const pid of running()) { try { process.kill(pid, 'SIGTERM') } catch { /* gone */ } }
  for (let i = 0; i < 30 && running().length > 0; i++) await sleep(100)
  for (const pid of running()) { try { process.kill(pid, 'SIGKILL') } catch { /* gone */ } }
}

function programCopy(dir) {
  const program = join(dir, 'ventora-studio-test')
  copyFileSync(TEST_PROGRAM, program)
  chmodSync(program, 0o755)
  return program
}

// Stores the switch through the program itself, then closes the session.
async function storeSwitch(program, env, port, tablet) {
  const s = await startProgram({ program, env })
  try {
    const r = await s.invoke('crm', crmSettings(port, tablet))
    assert.equal(r.ok, true, JSON.stringify(r.value))
  } finally {
    await s.close()
    await endProgram(program)
  }
}

test('the server starts at launch with the switch on and not with it off', { timeout: 120000 }, async () => {
  const { dir, env } = tempHome('vt-window-checkin-')
  const program = programCopy(dir)
  const port = await checkinPort()
  const runEnv = { ...env, VT_TEST_CHECKIN_ADDRESSES: LOOPBACK }
  await storeSwitch(program, runEnv, port, true)

  let s = await startProgram({ program, env: runEnv })
  try {
    assert.equal(await waitForStatus(port, 200), 200, 'the server answers after launch')
    const st = await s.invoke('ingressi_stato', {})
    assert.equal(st.ok, true)
    assert.equal(st.value.attivo, true)
    assert.equal(st.value.porta, port)
    assert.deepEqual(st.value.indirizzi, [LOOPBACK])
    // The order of the status record's keys reaches the page.
    const keys = await s.execAsync(`const done = arguments[0];
      window.__VT_SHELL__.invoke('ingressi_stato', {}).then(v => done(Object.keys(v)), e => done(e))`)
    assert.deepEqual(keys, ['attivo', 'porta', 'indirizzi', 'errore', 'tipoErrore', 'impronta', 'rifiuti',
      'finestraAperta', 'scadenzaCertificato', 'scadenzaRadice'])
    // Switching off through the command stores it and stops the server.
    const off = await s.invoke('ingressi_imposta', { attivo: false })
    assert.equal(off.ok, true)
    assert.equal(off.value.attivo, false)
    assert.equal(await waitForStatus(port, 0), 0)
  } finally {
    await s.close()
    await endProgram(program)
  }

  s = await startProgram({ program, env: runEnv })
  try {
    await sleep(1500)
    assert.equal(await getStatus(port), 0, 'nothing listens with the switch off')
    const st = await s.invoke('ingressi_stato', {})
    assert.equal(st.value.attivo, false)
    assert.equal(st.value.porta, 0)
  } finally {
    await s.close()
    await endProgram(program)
  }
})

test('the program exits with 0 while connections to the check-in server are open', { timeout: 120000 }, async () => {
  const { dir, env } = tempHome('vt-window-checkin-')
  const program = programCopy(dir)
  const port = await checkinPort()
  const runEnv = { ...env, VT_TEST_CHECKIN_ADDRESSES: LOOPBACK }
  await storeSwitch(program, runEnv, port, true)

  const childEnv = { DISPLAY: process.env.DISPLAY, PATH: process.env.PATH, ...runEnv }
  if (process.env.XAUTHORITY) childEnv.XAUTHORITY = process.env.XAUTHORITY
  const child = spawn(program, [], { env: childEnv, cwd: env.HOME, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => { stderr += d })
  const done = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })))
  try {
    assert.equal(await waitForStatus(port, 200), 200)
    // Connection threads busy: each with half a request, from addresses of
    // their own (the server takes four connections per address).
    const held = []
    for (let i = 0; i < 6; i++) {
      held.push(await new Promise((resolve, reject) => {
        const s = tls.connect({ host: LOOPBACK, port, localAddress: `127.0.0.${10 + i}`, rejectUnauthorized: false }, () => {
          s.write('GET /kiosk.js HTTP/1.1\r\nHo')
          resolve(s)
        })
        s.on('error', reject)
        s.setTimeout(5000, () => reject(new Error('no handshake')))
      }))
    }
    execFileSync(WM_CLOSE, ['ventora Studio', String(child.pid)], { stdio: 'inherit', timeout: 40000 })
    const r = await done
    assert.equal(r.signal, null, stderr)
    assert.equal(r.code, 0, stderr)
    for (const s of held) s.destroy()
    assert.equal(await getStatus(port), 0)
  } finally {
    try { child.kill('SIGKILL') } catch { /* gone */ }
  }
})

test('an installed update frees the check-in port before the new program starts', { timeout: 120000 }, async () => {
  const { dir, env } = tempHome('vt-window-checkin-')
  const program = programCopy(dir)
  const port = await checkinPort()
  // Keys of this run: a certificate for the update site and a minisign pair.
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' })
  execFileSync('minisign', ['-G', '-p', join(dir, 'update.pub'), '-s', join(dir, 'update.key'), '-W'], { stdio: 'ignore' })
  // The "new program": it records whether anything still listens on the port.
  const result = join(dir, 'port-at-start.txt')
  const script = `#!/bin/sh
exec node -e '
const net = require("net");
const s = net.connect(${port}, "${LOOPBACK}");
s.on("connect", () => { require("fs").writeFileSync("${result}", "busy"); process.exit(0) });
s.on("error", () => { require("fs").writeFileSync("${result}", "free"); process.exit(0) });
'
`
  const pkg = join(dir, 'package.bin')
  writeFileSync(pkg, script)
  execFileSync('minisign', ['-S', '-s', join(dir, 'update.key'), '-m', pkg, '-x', `${pkg}.minisig`], { stdio: 'ignore' })
  const signature = readFileSync(`${pkg}.minisig`).toString('base64')
  const bytes = readFileSync(pkg)
  const server = https.createServer({ key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) }, (req, res) => {
    if (req.url === '/agg/1/latest.json') {
      const body = JSON.stringify({ version: '1.0.2', notes: '', pub_date: '2026-04-02T08:00:00+02:00',
        platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${server.address().port}/pkg`, signature } } })
      res.writeHead(200, { 'content-type': 'application/json' })
      res.end(body)
    } else if (req.url === '/pkg') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length })
      res.end(bytes)
    } else {
      res.writeHead(404)
      res.end()
    }
  })
  await new Promise((r) => server.listen(0, LOOPBACK, r))
  const runEnv = {
    ...env,
    VT_TEST_CHECKIN_ADDRESSES: LOOPBACK,
    VT_AGGIORNAMENTI_BASE: `https://127.0.0.1:${server.address().port}/agg`,
    VT_TEST_UPDATE_CA_PEM_FILE: join(dir, 'cert.pem'),
    VT_TEST_UPDATE_PUBKEY: readFileSync(join(dir, 'update.pub')).toString('base64'),
  }
  const s = await startProgram({ program, env: runEnv })
  try {
    assert.equal((await s.invoke('crm', crmSettings(port, true))).ok, true)
    const on = await s.invoke('ingressi_imposta', { attivo: true })
    assert.equal(on.value.attivo, true, JSON.stringify(on.value))
    assert.equal(await waitForStatus(port, 200), 200)
    const checked = await s.invoke('aggiornamento_controlla', {})
    assert.equal(checked.ok, true, JSON.stringify(checked.value))
    // The install replaces the program and starts the new one in its place;
    // the page gets no answer.
    s.invoke('aggiornamento_installa', {}).catch(() => {})
    const end = Date.now() + 30000
    while (!existsSync(result) && Date.now() < end) await sleep(100)
    assert.equal(existsSync(result) ? readFileSync(result, 'utf8') : 'no start', 'free')
  } finally {
    await s.close().catch(() => {})
    await endProgram(program)
    await new Promise((r) => { server.closeAllConnections(); server.close(() => r()) })
  }
})
