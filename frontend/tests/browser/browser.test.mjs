// The browser edition in Debian's Chromium: routes, the IndexedDB store,
// languages, theme, the window drop, the drop zone and the component gallery.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds, watchErrors } from './chromium.mjs'
import { serveFolder } from './server.mjs'


requireBuilds('dist', 'dist-gallery')

describe('browser edition (production build)', () => {
  let server, browser, page, errors
  before(async () => {
    server = await serveFolder(join(frontend, 'dist'))
    browser = await launchChromium()
    page = await browser.context.newPage()
    errors = watchErrors(page)
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })

  test('the roster route loads inside the shell, dark by default, in English', async () => {
    await page.goto(server.url + '#/')
    await page.getByTestId('view-roster').waitFor()
    await page.getByTestId('start-page').waitFor()
    assert.equal(await page.evaluate(() => document.documentElement.className), 'dark')
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en')
    assert.equal(await page.getByTestId('gym-toggle').count(), 0)
    assert.match(await page.getByTestId('version-tag').innerText(), /^v\d+\.\d+\.\d+$/)
    assert.equal(await page.evaluate(() => '__vtDev' in window), false)
    assert.deepEqual(errors, [])
  })

  test('every /crm path lands on the roster in a browser', async () => {
    for (const p of ['/crm', '/crm/iscritti', '/crm/iscritti/nuovo', '/crm/iscritti/12', '/crm/agenda', '/crm/ingressi']) {
      await page.goto(server.url + '#' + p)
      await page.getByTestId('view-roster').waitFor()
      assert.equal(await page.evaluate(() => location.hash), '#/', p)
    }
  })

  test('the language switch changes the texts at once and is remembered', async () => {
    await page.goto(server.url + '#/')
    await page.getByTestId('nav-settings').waitFor()
    assert.equal((await page.getByTestId('nav-settings').innerText()).trim(), 'Settings')
    await page.getByTestId('language-select').selectOption('it')
    await page.getByTestId('nav-settings').getByText('Impostazioni').waitFor()
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'it')
    await page.reload()
    await page.getByTestId('nav-settings').getByText('Impostazioni').waitFor()
    assert.equal(await page.evaluate(() => localStorage.getItem('vt-locale')), 'it')
    await page.getByTestId('language-select').selectOption('en')
  })

  test('the last theme is on the root before the bundle runs', async () => {
    await page.evaluate(() => localStorage.setItem('vt-theme', 'light'))
    await page.addInitScript(() => {
      document.addEventListener('readystatechange', () => {
        if (document.readyState === 'interactive') window.__themeAtParse = document.documentElement.className
      })
    })
    await page.reload()
    await page.getByTestId('view-roster').waitFor()
    assert.equal(await page.evaluate(() => window.__themeAtParse), 'light')
    await page.evaluate(() => localStorage.removeItem('vt-theme'))
  })

  test('a file dropped on the window goes to the import view', async () => {
    await page.goto(server.url + '#/')
    await page.getByTestId('view-roster').waitFor()
    await page.evaluate(() => {
      const dt = new DataTransfer()
      dt.items.add(new File(['{}'], 'one.vtbackup'))
      dt.items.add(new File(['{}'], 'two.vtbackup'))
      window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }))
    })
    await page.getByTestId('drop-overlay').waitFor()
    await page.evaluate(() => {
      const dt = new DataTransfer()
      dt.items.add(new File(['{}'], 'one.vtbackup'))
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
    })
    await page.getByTestId('view-import').waitFor()
    assert.equal(await page.getByTestId('drop-overlay').count(), 0)
  })
})

