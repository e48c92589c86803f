// The Riviv Idirud in the program's window against the fake model server on
// loopback: the settings card configured and tested, the triage, a streamed
// report, the stale warning after an import, a reviewed archived report, the
// Markdown and PDF exports through the save dialog; the API key kept sealed,
// still readable after a restart, and unreadable once the web view's profile
// is replaced. Screenshots in both themes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { click, count, fill, go, sleep, text, themeShots } from './screens.mjs'
import { vaultHarnessScript } from '../../frontend/tests/harness/bundle.mjs'
import { startFakeModelServer } from '../../frontend/tests/browser/fakeModelServer.mjs'

const shots = themeShots('think')
const TODAY = new Date().toISOString().slice(0, 10)
const PROFILE = (home) => join(home.env.XDG_DATA_HOME, 'it.ventora.studio.desktop.client', 'EBWebView')

async function seed(s, harness, options) {
  await s.exec(`if (!window.__vtVault) { ${harness} }; return true`)
  const out = await s.execAsync(`const [options, done] = arguments;
    (async () => {
      const V = window.__vtVault
      const db = V.openSqlite()
      const a = V.FIXTURE_ATHLETES[0]
      const prepared = await V.prepareVaultImport(db, await V.fixtureVaultBytes(a.vaultId, options))
      await V.commitVaultImport(db, { ...prepared, displayName: a.displayName, fileName: 'f.vtbackup' })
      return a.vaultId
    })().then(done, (e) => done({ error: String(e && e.message || e) }))`, [options])
  assert.equal(out.error, undefined)
}

const waitText = (s, selector, wanted, ms = 15000) =>
  s.waitFor(`const el = document.querySelector(${JSON.stringify(selector)}); return !!el && el.textContent.includes(${JSON.stringify(wanted)})`, ms)

async function storedConfig(s) {
  return s.execAsync(`const done = arguments[0];
    window.__VT_SHELL__.invoke('db_get', { store: 'meta', key: 'llm_config' }).then((v) => done(JSON.stringify(v)), (e) => done('error ' + JSON.stringify(e)))`)
}

