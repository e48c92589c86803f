// Updates in the window: a loopback HTTPS site announces 1.0.2 for this
// platform; the silent check 5 seconds after the shell mounts shows the
// banner, installing shows the percentage while the package arrives, and a
// package whose signature does not match ends in the banner's error text.
// The test program trusts the site's certificate and checks with a key made
// here, through its test-only settings.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, chmodSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs'
import { createHash, randomBytes } from 'node:crypto'
import https from 'node:https'
import { join } from 'node:path'
import { startProgram, tempHome, TEST_PROGRAM } from './driver.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// A certificate for 127.0.0.1 and a minisign key pair, made for this run.
function makeSecrets(dir) {
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' })
  execFileSync('minisign', ['-G', '-p', join(dir, 'update.pub'), '-s', join(dir, 'update.key'), '-W'], { stdio: 'ignore' })
  return {
    key: readFileSync(join(dir, 'key.pem')),
    cert: readFileSync(join(dir, 'cert.pem')),
    pubkey: readFileSync(join(dir, 'update.pub')).toString('base64'),
  }
}

// The minisign signature of `file` as the manifest carries it.
function sign(dir, file) {
  execFileSync('minisign', ['-S', '-s', join(dir, 'update.key'), '-m', file, '-x', `${file}.minisig`], { stdio: 'ignore' })
  return readFileSync(`${file}.minisig`).toString('base64')
}

// The update site. The package is sent in pieces; with `hold` set, the next
// download stops halfway until release() is called.
function startSite({ key, cert }, manifestFor, packageBytes) {
  const state = { manifestRequests: [], packageRequests: 0, hold: false }
  let release = () => {}
  const released = new Promise((r) => { release = r })
  const server = https.createServer({ key, cert }, async (req, res) => {
    if (req.url === '/agg/1/latest.json') {
      state.manifestRequests.push(Date.now())
      const body = JSON.stringify(manifestFor(state.base))
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) })
      res.end(body)
      return
    }
    if (req.url === '/pkg/ventora-studio') {
      state.packageRequests += 1
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': packageBytes.length })
      const piece = 64 * 1024
      const half = Math.floor(packageBytes.length / 2)
      const holding = state.hold
      state.hold = false
      for (let at = 0; at < packageBytes.length; at += piece) {
        if (holding && at >= half && at - piece < half) {
          state.holding = true
          await released
        }
        res.write(packageBytes.subarray(at, Math.min(at + piece, packageBytes.length)))
        await sleep(20)
      }
      res.end()
      return
    }
    res.writeHead(404)
    res.end()
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      state.base = `https://127.0.0.1:${server.address().port}`
      resolve({
        state,
        release: () => release(),
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(() => r()) }),
      })
    })
  })
}

// The program runs from a copy of its own in the test's folder, so that no
// install can touch the build and so that the test can find its process.
function programCopy(dir) {
  const program = join(dir, 'ventora-studio-test')
  copyFileSync(TEST_PROGRAM, program)
  chmodSync(program, 0o755)
  return program
}

// Ends the process running `program` (a copy only this test runs), should
// it outlive the session: closing the session does not always end it.
async function endProgram(program) {
  const running = () => readdirSync('/proc').filter((d) => /^[0-9]+$/.test(d)).filter((pid) => {
    try { return readlinkSync(`/proc/${pid}/exe`) === program } catch { return false }
  }).map(Number)
  for (let i = 0; i < 30 && running().length > 0; i++) await sleep(100)
  for (const pid of running()) {
    try { process.kill(pid, 'SIGTERM') } catch { /* gone */ }
  }
  for (let i = 0; i < 30 && running().length > 0; i++) await sleep(100)
  for (const pid of running()) {
    try { process.kill(pid, 'SIGKILL') } catch { /* gone */ }
  }
}

const AVAILABLE = /ventora Studio 1\.0\.2 is available\.|È disponibile ventora Studio 1\.0\.2\./
const IN_PROGRESS = /Downloading and installing version 1\.0\.2|Scaricamento e installazione della versione 1\.0\.2/
const FAILED = /The update did not complete: try again\.|L'aggiornamento non è stato completato: riprova\./

