// The real tablet page in Chromium against the test program's check-in
// server on loopback: the desk switches the tablet on and opens a pairing,
// the page pairs from the dialog's address, the dialog closes with the new
// device listed, and a PIN typed on the page's pad shows in the desk's list
// of the day within one refresh. Screens of the desk in both themes and of the
// tablet page go to tests/window/out/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { OUT, TEST_PROGRAM, freePort, startProgram, tempHome } from './driver.mjs'
import { deviceTime, pemOf } from './tablet_client.mjs'
import { homeWith, openBrowser, watchErrors } from '../../tablet/tests/browser/support.mjs'
import { sleep, crm, go, click, text, themeShots } from './screens.mjs'

const shots = themeShots('visits-tablet')

test('the tablet page pairs from the desk and a PIN check-in reaches the day list', async (t) => {
  const home = tempHome('vt-visits-tablet-')
  const port = await freePort()
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, VT_TEST_CHECKIN_ADDRESSES: '127.0.0.1' } })
  let browser = null
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    const settings = await crm(s, 'crm_settings_get')
    await crm(s, 'crm_settings_set', { settings: { ...settings, checkinPinEnabled: true, checkinPort: port }, today: deviceTime().slice(0, 10) })
    const sara = await crm(s, 'crm_member_create', { input: { firstName: 'Sara', lastName: 'Moretti' } })
    const codes = await crm(s, 'crm_member_checkin_codes', { memberId: sara.id })

    await go(s, '#/settings', '[data-testid="checkin-switch-tablet"]')
    await s.waitFor(`return !document.querySelector('[data-testid="checkin-switch-tablet"]').disabled`)
    await click(s, '[data-testid="checkin-switch-tablet"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="checkin-connect"]')`, 20000)
    const info = await s.invoke('ingressi_certificato', {})
    assert.equal(info.ok, true, JSON.stringify(info.value))
    browser = await openBrowser({ home: homeWith(pemOf(info.value.derBase64)) })
    const page = await browser.context.newPage()
    const errors = watchErrors(page)

    await t.test('the page pairs from the address of the dialog', async () => {
      await click(s, '[data-testid="checkin-connect"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="checkin-pairing-url"]')?.textContent.trim()`)
      const url = await text(s, '[data-testid="checkin-pairing-url"]')
      await page.goto(url)
      await page.locator('#schermo-abbina:not(.nascosto)').waitFor({ timeout: 15000 })
      assert.equal(await page.locator('#impronta-qr').innerText(), await text(s, '[data-testid="checkin-pairing-fingerprint"]'))
      await page.fill('#nome-dispositivo', 'Ingresso')
      await page.click('#bottone-abbina')
      await page.locator('#bottone-continua:not(.nascosto)').waitFor({ timeout: 15000 })
      await page.screenshot({ path: join(OUT, 'visits-tablet-page-paired.png') })
      await s.waitFor(`return !document.querySelector('[data-testid="checkin-pairing"]')
        && [...document.querySelectorAll('[data-testid="checkin-device"]')].some(d => /Ingresso/.test(d.textContent))`)
      await s.waitFor(`return [...document.querySelectorAll('[data-testid="toast-success"]')].some(e => /Ingresso/.test(e.textContent))`)
      await shots(s, 'paired')
      await page.click('#bottone-continua')
      await page.locator('#schermo-ingresso:not(.nascosto)').waitFor({ timeout: 15000 })
    })

    await t.test("a PIN on the page's pad is in the desk's day list within one refresh", async () => {
      await go(s, '#/crm/ingressi', '[data-testid="visits-input"]')
      for (const c of codes.pin) await page.locator(`#tastierino [data-cifra="${c}"]`).click()
      await page.locator('#esito-nome', { hasText: 'Sara' }).waitFor({ timeout: 15000 })
      await page.screenshot({ path: join(OUT, 'visits-tablet-page-pin.png') })
      await s.waitFor(`return [...document.querySelectorAll('[data-testid="visits-today-row"]')].some(r => /Moretti/.test(r.textContent) && /PIN/.test(r.textContent))`, 32000)
      await shots(s, 'desk')
      assert.deepEqual(errors, [])
    })
  } finally {
    await browser?.close()
    await s.close()
  }
})
