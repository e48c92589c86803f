// The settings view, the text pages and the manual of the browser edition in
// Debian's Chromium: the theme and back, the regional form's preview and save,
// the calculations page's formulas in two languages with KaTeX's own fonts,
// the manual's index, questions, chapters, links, PDF and printed edition.
// Outside addresses are answered by a route of the browser context, so no
// request leaves the computer.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds, themeOf } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { startFakeModelServer } from './fakeModelServer.mjs'

const dist = join(frontend, 'dist')

requireBuilds('dist')

describe('settings, text pages and manual (production build)', () => {
  let server, context, profile, page
  const errors = []
  const outside = []
  before(async () => {
    server = await serveFolder(dist)
    ;({ context, profile } = await launchChromium({ acceptDownloads: true }))
    await context.route((url) => !/^https?:\/\/127\.0\.0\.1[:/]/.test(url.href), (route) => {
      outside.push(route.request().url())
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<title>outside</title>' })
    })
    page = await context.newPage()
    page.on('pageerror', (e) => errors.push(String(e)))
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()) })
    await page.goto(server.url + '#/')
    await page.getByTestId('nav-settings').waitFor()
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await server?.close()
  })

  const shoot = async (name) => {
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => { document.documentElement.className = t }, theme)
      await page.waitForTimeout(250)
      const file = join(OUT, `${name}-${theme}.png`)
      await page.screenshot({ path: file })
      console.log(`# screenshot: ${file}`)
    }
    await page.evaluate(() => { document.documentElement.className = localStorage.getItem('vt-theme') === 'light' ? 'light' : 'dark' })
  }
  const go = async (hash, testId) => {
    await page.goto(server.url + '#' + hash)
    await page.getByTestId(testId).waitFor()
  }

  test('the theme goes to light and back, and the light one outlives a reload', async () => {
    await go('/settings', 'view-settings')
    assert.equal(await page.getByTestId('update-settings').count(), 0)
    assert.equal(await page.getByTestId('checkin-settings').count(), 0)
    await page.getByTestId('theme-light').click()
    await page.waitForFunction(() => document.documentElement.className === 'light')
    assert.equal(await page.getByTestId('theme-light').getAttribute('aria-pressed'), 'true')
    await page.waitForFunction(() => !document.querySelector('[data-testid="theme-dark"]').disabled)
    await page.reload()
    await page.getByTestId('view-settings').waitFor()
    assert.equal(await themeOf(page, 'light'), 'light')
    await page.getByTestId('theme-dark').click()
    await page.waitForFunction(() => document.documentElement.className === 'dark')
  })

  test('the decimal separator changes the preview at once, and saved formats stay', async () => {
    await go('/settings', 'regional')
    assert.equal(await page.getByTestId('preview').innerText(), 'Preview: €1,234.56 · 10/06/2026 · 7:30 PM')
    await page.getByTestId('decimal').selectOption(',')
    assert.equal(await page.getByTestId('preview').innerText(), 'Preview: €1.234,56 · 10/06/2026 · 7:30 PM')
    const offered = await page.getByTestId('thousands').locator('option').evaluateAll((o) => o.map((x) => x.value))
    assert.deepEqual(offered, ['.', "'", ' ', ''])
    await page.getByTestId('time-format').selectOption('24h')
    await shoot('settings')
    await page.getByTestId('save').click()
    await page.getByText('Formats saved.').waitFor()
    await page.reload()
    await page.getByTestId('regional').waitFor()
    // After a reload the card can be drawn before the saved formats are read
    // from the store: wait for them to come into force.
    const saved = 'Preview: €1.234,56 · 10/06/2026 · 19:30'
    await page.waitForFunction((want) => document.querySelector('[data-testid="preview"]')?.innerText === want, saved, { timeout: 10000 })
      .catch(() => {})
    assert.equal(await page.getByTestId('preview').innerText(), saved)
  })

  test('the language-model card talks to the fake model server; a backup is exported with a passphrase', async () => {
    const fake = await startFakeModelServer({ version: '0.5.7', models: ['llama3.1:8b', 'qwen2.5:7b'] })
    try {
      await go('/settings', 'llm-card')
      await page.getByTestId('llm-enabled').check()
      await page.getByTestId('llm-base-url').fill(fake.url)
      await page.getByTestId('llm-test').click()
      await page.getByTestId('llm-result').getByText('Connected · v0.5.7').waitFor()
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="llm-model"] option').length >= 3)
      assert.ok(fake.requests.some((r) => r.path === '/api/version'))
    } finally {
      await fake.close()
    }
    await page.getByTestId('backup-encrypt').check()
    assert.equal(await page.getByTestId('backup-export').isDisabled(), true)
    await page.getByTestId('backup-passphrase').fill('a long passphrase')
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('backup-export').click()])
    assert.match(download.suggestedFilename(), /\.vtbackup$/)
    assert.ok(readFileSync(await download.path()).length > 0)
    await page.getByText('Backup exported').waitFor()
  })

  test('the calculations page typesets in English and Italian with KaTeX and its own fonts', async () => {
    await go('/math', 'view-math')
    await page.locator('.math-card .katex').first().waitFor()
    const cards = await page.locator('.math-card').count()
    assert.equal(await page.locator('.math-card .katex-display').count(), cards)
    assert.equal(await page.locator('.katex-fallback').count(), 0)
    assert.equal(await page.locator('h1').innerText(), 'Calculations')
    await page.evaluate(() => document.fonts.ready)
    const fonts = await page.evaluate(() => [...document.fonts].filter((f) => f.family.includes('KaTeX') && f.status === 'loaded').length)
    assert.ok(fonts > 0, 'KaTeX fonts loaded')
    await page.locator('#pmc').evaluate((e) => e.scrollIntoView())
    await shoot('math-en')
    await page.getByTestId('language-select').selectOption('it')
    await page.locator('h1', { hasText: 'Calcoli' }).waitFor()
    assert.equal(await page.locator('#pmc h2').innerText(), 'Forma, fatica e condizione')
    assert.equal(await page.locator('.math-card .katex-display').count(), cards)
    await page.locator('#pmc').evaluate((e) => e.scrollIntoView())
    await shoot('math-it')
    await page.getByTestId('language-select').selectOption('en')
  })

  test('the disclaimer and privacy pages', async () => {
    await go('/disclaimer', 'view-disclaimer')
    assert.deepEqual(await page.locator('.doc-body section').evaluateAll((s) => s.map((x) => x.id)),
      ['nature', 'not-medical-advice', 'estimates', 'responsibility', 'third-party'])
    await shoot('disclaimer')
    await go('/privacy', 'view-privacy')
    assert.match(await page.locator('#contact').innerText(), /support@example\.com/)
  })

  test('the manual: index, a frequent question, a section link, an outside link, the PDF', async () => {
    await go('/manuale', 'manual-index')
    assert.equal(await page.locator('.man-chapter-card').count(), 12)
    await shoot('manual-index')
    await page.getByTestId('manual-quick').getByText('How do I start the program on Linux?').click()
    await page.getByTestId('manual-chapter').waitFor()
    assert.equal(await page.evaluate(() => location.hash), '#/manuale/installation?s=appimage')
    await page.waitForFunction(() => Math.abs(document.getElementById('man-appimage').getBoundingClientRect().top
      - document.querySelector('.shell-main').getBoundingClientRect().top) < 24)
    await page.locator('#man-dati a[data-href="#disinstallare"]').click()
    // The last section: the main area scrolls to its end or puts the section at its top.
    await page.waitForFunction(() => {
      const main = document.querySelector('.shell-main')
      const top = document.getElementById('man-disinstallare').getBoundingClientRect().top - main.getBoundingClientRect().top
      return top < 24 || main.scrollTop + main.clientHeight >= main.scrollHeight - 2
    })
    assert.equal(await page.evaluate(() => location.hash), '#/manuale/installation?s=appimage')
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.locator('#man-scaricare a[data-href]').click()])
    await popup.waitForLoadState()
    assert.equal(popup.url(), 'https://example.com/studio/#download')
    assert.equal(await popup.evaluate(() => document.referrer), '')
    assert.equal(await popup.evaluate(() => window.opener), null)
    await popup.close()
    await go('/manuale', 'manual-index')
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('manual-pdf').click()])
    assert.equal(download.suggestedFilename(), 'ventora-studio-manual.pdf')
    assert.match(readFileSync(await download.path(), 'latin1'), /^%PDF-/)
    assert.deepEqual(errors, [])
  })

  test('/manuale/installation?s=windows scrolls to Windows; a chapter prints alone', async () => {
    await go('/manuale/installation?s=windows', 'manual-chapter')
    await page.waitForFunction(() => Math.abs(document.getElementById('man-windows').getBoundingClientRect().top
      - document.querySelector('.shell-main').getBoundingClientRect().top) < 24)
    await page.evaluate(() => document.querySelector('.shell-main').scrollTo(0, 0))
    await shoot('manual-chapter')
    await go('/manuale/overview-and-reports', 'manual-chapter')
    await page.locator('#man-andamento img').scrollIntoViewIfNeeded()
    await page.waitForFunction(() => document.querySelector('#man-andamento img').naturalWidth === 1336)
    const printed = join(mkdtempSync(join(tmpdir(), 'vt-print-')), 'chapter.pdf')
    writeFileSync(printed, await page.pdf({ format: 'A4' }))
    const text = execFileSync('pdftotext', [printed, '-'], { encoding: 'utf8' })
    assert.match(text, /Overview and reports/)
    assert.match(text, /Members at risk/)
    for (const absent of ['On this page', 'Print this chapter', 'Previous', 'Settings', 'Getting started']) {
      assert.ok(!text.includes(absent), `the printed chapter leaves out "${absent}"`)
    }
    await go('/manuale/installazione', 'manual-index')
    assert.deepEqual(outside, ['https://example.com/studio/'])
    assert.deepEqual(errors, [])
  })
})