test('reports in the window: configure, stream, stale, archive, export; the key across restarts and profiles', async () => {
  const fake = await startFakeModelServer()
  const harness = await vaultHarnessScript()
  const home = tempHome('vt-think-')
  const md = join(home.dir, 'report.md')
  const pdf = join(home.dir, 'report.pdf')
  const env = { ...home.env, VT_TEST_SAVE: `${md}\n${pdf}` }
  let s = await startProgram({ program: TEST_PROGRAM, env })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await seed(s, harness, { lastDay: TODAY })

    // the card
    await go(s, '#/settings', '[data-testid="llm-card"]')
    await fill(s, '[data-testid="llm-enabled"]', true)
    await fill(s, '[data-testid="llm-base-url"]', fake.url)
    await fill(s, '[data-testid="llm-api-key"]', 'sk-window-secret')
    await click(s, '[data-testid="llm-test"]')
    await waitText(s, '[data-testid="llm-result"]', 'Connected · v0.5.7')
    await s.waitFor(`return !!document.querySelector('[data-testid="llm-model"] option[value="llama3.1:8b"]')`)
    await fill(s, '[data-testid="llm-model"]', 'llama3.1:8b')
    await click(s, '[data-testid="llm-save"]')
    await sleep(300)
    const stored = await storedConfig(s)
    assert.ok(!stored.includes('sk-window-secret'), stored)
    assert.match(stored, /vt-sealed:v1:/)
    assert.equal(fake.requests.find((r) => r.path === '/api/version').headers.origin, 'vt://app')
    await shots(s, 'settings')

    // triage and a streamed report
    fake.chat = () => ({ reply: '## Sintesi\n\nBuona **costanza**. <i>x</i>', pieces: 5, delayMs: 200, stallAfter: 0, stallMs: 500 })
    try {
      await go(s, '#/think', '[data-testid="triage-vault-ada-0001"]')
    } catch (e) {
      throw new Error(`${e.message}; page: ${await s.exec("return location.hash + ' ' + document.body.innerText.slice(0, 300)")}`)
    }
    await shots(s, 'triage')
    await click(s, '[data-testid="triage-vault-ada-0001"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="think-no-saved"]')`)
    await click(s, '[data-testid="think-generate"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="think-streaming"]')`)
    await s.waitFor(`return !!document.querySelector('[data-testid="think-report"]')`)
    await s.waitFor(`return !!document.querySelector('[data-testid="think-copy"]')`)
    assert.equal(await text(s, '[data-testid="think-report"] strong'), 'costanza')
    assert.equal(await count(s, '[data-testid="think-report"] i'), 0)
    const chat = fake.chats()[0]
    assert.equal(chat.messages[1].content.split('\n')[0], 'ATHLETE: Ada Rossi')
    assert.equal(fake.requests.find((r) => r.path === '/api/chat').headers.authorization, 'Bearer sk-window-secret')
    await shots(s, 'report')

    // exports through the save dialog
    await click(s, '[data-testid="think-panel"] [data-testid="export-trigger"]')
    await click(s, '[data-testid="export-md"]')
    for (let end = Date.now() + 10000; !existsSync(md) && Date.now() < end;) await sleep(100)
    assert.equal(readFileSync(md, 'utf8'), '## Sintesi\n\nBuona **costanza**. <i>x</i>')
    await click(s, '[data-testid="think-panel"] [data-testid="export-trigger"]')
    await click(s, '[data-testid="export-pdf"]')
    for (let end = Date.now() + 20000; !existsSync(pdf) && Date.now() < end;) await sleep(100)
    await sleep(300)
    const pdfText = execFileSync('pdftotext', [pdf, '-']).toString('utf8')
    assert.match(pdfText, /Period summary · Ada Rossi/)
    assert.match(pdfText, /Buona costanza/)

    // an import makes the report stale; a new one archives it; the archived one is reviewed
    await seed(s, harness, { lastDay: TODAY, cardio: 8, strength: 4 })
    await go(s, '#/', '[data-testid="view-roster"]')
    await go(s, '#/think', '[data-testid="triage-vault-ada-0001"]')
    await click(s, '[data-testid="triage-vault-ada-0001"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="think-stale"]')`)
    await shots(s, 'stale')
    fake.chat = () => ({ reply: 'Seconda versione.' })
    await click(s, '[data-testid="think-generate"]')
    await waitText(s, '[data-testid="think-report"]', 'Seconda versione.')
    await s.waitFor(`return !document.querySelector('[data-testid="think-stale"]') && !!document.querySelector('[data-testid="think-copy"]')`)
    await s.exec(`document.querySelector('[data-testid="think-archive"]').open = true; return true`)
    await click(s, '[data-testid="think-review-archived"]')
    await waitText(s, '[data-testid="think-report"]', 'costanza')
    await s.waitFor(`return !!document.querySelector('[data-testid="think-stale"]')`)
    await shots(s, 'archive')
  } finally {
    await s.close()
  }

  // a restart keeps the key readable
  s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await go(s, '#/settings', '[data-testid="llm-card"]')
    await s.waitFor(`return document.querySelector('[data-testid="llm-api-key"]').value === 'sk-window-secret'`)
    assert.equal(await count(s, '[data-testid="llm-key-unreadable"]'), 0)
  } finally {
    await s.close()
  }

  // a replaced profile cannot open it: the card asks for the key again
  rmSync(PROFILE(home), { recursive: true, force: true })
  s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await go(s, '#/settings', '[data-testid="llm-card"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="llm-key-unreadable"]')`)
    assert.equal(await s.exec(`return document.querySelector('[data-testid="llm-api-key"]').value`), '')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="llm-base-url"]').value`), fake.url)
    assert.match(await storedConfig(s), /vt-sealed:v1:/)
    await shots(s, 'settings-key-unreadable')
  } finally {
    await s.close()
    await fake.close()
    rmSync(home.dir, { recursive: true, force: true })
  }
})
