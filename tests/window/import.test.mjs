// The import screens in the window: a vault picked with Browse… through the
// stand-in file dialog (the dialog starts in the home folder, then in the
// folder of the last pick), previewed and imported; the same backup again,
// opening on its stored athlete, then as a new athlete; the athlete's
// settings page; a watch's run and a ride imported from FIT files, the run
// giving the load page its VO2max; and the phone sync end to end, the window receiving from a scripted
// phone in a Chromium page over a PeerJS signalling server on loopback with
// host candidates only (skipped while the window has no WebRTC).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { ROOT, TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { click, count, fill, go, sleep, text, themeShots } from './screens.mjs'
import { vaultHarnessScript } from '../../frontend/tests/harness/bundle.mjs'
import { serveFolder } from '../../frontend/tests/browser/server.mjs'
import { startSignallingServer } from '../../frontend/tests/browser/signallingServer.mjs'

const shots = themeShots('import')
const require = createRequire(join(ROOT, 'frontend', 'package.json'))

/** The promise, or a failure after `ms` (a phone that hears nothing must not hang the run). */
const within = (promise, ms, what) => Promise.race([promise, new Promise((_, ko) => setTimeout(() => ko(new Error(what)), ms).unref())])

async function fixtureVault(s, vaultId, passphrase) {
  await s.exec(`${await vaultHarnessScript()}; return true`)
  const b64 = await s.execAsync(`const [id, pass, done] = arguments;
    window.__vtVault.fixtureVaultBytes(id, { passphrase: pass || undefined }).then((b) => done(window.__vtVault.toBase64(b)), (e) => done('error ' + e))`,
  [vaultId, passphrase ?? ''])
  return Buffer.from(b64, 'base64')
}

/** Every stored athlete as [vaultId, displayName], through the store commands. */
async function storedAthletes(s) {
  await s.exec(`${await vaultHarnessScript()}; return true`)
  return s.execAsync(`const done = arguments[arguments.length - 1]
    window.__vtVault.openSqlite().getAll('athletes').then((a) => done(a.map((x) => [x.vaultId, x.displayName]).sort()), (e) => done('error ' + e))`)
}