test('the banner offers 1.0.2 after the silent check, shows the progress and a failed verification', async () => {
  const { dir, env } = tempHome('vt-window-update-')
  const secrets = makeSecrets(dir)
  // The package and a signature of other bytes: the verification must fail.
  const packageBytes = randomBytes(3 * 1024 * 1024)
  writeFileSync(join(dir, 'other.bin'), randomBytes(1024))
  const wrongSignature = sign(dir, join(dir, 'other.bin'))
  const site = await startSite(secrets, (base) => ({
    version: '1.0.2',
    notes: 'Correzioni',
    pub_date: '2026-04-02T08:00:00+02:00',
    platforms: {
      'linux-x86_64': { url: `${base}/pkg/ventora-studio`, signature: wrongSignature },
      'windows-x86_64': { url: `${base}/pkg/setup.exe`, signature: wrongSignature },
    },
  }), packageBytes)
  const program = programCopy(dir)
  const programHash = createHash('sha256').update(readFileSync(program)).digest('hex')

  const s = await startProgram({
    program,
    env: {
      ...env,
      VT_AGGIORNAMENTI_BASE: `${site.state.base}/agg///`,
      VT_TEST_UPDATE_CA_PEM_FILE: join(dir, 'cert.pem'),
      VT_TEST_UPDATE_PUBKEY: secrets.pubkey,
    },
  })
  try {
    // The silent check runs 5 seconds after the shell mounts, not before.
    const timeOrigin = await s.exec('return performance.timeOrigin')
    await s.waitFor(`return !!document.querySelector('[data-testid="update-banner"]')`, 20000)
    assert.equal(site.state.manifestRequests.length, 1, 'one silent check')
    const after = site.state.manifestRequests[0] - timeOrigin
    assert.ok(after >= 5000, `the check came ${Math.round(after)} ms after the page started`)
    assert.ok(after < 15000, `the check came ${Math.round(after)} ms after the page started`)
    const offered = await s.exec(`return document.querySelector('[data-testid="update-banner"]').innerText`)
    assert.match(offered, AVAILABLE)
    assert.equal(await s.exec(`return !!document.querySelector('[data-testid="chiudi-avviso"]')`), true)
    await s.screenshot('update-banner-available')

    // Installing: the percentage follows the download (held at half).
    site.state.hold = true
    await s.exec(`document.querySelector('[data-testid="aggiorna"]').click()`)
    const percent = `const e = document.querySelector('[data-testid="update-progress"]');
      return e && /^[0-9]+%$/.test(e.textContent.trim()) ? e.textContent.trim() : null`
    const first = await s.waitFor(percent, 20000)
    assert.ok(Number.parseInt(first, 10) < 50, `the percentage shows from the start (${first})`)
    for (let i = 0; i < 200 && !site.state.holding; i++) await sleep(100)
    assert.equal(site.state.holding, true, 'the site holds the second half')
    const held = await s.waitFor(`${percent.replace('return e &&', 'return e && Number.parseInt(e.textContent, 10) >= 40 &&')}`, 20000)
    assert.ok(Number.parseInt(held, 10) <= 60, `halfway, the banner shows ${held}`)
    assert.match(await s.exec(`return document.querySelector('[data-testid="update-banner"]').innerText`), IN_PROGRESS)
    assert.equal(await s.exec(`return !!document.querySelector('[data-testid="aggiorna"]')`), false, 'no buttons while installing')
    await s.screenshot('update-banner-progress')

    // The rest arrives; the signature is not of this package.
    site.release()
    await s.waitFor(`const e = document.querySelector('[data-testid="update-banner"] [role="alert"]'); return e && e.textContent`, 20000)
    const failed = await s.exec(`return document.querySelector('[data-testid="update-banner"]').innerText`)
    assert.match(failed, FAILED)
    assert.match(failed, AVAILABLE, 'the banner offers the update again')
    await s.screenshot('update-banner-error')

    // The failed install put the update back: trying again needs no new
    // check and fails the same way; the program file was never replaced.
    const again = await s.invoke('aggiornamento_installa', {})
    assert.equal(again.ok, false)
    assert.equal(again.value.code, 'aggiornamento/installazione')
    assert.match(again.value.message, /firma/)
    assert.equal(site.state.packageRequests, 2)
    assert.equal(createHash('sha256').update(readFileSync(program)).digest('hex'), programHash)

    // The answer of the check reaches the page with its four keys in their
    // order (read in the page: the driver's own transport does not keep it).
    const keys = await s.execAsync(`const done = arguments[0];
      window.__VT_SHELL__.invoke('aggiornamento_controlla', {}).then(v => done(Object.keys(v)), e => done(e))`)
    assert.deepEqual(keys, ['versione', 'attuale', 'note', 'data'])
    const checked = await s.invoke('aggiornamento_controlla', {})
    assert.equal(checked.ok, true)
    assert.deepEqual(checked.value, { versione: '1.0.2', attuale: '1.0.1', note: 'Correzioni', data: '2026-04-02' })

    // Closing the banner hides it.
    await s.exec(`document.querySelector('[data-testid="chiudi-avviso"]').click()`)
    await s.waitFor(`return !document.querySelector('[data-testid="update-banner"]')`)
  } finally {
    await s.close()
    await endProgram(program)
    await site.close()
  }
})

test('the test program trusts nothing it was not told to: without the authority the check fails', async () => {
  const { dir, env } = tempHome('vt-window-update-')
  const secrets = makeSecrets(dir)
  const site = await startSite(secrets, () => ({ version: '1.0.2', url: 'https://127.0.0.1/p', signature: 'x' }), Buffer.alloc(0))
  const program = programCopy(dir)
  const s = await startProgram({
    program,
    env: { ...env, VT_AGGIORNAMENTI_BASE: `${site.state.base}/agg`, VT_TEST_UPDATE_PUBKEY: secrets.pubkey },
  })
  try {
    const r = await s.invoke('aggiornamento_controlla', {})
    assert.equal(r.ok, false)
    assert.equal(r.value.code, 'aggiornamento/rete')
    assert.match(r.value.message, /127\.0\.0\.1/)
  } finally {
    await s.close()
    await endProgram(program)
    await site.close()
  }
})
