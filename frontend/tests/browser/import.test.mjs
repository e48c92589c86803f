// The import screens and the phone sync in the browser edition, in Debian's
// Chromium: a vault dropped on the import view (preview, apply, done), the
// athlete's page receiving a vault from a scripted phone in another page by
// typed code and by the QR code, over a PeerJS signalling server on loopback
// with host candidates only; a dashboard backup exported and restored; the
// screens in both themes into tests/browser/output/.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { ARGS, OUT, frontend, launchChromium, requireBuilds } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { startSignallingServer } from './signallingServer.mjs'

const here = dirname(fileURLToPath(import.meta.url))
// mDNS names would hide the host candidates that two pages on loopback need.
const WEBRTC_ARGS = [...ARGS, '--disable-features=WebRtcHideLocalIpsWithMdns']

const require = createRequire(join(frontend, 'package.json'))

async function phoneScript() {
  const out = await require('esbuild').build({
    entryPoints: [join(here, 'phone.ts')], bundle: true, format: 'iife', target: 'es2022', write: false, logLevel: 'silent',
  })
  return out.outputFiles[0].text
}

/** The promise, or a failure after `ms` (a phone that hears nothing must not hang the run). */
const within = (promise, ms, what) => Promise.race([promise, new Promise((_, ko) => setTimeout(() => ko(new Error(what)), ms).unref())])

requireBuilds('dist')

