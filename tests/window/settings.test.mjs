// The settings view, the calculations page and the manual in the window, on
// the test program: the theme to light and back, the regional preview and
// its save, an update check against a loopback HTTPS site that has nothing
// newer, the tablet server switched on and off; then the formulas in Italian
// and English with KaTeX's fonts under the page policy, the manual's index, a
// frequent question, a section link, an outside link recorded by the
// stand-in opener, the PDF saved through the stand-in dialog and a chapter
// printed to the print stand-in. Every screen is saved in both themes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import https from 'node:https'
import { join } from 'node:path'
import { TEST_PROGRAM, freePort, startProgram, tempHome } from './driver.mjs'
import { sleep, crm, go, fill, click, text, count, themeShots } from './screens.mjs'

const shots = themeShots('settings')

function certificate(dir) {
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' })
  execFileSync('minisign', ['-G', '-p', join(dir, 'update.pub'), '-s', join(dir, 'update.key'), '-W'], { stdio: 'ignore' })
  return {
    key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')),
    pubkey: readFileSync(join(dir, 'update.pub')).toString('base64'),
  }
}

// The update site: no content, the answer for "nothing newer than what you run".
async function startSite(secrets) {
  const requests = []
  const server = https.createServer({ key: secrets.key, cert: secrets.cert }, (req, res) => {
    requests.push(req.url)
    res.writeHead(204)
    res.end()
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  return { base: `https://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((ok) => server.close(ok)) }
}

async function waitLines(path, n, ms = 10000) {
  const end = Date.now() + ms
  const lines = () => (existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : [])
  while (lines().length < n && Date.now() < end) await sleep(100)
  assert.ok(lines().length >= n, `${path}: ${lines().length} of ${n} lines`)
  return lines()
}

const topOf = (s, id) => s.exec(`const el = document.getElementById(arguments[0]); const main = document.querySelector('.shell-main');
  return el ? el.getBoundingClientRect().top - main.getBoundingClientRect().top : null`, [id])

test('the settings, the calculations page and the manual in the window', async (t) => {
  const home = tempHome('vt-settings-')
  const secrets = certificate(home.dir)
  const site = await startSite(secrets)
  const openerLog = join(home.dir, 'opener.log')
  const printLog = join(home.dir, 'print.log')
  const savedPdf = join(home.dir, 'manual.pdf')
  const port = await freePort()
  const s = await startProgram({
    program: TEST_PROGRAM,
    env: {
      ...home.env, VT_AGGIORNAMENTI_BASE: `${site.base}/agg`, VT_TEST_UPDATE_CA_PEM_FILE: join(home.dir, 'cert.pem'),
      VT_TEST_UPDATE_PUBKEY: secrets.pubkey,
      VT_TEST_OPENER_LOG: openerLog, VT_TEST_PRINT_LOG: printLog, VT_TEST_SAVE: savedPdf, VT_TEST_CHECKIN_ADDRESSES: '127.0.0.1',
    },
  })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    const settings = await crm(s, 'crm_settings_get')
    await crm(s, 'crm_settings_set', { settings: { ...settings, checkinPort: port }, today: new Date().toISOString().slice(0, 10) })
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'en';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)

    await t.test('the theme goes to light and back', async () => {
      await go(s, '#/settings', '[data-testid="checkin-settings"]')
      assert.equal(await count(s, '[data-testid="settings-right"] [data-testid="update-settings"]'), 1)
      await click(s, '[data-testid="theme-light"]')
      await s.waitFor(`return document.documentElement.className === 'light' && !document.querySelector('[data-testid="theme-dark"]').disabled`)
      assert.equal(await s.exec(`return localStorage.getItem('vt-theme')`), 'light')
      await click(s, '[data-testid="theme-dark"]')
      await s.waitFor(`return document.documentElement.className === 'dark' && !document.querySelector('[data-testid="theme-light"]').disabled`)
    })

    await t.test('the decimal separator changes the preview; the formats are saved', async () => {
      assert.equal(await text(s, '[data-testid="preview"]'), 'Preview: €1,234.56 · 10/06/2026 · 7:30 PM')
      await fill(s, '[data-testid="decimal"]', ',')
      await s.waitFor(`return document.querySelector('[data-testid="preview"]').textContent.includes('€1.234,56')`)
      await click(s, '[data-testid="save"]')
      await s.waitFor(`return document.body.innerText.includes('Formats saved.')`)
      await go(s, '#/math', '[data-testid="view-math"]')
      await go(s, '#/settings', '[data-testid="checkin-settings"]')
      assert.equal(await text(s, '[data-testid="preview"]'), 'Preview: €1.234,56 · 10/06/2026 · 7:30 PM')
    })

    await t.test('checking for updates finds this version is the latest', async () => {
      await click(s, '[data-testid="cerca-aggiornamenti"]')
      try {
        await s.waitFor(`return !!document.querySelector('[data-testid="update-latest"]')`, 20000)
      } catch (e) {
        throw new Error(`${e.message}; box: ${await text(s, '[data-testid="update-settings"]')}; site: ${JSON.stringify(site.requests)}`)
      }
      assert.ok(site.requests.some((u) => u.endsWith('/latest.json')), JSON.stringify(site.requests))
    })

    await t.test('the tablet server is switched on and off', async () => {
      const tablet = '[data-testid="checkin-switch-tablet"]'
      await s.waitFor(`return !document.querySelector(${JSON.stringify(tablet)}).disabled`)
      const before = await s.exec(`return document.querySelector(arguments[0]).getAttribute('aria-checked')`, [tablet])
      await click(s, tablet)
      await s.waitFor(`return document.querySelector(${JSON.stringify(tablet)}).getAttribute('aria-checked') !== ${JSON.stringify(before)}`)
      const on = (await s.invoke('ingressi_stato')).value
      assert.equal(on.attivo, before !== 'true')
      await shots(s, 'view')
      await s.waitFor(`return !document.querySelector(${JSON.stringify(tablet)}).disabled`)
      await click(s, tablet)
      await s.waitFor(`return document.querySelector(${JSON.stringify(tablet)}).getAttribute('aria-checked') === ${JSON.stringify(before)}`)
      assert.equal((await s.invoke('ingressi_stato')).value.attivo, before === 'true')
    })

    await t.test('the calculations page in Italian and English, typeset with its own fonts', async () => {
      await go(s, '#/math', '.math-card .katex-display')
      const cards = await count(s, '.math-card')
      assert.equal(await count(s, '.math-card .katex-display'), cards)
      const fonts = await s.execAsync(`const done = arguments[0]; document.fonts.ready.then(() =>
        done([...document.fonts].filter((f) => f.family.includes('KaTeX') && f.status === 'loaded').length))`)
      assert.ok(fonts > 0, 'KaTeX fonts loaded under the page policy')
      await s.exec(`document.getElementById('pmc').scrollIntoView(); return true`)
      await shots(s, 'math-en')
      await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
        el.dispatchEvent(new Event('change', { bubbles: true })); return true`)
      await s.waitFor(`return document.querySelector('h1').textContent === 'Calcoli'`)
      assert.equal(await count(s, '.math-card .katex-display'), cards)
      await s.exec(`document.getElementById('pmc').scrollIntoView(); return true`)
      await shots(s, 'math-it')
      await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'en';
        el.dispatchEvent(new Event('change', { bubbles: true })); return true`)
    })

    await t.test('the manual: index, a frequent question, a section link, an outside link, the PDF', async () => {
      await go(s, '#/manuale', '[data-testid="manual-index"]')
      assert.equal(await count(s, '.man-chapter-card'), 12)
      await shots(s, 'manual-index')
      await s.exec(`[...document.querySelectorAll('.man-quick-link')].find((a) => a.textContent.includes('start the program on Linux')).click(); return true`)
      await s.waitFor(`return location.hash === '#/manuale/installation?s=appimage'`)
      await s.waitFor(`const el = document.getElementById('man-appimage'); const m = document.querySelector('.shell-main');
        return el && Math.abs(el.getBoundingClientRect().top - m.getBoundingClientRect().top) < 24`)
      await click(s, '#man-dati a[data-href^="/en/studio/manual/"]')
      await s.waitFor(`return location.hash === '#/manuale/backup-and-new-computer?s=fare'`)
      await s.waitFor(`return document.querySelector('[data-testid="manual-chapter"]')?.dataset.chapter === 'backup'`)
      await go(s, '#/manuale/analytics-and-ai-reports?s=ollama', '#man-ollama')
      await click(s, '#man-ollama a[data-href]')
      const opened = await waitLines(openerLog, 1)
      assert.deepEqual(opened, ['https://ollama.com'])
      await go(s, '#/manuale', '[data-testid="manual-index"]')
      await click(s, '[data-testid="manual-pdf"]')
      const end = Date.now() + 10000
      while (!existsSync(savedPdf) && Date.now() < end) await sleep(100)
      await sleep(300)
      assert.match(readFileSync(savedPdf, 'latin1'), /^%PDF-/)
    })

    await t.test('/manuale/installation?s=windows scrolls to Windows, and the chapter prints', async () => {
      await go(s, '#/manuale/installation?s=windows', '#man-windows')
      await s.waitFor(`const el = document.getElementById('man-windows'); const m = document.querySelector('.shell-main');
        return Math.abs(el.getBoundingClientRect().top - m.getBoundingClientRect().top) < 24`)
      assert.ok(Math.abs(await topOf(s, 'man-windows')) < 24)
      await s.exec(`document.querySelector('.shell-main').scrollTo(0, 0); return true`)
      await shots(s, 'manual-chapter')
      await click(s, '[data-testid="manual-print"]')
      const printed = (await waitLines(printLog, 1)).map((l) => JSON.parse(l))
      assert.equal(printed[0].main, true)
      assert.match(printed[0].text, /This build makes no Windows installer/)
    })
  } finally {
    await s.close()
    await site.close()
  }
})