test('Browse… picks a vault in the home folder, then starts in its folder; preview, import, settings page', async () => {
  const home = tempHome('vt-import-')
  const folder = join(home.dir, 'backups')
  mkdirSync(folder)
  const picked = join(folder, 'ada.vtbackup')
  const dialogLog = join(home.dir, 'dialogs.log')
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, VT_TEST_PICK: picked, VT_TEST_DIALOG_LOG: dialogLog } })
  try {
    await s.waitFor(`return location.hash === '#/import' && !!document.querySelector('[data-testid="view-import"]')`)
    writeFileSync(picked, await fixtureVault(s, 'vault-ada-0001'))
    await shots(s, 'pick')
    assert.equal(await click(s, '[data-testid="import-browse"]'), true)
    await s.waitFor(`return !!document.querySelector('[data-testid="merge-preview"]')`)
    assert.equal(await text(s, '[data-testid="mp-new"] strong'), '10')
    await fill(s, '[data-testid="mp-name"]', 'Ada Lovelace')
    await shots(s, 'preview')
    await click(s, '[data-testid="mp-apply"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="import-done"]')`)
    // On the desktop a new athlete is offered a studio member.
    assert.equal(await count(s, '[data-testid="create-member-prompt"]'), 1)
    await shots(s, 'done')

    await go(s, '#/', '[data-testid="view-roster"]')
    await go(s, '#/import', '[data-testid="import-browse"]')
    await click(s, '[data-testid="import-browse"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="merge-preview"]')`)
    // The same backup again: it opens on its stored athlete, all unchanged, and merges without renaming.
    assert.equal(await s.exec(`return document.querySelector('[data-testid="mp-mode-existing"]').getAttribute('aria-pressed')`), 'true')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="mp-athlete"]').value`), 'vault-ada-0001')
    assert.equal(await text(s, '[data-testid="mp-unchanged"] strong'), '10')
    await shots(s, 'reimport')
    await click(s, '[data-testid="mp-apply"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="import-done"]')`)
    const athletes = await storedAthletes(s)
    assert.deepEqual(athletes, [['vault-ada-0001', 'Ada Lovelace']])
    await go(s, '#/', '[data-testid="view-roster"]')
    await go(s, '#/import', '[data-testid="import-browse"]')
    await click(s, '[data-testid="import-browse"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="merge-preview"]')`)
    // New athlete: another identity with the typed name; the stored athlete keeps its own.
    await click(s, '[data-testid="mp-mode-new"]')
    await s.waitFor(`return document.querySelector('[data-testid="mp-new"] strong')?.textContent === '10' && !!document.querySelector('[data-testid="mp-name"]')`)
    await fill(s, '[data-testid="mp-name"]', 'Ada Copy')
    await click(s, '[data-testid="mp-apply"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="import-done"]')`)
    const after = await storedAthletes(s)
    assert.equal(after.length, 2)
    assert.deepEqual(after.find(([id]) => id === 'vault-ada-0001'), ['vault-ada-0001', 'Ada Lovelace'])
    assert.match(after.find(([id]) => id !== 'vault-ada-0001')[0], /^vault-/)
    assert.equal(after.find(([id]) => id !== 'vault-ada-0001')[1], 'Ada Copy')
    const dialogs = readFileSync(dialogLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    assert.equal(dialogs.length, 3)
    assert.equal(dialogs[0].defaultPath, home.env.HOME)
    assert.equal(dialogs[1].defaultPath, folder)

    await go(s, '#/a/vault-ada-0001/settings', '[data-testid="as-name"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="athlete-member-link"] [data-testid="ml-unlinked"]')`)
    await shots(s, 'athlete-settings')
  } finally {
    await s.close()
  }
})

async function phoneScript() {
  const out = await require('esbuild').build({
    entryPoints: [join(ROOT, 'frontend', 'tests', 'browser', 'phone.ts')], bundle: true, format: 'iife', target: 'es2022', write: false, logLevel: 'silent',
  })
  return out.outputFiles[0].text
}