describe('import screens and phone sync (browser edition)', () => {
  let server, signalling, profile, context, app, phone, errors
  const ada = { vaultId: 'vault-ada-0001', name: 'Ada Lovelace' }

  before(async () => {
    server = await serveFolder(join(frontend, 'dist'))
    signalling = await startSignallingServer()
    ;({ context, profile } = await launchChromium({}, WEBRTC_ARGS))
    const outside = { signalling: signalling.address, iceServers: [] }
    await context.addInitScript((o) => { window.__VT_OUTSIDE_ADDRESSES__ = o }, outside)
    app = await context.newPage()
    errors = []
    app.on('pageerror', (e) => errors.push(String(e)))
    phone = await context.newPage()
    await phone.goto(server.url + '/phone')
    await phone.addScriptTag({ content: await phoneScript() })
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await signalling?.close()
    await server?.close()
    // The signalling server keeps its own interval timers: do not wait for them.
    setTimeout(() => process.exit(), 1000).unref()
  })

  const shot = async (name) => {
    for (const theme of ['dark', 'light']) {
      await app.evaluate((t) => {
        document.documentElement.className = t
      }, theme)
      // Buttons fade their colours: let the transitions end.
      await app.waitForTimeout(400)
      await app.screenshot({ path: join(OUT, `${name}-${theme}.png`), fullPage: true })
    }
    await app.evaluate(() => { document.documentElement.className = 'dark' })
    await app.waitForTimeout(400)
  }
  const vaultFile = async (vaultId, passphrase) => Buffer.from(await phone.evaluate(([v, p]) => window.__vtPhone.vault(v, p), [vaultId, passphrase]), 'base64')

  test('a vault dropped on the import view: preview, name, apply, done', async () => {
    await app.goto(server.url + '#/import')
    await app.getByTestId('view-import').waitFor()
    await shot('import-pick')
    const bytes = await vaultFile(ada.vaultId)
    await app.getByTestId('file-drop-input').setInputFiles({ name: 'ada.vtbackup', mimeType: 'application/octet-stream', buffer: bytes })
    await app.getByTestId('merge-preview').waitFor()
    assert.equal((await app.getByTestId('mp-new').innerText()).replace(/\s+/g, ' '), '10 new')
    await app.getByTestId('mp-name').fill(ada.name)
    await shot('import-preview')
    await app.getByTestId('mp-apply').click()
    await app.getByTestId('import-done').waitFor()
    await shot('import-done')
  })

  test('an encrypted vault asks for the passphrase', async () => {
    await app.goto(server.url + '#/')
    await app.getByTestId('view-roster').waitFor()
    await app.goto(server.url + '#/import')
    await app.getByTestId('file-drop-input').setInputFiles({ name: 'enc.vtbackup', mimeType: 'application/octet-stream', buffer: await vaultFile('vault-bea-0002', 'pw') })
    await app.getByTestId('passphrase-prompt').waitFor()
    await shot('import-passphrase')
  })

  test('a FIT file on the activity-file screen', async () => {
    await app.goto(server.url + `#/a/${ada.vaultId}/cardio/import`)
    await app.getByTestId('view-cardio-import').waitFor()
    await app.getByTestId('ci-athlete').getByText(ada.name).waitFor()
    await shot('cardio-import-pick')
    const fit = Buffer.from(await phone.evaluate(() => window.__vtPhone.fit()), 'base64')
    await app.getByTestId('file-drop-input').setInputFiles({ name: 'run.fit', mimeType: 'application/octet-stream', buffer: fit })
    await app.getByTestId('ci-preview').waitFor()
    assert.equal(await app.getByTestId('ci-status').innerText(), 'New session · will be added')
    await shot('cardio-import-preview')
    await app.getByTestId('ci-confirm').click()
    await app.getByTestId('ci-done').waitFor()
  })

  test('the athlete page receives a vault from the phone by typed code', async () => {
    const code = 'QWE234'
    await phone.evaluate((o) => window.__vtPhone.start(o), {
      host: '127.0.0.1', port: signalling.port, path: '/', code, vaultBase64: (await vaultFile('vault-cli-0003', 'segreto')).toString('base64'),
    })
    await app.goto(server.url + `#/a/${ada.vaultId}/settings`)
    await app.getByTestId('view-athlete-settings').getByTestId('as-name').waitFor()
    await shot('athlete-settings')
    await app.getByTestId('as-sync').click()
    await app.getByTestId('sync-code').fill('qwe-234')
    await shot('sync-code')
    await app.getByTestId('sync-connect').click()
    await app.getByTestId('sync-passphrase').waitFor({ timeout: 30_000 })
    await app.getByTestId('sync-passphrase').fill('wrong')
    await app.getByTestId('sync-apply').click()
    await app.getByTestId('sync-error').getByText('Wrong passphrase. Try again.').waitFor()
    await shot('sync-passphrase')
    await app.getByTestId('sync-passphrase').fill('segreto')
    await app.getByTestId('sync-apply').click()
    await app.getByTestId('sync-modal').waitFor({ state: 'detached' })
    const sent = await within(phone.evaluate(() => window.__vtPhone.finished()), 30_000, 'the phone got no acknowledgement')
    assert.deepEqual(sent.map((m) => m.type), ['syncHello', 'syncAck'])
    assert.equal(sent[0].appVersion, '1.0.1')
    const entries = await app.evaluate(() => new Promise((ok) => {
      const r = indexedDB.open('vt-dashboard')
      r.onsuccess = () => {
        const g = r.result.transaction('entries').objectStore('entries').getAll()
        g.onsuccess = () => ok(g.result.filter((x) => x.vaultId === 'vault-ada-0001').length)
      }
    }))
    assert.equal(entries, 21)
  })

  test('the QR panel: the phone scans it and sends its vault', async () => {
    await app.goto(server.url + `#/a/${ada.vaultId}/settings`)
    await app.getByTestId('as-qr').click()
    const img = app.getByTestId('sync-qr-image')
    await img.waitFor()
    await shot('sync-qr')
    const link = await phone.evaluate((src) => window.__vtPhone.readQr(src), await img.getAttribute('src'))
    assert.match(link.code, /^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{6}$/)
    assert.equal(link.passphrase.length, 16)
    await phone.evaluate((o) => window.__vtPhone.start(o), {
      host: '127.0.0.1', port: signalling.port, path: '/', code: link.code,
      vaultBase64: (await vaultFile('vault-dan-0004', link.passphrase)).toString('base64'),
    })
    const sent = await within(phone.evaluate(() => window.__vtPhone.finished()), 30_000, 'the phone got no acknowledgement')
    assert.deepEqual(sent.map((m) => m.type), ['syncHello', 'syncAck'])
    await app.getByTestId('sync-qr').waitFor({ state: 'detached', timeout: 30_000 })
  })

  test('a dashboard backup restores after its confirmation, with the same data', async () => {
    const count = () => app.evaluate(() => new Promise((ok) => {
      const r = indexedDB.open('vt-dashboard')
      r.onsuccess = () => {
        const g = r.result.transaction('athletes').objectStore('athletes').getAll()
        g.onsuccess = () => { ok(g.result.map((a) => a.vaultId).sort()); r.result.close() }
      }
    }))
    const before = await count()
    const backup = Buffer.from(await phone.evaluate(() => window.__vtPhone.dashboard()), 'base64')
    await app.evaluate(() => new Promise((ok) => {
      const r = indexedDB.open('vt-dashboard')
      r.onsuccess = () => {
        const tx = r.result.transaction('athletes', 'readwrite')
        tx.objectStore('athletes').clear()
        tx.oncomplete = () => { r.result.close(); ok() }
      }
    }))
    assert.deepEqual(await count(), [])
    await app.goto(server.url + '#/import')
    await app.getByTestId('file-drop-input').setInputFiles({ name: 'ventora-dashboard.vtbackup', mimeType: 'application/octet-stream', buffer: backup })
    await app.getByTestId('confirm-backdrop').waitFor()
    await shot('import-restore-confirm')
    await app.getByTestId('confirm-accept').click()
    await app.getByTestId('import-dashboard-done').waitFor()
    await shot('import-dashboard-done')
    assert.deepEqual(await count(), before)
    assert.deepEqual(errors, [])
  })
})
