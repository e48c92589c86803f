// The interface in Japanese in Debian's Chromium (gallery build): one athlete
// put into IndexedDB, then 日本語 picked in the top bar's language select. The
// settings page keeps the studio's English regional-format and appearance
// texts under its Japanese title, and the athlete list is in Japanese; both
// screens are saved, with a check that the Japanese glyphs are drawn.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds, watchErrors } from './chromium.mjs'
import { serveFolder } from './server.mjs'

const gallery = join(frontend, 'dist-gallery')
const AIKO = 'lang-aiko-0001'

requireBuilds('dist-gallery')

describe('languages (gallery build, Chromium)', () => {
  let server, browser, page, errors
  before(async () => {
    server = await serveFolder(gallery)
    browser = await launchChromium()
    page = await browser.context.newPage()
    errors = watchErrors(page)
    await page.goto(server.url + '#/gallery')
    await page.waitForFunction(() => '__vtDev' in window)
    await page.evaluate(async (id) => {
      const dev = window.__vtDev
      await dev.upsertAthlete(await dev.getDb(), id, { displayName: 'Aiko Mori' })
    }, AIKO)
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })

  // Whether a text in an element's font is drawn differently from as many
  // boxes of an unassigned code point (what a missing font leaves).
  const drawsGlyphs = (sample, selector) => page.evaluate(([sample, selector]) => {
    const font = getComputedStyle(document.querySelector(selector)).font
    const ink = (t) => {
      const c = document.createElement('canvas'); c.width = 400; c.height = 60
      const g = c.getContext('2d'); g.font = font.replace(/\d+(\.\d+)?px/, '40px'); g.fillText(t, 4, 48)
      return Array.from(g.getImageData(0, 0, 400, 60).data).join(',')
    }
    return ink(sample) !== ink([...sample].map(() => '\u{10FFFD}').join('')) && ink(sample) !== ink('')
  }, [sample, selector])

  test('after a switch to Japanese the studio texts stay English and the athlete texts are Japanese', async () => {
    // A fresh start on the settings page, with the athlete already stored.
    await page.goto(server.url + '#/settings')
    await page.reload()
    await page.getByTestId('view-settings').waitFor()
    await page.getByTestId('language-select').selectOption('ja')
    await page.waitForFunction(() => document.documentElement.lang === 'ja' && localStorage.getItem('vt-locale') === 'ja')
    assert.equal(await page.getByTestId('language-select').locator('option:checked').innerText(), '日本語')

    const settings = page.getByTestId('view-settings')
    assert.equal(await settings.locator('h1').innerText(), '設定')
    const headings = await settings.locator('h2').allInnerTexts()
    assert.ok(headings.some((h) => h.trim() === 'Regional formats'), headings.join(' / '))
    assert.ok(headings.some((h) => h.trim() === 'Appearance'), headings.join(' / '))
    assert.ok(headings.some((h) => h.includes('バーチャルPT')), headings.join(' / '))
    assert.equal(await drawsGlyphs('設定', '[data-testid="view-settings"] h1'), true)
    await page.waitForTimeout(300)
    await page.screenshot({ path: join(OUT, 'languages-ja-studio.png') })

    await page.goto(server.url + '#/')
    await page.locator(`[data-athlete-card][data-vault="${AIKO}"]`).waitFor()
    assert.equal(await page.locator('[data-followed]').innerText(), '1 人のアスリートを追跡中')
    assert.equal(await page.locator('[data-testid="view-roster"] h2').innerText(), 'アスリート')
    assert.equal(await page.locator('[data-roster-search]').getAttribute('placeholder'), 'アスリートを検索…')
    assert.equal(await drawsGlyphs('人のアスリートを追跡中', '[data-followed]'), true)
    await page.waitForTimeout(300)
    await page.screenshot({ path: join(OUT, 'languages-ja-athlete.png') })
    assert.deepEqual(errors, [])
  })
})