describe('browser edition (gallery build)', () => {
  let server, browser, page, errors
  before(async () => {
    server = await serveFolder(join(frontend, 'dist-gallery'))
    browser = await launchChromium()
    page = await browser.context.newPage()
    errors = watchErrors(page)
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })

  test('a document put through the IndexedDB adapter survives a reload', async () => {
    await page.goto(server.url + '#/')
    await page.waitForFunction(() => '__vtDev' in window)
    const put = await page.evaluate(async () => {
      const dev = window.__vtDev
      const db = await dev.getDb()
      await dev.setMeta(db, 'probe', { n: 42 })
      return dev.upsertAthlete(db, 'athlete-001', { displayName: 'Anna Rossi' })
    })
    assert.equal(put.color, '#f472b6')
    await page.reload()
    await page.waitForFunction(() => '__vtDev' in window)
    const after = await page.evaluate(async () => {
      const dev = window.__vtDev
      const db = await dev.getDb()
      return { meta: await dev.getMeta(db, 'probe'), athletes: await dev.listAthletes(db), desktop: dev.isDesktop() }
    })
    assert.deepEqual(after.meta, { n: 42 })
    assert.equal(after.desktop, false)
    assert.deepEqual(after.athletes.map((a) => [a.vaultId, a.displayName, a.avatarSeed]), [['athlete-001', 'Anna Rossi', 184714940]])
    // The side navigation reads the same store.
    await page.getByTestId('athletes-toggle').waitFor()
    const raw = await page.evaluate(() => new Promise((ok, ko) => {
      const req = indexedDB.open('vt-dashboard')
      req.onsuccess = () => {
        const d = req.result
        const names = [...d.objectStoreNames].sort()
        const get = d.transaction('athletes').objectStore('athletes').get('athlete-001')
        get.onsuccess = () => { ok({ version: d.version, names, name: get.result.displayName }); d.close() }
        get.onerror = () => ko(get.error)
      }
      req.onerror = () => ko(req.error)
    }))
    assert.deepEqual(raw, { version: 4, names: ['analyses', 'athletes', 'entries', 'exerciseMap', 'imports', 'meta', 'overviews', 'sections', 'setLogs', 'summaries'], name: 'Anna Rossi' })
  })

  test('the gallery shows every component in both themes', async () => {
    await page.goto(server.url + '#/gallery')
    await page.getByTestId('gallery').waitFor()
    for (const id of ['series-chart', 'sparkline', 'echart', 'file-drop-zone', 'date-input']) {
      await page.getByTestId(id).first().waitFor()
    }
    // Only the main area scrolls: a tall window shows the whole gallery in one picture.
    await page.setViewportSize({ width: 1280, height: 2600 })
    await page.waitForTimeout(900)
    for (const theme of ['dark', 'light']) {
      await page.getByTestId(`gallery-theme-${theme}`).click()
      assert.equal(await page.evaluate(() => document.documentElement.className), theme)
      await page.waitForTimeout(300)
      const file = join(OUT, `gallery-${theme}.png`)
      await page.screenshot({ path: file, fullPage: true })
      console.log(`# screenshot: ${file}`)
    }
    await page.getByTestId('gallery-theme-dark').click()
    await page.setViewportSize({ width: 1280, height: 900 })
  })

  test('toasts show back-end text as text; the confirmation answers Enter', async () => {
    await page.getByTestId('gallery-toast-error').click()
    const toast = page.getByTestId('toast-error').first()
    await toast.waitFor()
    assert.equal((await toast.locator('.toast-text').innerText()).trim(), '<b>not bold</b>')
    assert.equal(await toast.locator('b').count(), 0)
    await page.getByTestId('gallery-confirm').click()
    await page.getByRole('alertdialog').waitFor()
    await page.keyboard.press('Enter')
    await page.getByTestId('gallery-confirmed').getByText('true').waitFor()
    await page.getByTestId('gallery-confirm').click()
    await page.getByRole('alertdialog').waitFor()
    await page.keyboard.press('Escape')
    await page.getByTestId('gallery-confirmed').getByText('false').waitFor()
    assert.deepEqual(errors, [])
  })

  test('the date field masks what is typed (English formats: mm/dd/yyyy)', async () => {
    const field = page.getByTestId('date-input').first()
    assert.equal(await field.getAttribute('placeholder'), 'mm/dd/yyyy')
    await field.fill('')
    await field.pressSequentially('02292024')
    assert.equal(await field.inputValue(), '02/29/2024')
    assert.equal(await field.getAttribute('aria-invalid'), 'false')
    await field.fill('')
    await field.pressSequentially('02302026')
    assert.equal(await field.getAttribute('aria-invalid'), 'true')
  })

  test('a file dropped on the drop zone goes to the zone and takes the window overlay away', async () => {
    await page.goto(server.url + '#/gallery')
    await page.getByTestId('gallery').waitFor()
    const zone = page.getByTestId('file-drop-zone').first()
    await zone.scrollIntoViewIfNeeded()
    const files = await page.evaluateHandle(() => {
      const dt = new DataTransfer()
      dt.items.add(new File(['{}'], 'zone.vtbackup'))
      return dt
    })
    await zone.dispatchEvent('dragenter', { dataTransfer: files })
    await zone.dispatchEvent('dragover', { dataTransfer: files })
    await page.getByTestId('drop-overlay').waitFor()
    await zone.dispatchEvent('drop', { dataTransfer: files })
    await page.getByTestId('gallery-dropped').getByText('zone.vtbackup').waitFor()
    await page.getByTestId('drop-overlay').waitFor({ state: 'detached', timeout: 2000 })
    assert.equal(await page.getByTestId('drop-overlay').count(), 0)
    assert.equal(await page.evaluate(() => location.hash), '#/gallery')
    assert.deepEqual(errors, [])
  })
})
