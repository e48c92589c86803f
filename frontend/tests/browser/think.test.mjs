// The Riviv Idirud in Debian's Chromium against the fake model server on
// loopback: the settings card (test, models, save), the triage list, a
// streamed report with the exact prompt, the stale warning after an import,
// the archive, and the Markdown and PDF exports. Screenshots in both themes.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { startFakeModelServer } from './fakeModelServer.mjs'
import { vaultHarnessScript } from '../harness/bundle.mjs'

const TODAY = new Date().toISOString().slice(0, 10)
const REPLY = '## Sintesi\n\nL’atleta ha svolto **10 sessioni**. <b>non grassetto</b>\n\n- CTL $\\rightarrow$ stabile\n- Recupero: buono'

requireBuilds('dist')

async function shots(page, name) {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => { document.documentElement.className = t }, theme)
    await page.screenshot({ path: join(OUT, `think-${name}-${theme}.png`), fullPage: true })
  }
  await page.evaluate(() => { document.documentElement.className = 'dark' })
}

describe('Riviv Idirud in the browser', () => {
  let server, fake, context, profile, page, harness
  const downloads = mkdtempSync(join(tmpdir(), 'vt-think-dl-'))

  /** Imports a fixture athlete whose last session is `lastDay`, through the store layer of the page. */
  const seed = (index, options) => page.evaluate(async ({ harness, index, options }) => {
    if (!window.__vtVault) (0, eval)(harness)
    const V = window.__vtVault
    const db = await V.openBrowserDb()
    const a = V.FIXTURE_ATHLETES[index]
    const file = await V.fixtureVaultBytes(a.vaultId, options)
    const prepared = await V.prepareVaultImport(db, file)
    await V.commitVaultImport(db, { ...prepared, displayName: a.displayName, fileName: 'f.vtbackup' })
    return a.vaultId
  }, { harness, index, options })

  before(async () => {
    harness = await vaultHarnessScript()
    server = await serveFolder(join(frontend, 'dist'))
    fake = await startFakeModelServer()
    ;({ context, profile } = await launchChromium({ acceptDownloads: true }))
    page = await context.newPage()
    await page.goto(server.url + '#/')
    await seed(0, { lastDay: TODAY })
    await seed(1, { lastDay: '2025-01-10', cardio: 3, strength: 1 })
  })
  after(async () => {
    await context?.close()
    await server?.close()
    await fake?.close()
    rmSync(profile, { recursive: true, force: true })
    rmSync(downloads, { recursive: true, force: true })
  })

  test('the settings card tests the server, lists its models and saves with the key sealed', async () => {
    await page.goto(server.url + '#/settings')
    await page.getByTestId('llm-card').waitFor()
    await page.getByTestId('llm-enabled').check()
    await page.getByTestId('llm-base-url').fill(fake.url + '/')
    await page.getByTestId('llm-api-key').fill('sk-browser-secret')
    await page.getByTestId('llm-test').click()
    await page.getByTestId('llm-result').getByText('Connected · v0.5.7').waitFor()
    await page.locator('[data-testid="llm-model"] option[value="qwen2.5:7b"]').waitFor({ state: 'attached' })
    await page.getByTestId('llm-model').selectOption('qwen2.5:7b')
    await page.getByTestId('llm-save').click()
    await page.getByText('Saved', { exact: true }).first().waitFor()
    const version = fake.requests.find((r) => r.path === '/api/version')
    assert.equal(version.headers.authorization, 'Bearer sk-browser-secret')
    const stored = await page.evaluate(async ({ harness }) => {
      if (!window.__vtVault) (0, eval)(harness)
      const db = await window.__vtVault.openBrowserDb()
      return JSON.stringify(await window.__vtVault.getMeta(db, 'llm_config'))
    }, { harness })
    assert.ok(!stored.includes('sk-browser-secret'), stored)
    assert.match(stored, /"model":"qwen2.5:7b"/)
    await shots(page, 'settings')
    fake.versionStatus = 401
    await page.getByTestId('llm-test').click()
    await page.getByTestId('llm-result').getByText('Error: HTTP 401').waitFor()
    fake.versionStatus = 200
  })

  test('the triage lists both athletes with their status', async () => {
    await page.goto(server.url + '#/think')
    await page.getByTestId('triage-vault-ada-0001').waitFor()
    assert.equal(await page.getByTestId('triage-vault-bruno-0002').getAttribute('data-status'), 'red')
    assert.equal(await page.getByTestId('count-total').innerText(), '2')
    assert.equal(await page.getByTestId('count-stale').innerText(), '1')
    await shots(page, 'triage')
  })

  test('a report streams in, escaped, with the exact prompt, and exports as Markdown and PDF', async () => {
    fake.requests.length = 0
    fake.chat = () => ({ reply: REPLY, pieces: 6, delayMs: 250, stallAfter: 0, stallMs: 600 })
    await page.getByTestId('triage-vault-ada-0001').click()
    await page.getByTestId('think-panel').waitFor()
    await page.getByTestId('think-no-saved').waitFor()
    await page.getByTestId('think-generate').click()
    await page.getByTestId('think-streaming').waitFor()
    await page.getByTestId('think-report').waitFor()
    const partial = await page.getByTestId('think-report').innerText()
    await page.getByTestId('think-copy').waitFor()
    const full = await page.getByTestId('think-report').innerText()
    assert.ok(partial.length < full.length, `streamed: ${partial.length} < ${full.length}`)
    assert.match(full, /<b>non grassetto<\/b>/)
    assert.match(full, /CTL → stabile/)
    assert.equal(await page.locator('[data-testid="think-report"] b').count(), 0)
    assert.equal(await page.locator('[data-testid="think-report"] strong').innerText(), '10 sessioni')
    await page.getByTestId('think-meta').getByText('qwen2.5:7b').waitFor()

    const chat = fake.chats()[0]
    const lines = chat.messages[1].content.split('\n')
    assert.equal(chat.model, 'qwen2.5:7b')
    assert.equal(lines[0], 'ATHLETE: Ada Rossi')
    const start = new Date(Date.parse(TODAY) - 27 * 86400000).toISOString().slice(0, 10)
    assert.equal(lines[1], `PERIOD: last 28 days (${start} → ${TODAY})`)
    assert.equal(lines[4], 'Sessioni nel periodo: 10 (cardio 6, forza 4).')
    assert.equal(lines.at(-2), 'Write your answer in English, in technical but accessible language. Use markdown. Max ~300 words.')
    assert.equal(fake.requests.find((r) => r.path === '/api/chat').headers.authorization, 'Bearer sk-browser-secret')
    await shots(page, 'report')

    await page.getByTestId('think-panel').getByTestId('export-trigger').first().click()
    const [md] = await Promise.all([page.waitForEvent('download'), page.getByTestId('export-md').click()])
    assert.equal(md.suggestedFilename(), `report-summary-${TODAY}.md`)
    await md.saveAs(join(downloads, 'r.md'))
    assert.equal(readFileSync(join(downloads, 'r.md'), 'utf8'), REPLY)

    await page.getByTestId('think-panel').getByTestId('export-trigger').first().click()
    const [pdf] = await Promise.all([page.waitForEvent('download'), page.getByTestId('export-pdf').click()])
    assert.equal(pdf.suggestedFilename(), 'period-summary-ada-rossi.pdf')
    await pdf.saveAs(join(downloads, 'r.pdf'))
    const text = execFileSync('pdftotext', [join(downloads, 'r.pdf'), '-']).toString('utf8')
    assert.match(text, /Period summary · Ada Rossi/)
    assert.match(text, /L’atleta ha svolto 10 sessioni/)
    assert.match(text, /CTL → stabile/)
    execFileSync('pdftoppm', ['-png', '-r', '70', '-f', '1', '-l', '1', join(downloads, 'r.pdf'), join(OUT, 'think-pdf-page')])
  })

  test('the 28 → 42 window switch shows the stored 42-day report or nothing', async () => {
    await page.getByTestId('think-window').fill('42')
    await page.getByTestId('think-generate').getByText('Generate', { exact: true }).waitFor()
    assert.equal(await page.getByTestId('think-report').count(), 0)
    await page.getByTestId('think-window').fill('28')
    await page.getByTestId('think-generate').getByText('Regenerate', { exact: true }).waitFor()
    await page.getByTestId('think-report').waitFor()
  })

  test('after an import the report is stale; regenerating archives it and the archive can be reviewed', async () => {
    await seed(0, { lastDay: TODAY, cardio: 8, strength: 4 })
    await page.reload()
    await page.getByTestId('triage-vault-ada-0001').click()
    await page.getByTestId('think-stale').waitFor()
    await shots(page, 'stale')
    fake.chat = () => ({ reply: 'Seconda versione.' })
    await page.getByTestId('think-generate').click()
    await page.getByTestId('think-report').getByText('Seconda versione.').waitFor()
    await page.getByTestId('think-copy').waitFor()
    assert.equal(await page.getByTestId('think-stale').count(), 0)
    await page.getByTestId('think-archive').locator('summary').click()
    await page.getByTestId('think-review-archived').click()
    await page.getByTestId('think-report').getByText('10 sessioni').waitFor()
    await page.getByTestId('think-stale').waitFor()
    await shots(page, 'archive')
  })

  test('a full report counts its parts and a deleted record leaves the list', async () => {
    fake.requests.length = 0
    fake.chat = (_b, n) => ({ reply: `Parte ${n}.`, delayMs: 150 })
    await page.getByTestId('think-type').selectOption('complete')
    await page.getByTestId('think-generate').click()
    await page.getByTestId('think-generate').getByText(/Generating [1-5]\/5/).waitFor()
    await page.getByTestId('think-report').getByText('Full report · Ada Rossi').waitFor()
    assert.equal(fake.chats().length, 4)
    await page.getByTestId('think-saved').waitFor()
    const before = await page.getByTestId('think-delete').count()
    await page.getByTestId('think-delete').first().click()
    await page.getByTestId('confirm-accept').click()
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="think-delete"]').length === n - 1, before)
  })
})