test('the window receives a vault from a scripted phone by typed code', { timeout: 120_000 }, async (t) => {
  const signalling = await startSignallingServer()
  const home = tempHome('vt-import-sync-')
  const s = await startProgram({
    program: TEST_PROGRAM,
    env: {
      ...home.env,
      VT_TEST_LOOPBACK_ORIGINS: `${signalling.origin} ${signalling.socketOrigin}`,
      VT_TEST_OUTSIDE_ADDRESSES: JSON.stringify({ signalling: signalling.address, iceServers: [] }),
    },
  })
  const server = await serveFolder(join(ROOT, 'frontend', 'dist'))
  const profile = mkdtempSync(join(tmpdir(), 'vt-chromium-'))
  let context
  try {
    await s.waitFor(`return !!document.querySelector('[data-testid="view-import"]')`)
    const hasWebRtc = await s.exec(`return typeof RTCPeerConnection === 'function'`)
    if (!hasWebRtc) {
      t.skip('the window has no WebRTC yet: its layer over GStreamer\'s webrtcbin does not give the page RTCPeerConnection')
      return
    }
    const { chromium } = require('playwright-core')
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-features=WebRtcHideLocalIpsWithMdns'],
    })
    const phone = await context.newPage()
    await phone.goto(server.url + '/phone')
    await phone.addScriptTag({ content: await phoneScript() })
    const vault = await phone.evaluate(() => window.__vtPhone.vault('vault-cli-0003', 'segreto'))
    await phone.evaluate((o) => window.__vtPhone.start(o), { host: '127.0.0.1', port: signalling.port, path: '/', code: 'QWE234', vaultBase64: vault })

    // The athlete the page belongs to.
    await s.exec(`${await vaultHarnessScript()}; return true`)
    await s.execAsync(`const done = arguments[arguments.length - 1];
      window.__vtVault.upsertAthlete(window.__vtVault.openSqlite(), 'vault-page', { displayName: 'Page' }).then(() => done(true), (e) => done(String(e)))`)
    await go(s, '#/a/vault-page/settings', '[data-testid="as-sync"]')
    await click(s, '[data-testid="as-sync"]')
    await fill(s, '[data-testid="sync-code"]', 'qwe-234')
    await click(s, '[data-testid="sync-connect"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="sync-passphrase"]')`, 30000)
    await fill(s, '[data-testid="sync-passphrase"]', 'segreto')
    await click(s, '[data-testid="sync-apply"]')
    await s.waitFor(`return !document.querySelector('[data-testid="sync-modal"]')`, 30000)
    const sent = await within(phone.evaluate(() => window.__vtPhone.finished()), 30_000, 'the phone got no acknowledgement')
    assert.deepEqual(sent.map((m) => m.type), ['syncHello', 'syncAck'])
    await sleep(200)
  } finally {
    await context?.close()
    rmSync(profile, { recursive: true, force: true })
    await s.close()
    await server.close()
    await signalling.close()
    setTimeout(() => process.exit(), 1000).unref()
  }
})

test('a run from a watch, imported from its FIT file, shows a VO2max on the load page; the ride beside it sets no record', async () => {
  const home = tempHome('vt-import-fit-')
  const s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await s.waitFor(`return !!document.querySelector('[data-testid="view-import"]')`)
    await s.exec(`${await vaultHarnessScript()}; return true`)
    assert.equal(await s.execAsync(`const done = arguments[arguments.length - 1]
      window.__vtVault.upsertAthlete(window.__vtVault.openSqlite(), 'vault-run', { displayName: 'Runner' }).then(() => done(true), (e) => done('error ' + e))`), true)
    const files = [
      ['morning-run.fit', { records: 1500, start: '2025-03-20T07:00:00Z' }],
      ['indoor-ride.fit', { records: 2000, sport: 2, gps: false, mps: 10, serial: 5, start: '2025-03-21T07:00:00Z' }],
    ]
    for (const [name, options] of files) {
      // Through the roster, so that the screen opens afresh at its pick step.
      await go(s, '#/', '[data-testid="view-roster"]')
      await go(s, '#/a/vault-run/cardio/import', '[data-testid="file-drop-input"]')
      await s.exec(`const [name, options] = arguments
        const bytes = window.__vtVault.activityFit(options)
        const dt = new DataTransfer()
        dt.items.add(new File([bytes], name))
        const input = document.querySelector('[data-testid="file-drop-input"]')
        input.files = dt.files
        input.dispatchEvent(new Event('change'))
        return true`, [name, options])
      await s.waitFor(`return !!document.querySelector('[data-testid="ci-preview"]')`)
      await click(s, '[data-testid="ci-confirm"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="ci-done"]')`)
    }
    const logs = await s.execAsync(`const done = arguments[arguments.length - 1]
      window.__vtVault.openSqlite().getAll('imports').then((l) => done(l.map((x) => x.fileName)), (e) => done('error ' + e))`)
    assert.deepEqual(logs, ['morning-run.fit', 'indoor-ride.fit'])
    await go(s, '#/a/vault-run/load', '[data-effort="1000"]')
    await s.waitFor(`return [...document.querySelectorAll('section.card')].some((c) => c.querySelector('h3')?.textContent === 'Estimated VO2max trend' && c.querySelector('[data-testid="echart"]'))`)
    // The ride covers a kilometre in 100 s; the record is the run's 334 s.
    assert.equal(await s.exec(`return document.querySelector('[data-effort="1000"] td:nth-child(4)').textContent`), '2025-03-20')
    await shots(s, 'fit-run-load')
  } finally {
    await s.close()
  }
})
