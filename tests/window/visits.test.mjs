// The visits desk in the window, on the test program (the only one whose
// check-in server listens on loopback): a member's check-in card with its QR
// read back, a PIN set and the card printed to the print stand-in; the desk
// registering by QR text, PIN and name, a warning banner, an exit and an
// undo; the check-in settings switched on, a simulated tablet paired from the
// dialog, its check-in in the day's list within one refresh, then revoked and
// refused; the root certificate saved through the stand-in dialog. Every
// screen is saved in both themes under tests/window/out/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { ROOT, TEST_PROGRAM, freePort, startProgram, tempHome } from './driver.mjs'
import { Tablet, deviceTime, pairingCode, pemOf } from './tablet_client.mjs'
import { sleep, crm, go, fill, click, text, count, themeShots } from './screens.mjs'

const shots = themeShots('visits')

const require = createRequire(join(ROOT, 'frontend/package.json'))
const jsQR = require('jsqr')
const { PNG } = require('pngjs')

const it = JSON.parse(readFileSync(join(ROOT, 'frontend/src/i18n/locales/it/crm.json'), 'utf8'))

async function command(s, name, args = {}) {
  const r = await s.invoke(name, args)
  assert.equal(r.ok, true, `${name}: ${JSON.stringify(r.value)}`)
  return r.value
}

const enter = (s, selector) => s.exec(`const el = document.querySelector(arguments[0]); if (!el) return false;
  el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })); return true`, [selector])
async function waitFile(path, ms = 10000) {
  const end = Date.now() + ms
  while (!existsSync(path) && Date.now() < end) await sleep(100)
  assert.ok(existsSync(path), `${path} was not written`)
  await sleep(200)
}

/** The text of the QR in a PNG data URL. */
function readQr(dataUrl) {
  const png = PNG.sync.read(Buffer.from(dataUrl.split(',')[1], 'base64'))
  const found = jsQR(new Uint8ClampedArray(png.data), png.width, png.height)
  return found ? found.data : null
}

test('the visits desk, the check-in card and the tablet paired from the settings', async (t) => {
  const home = tempHome('vt-visits-')
  const savedQr = join(home.dir, 'qr.png')
  const savedRoot = join(home.dir, 'ventora-studio.crt')
  const printLog = join(home.dir, 'print.log')
  const openerLog = join(home.dir, 'opener.log')
  const port = await freePort()
  const s = await startProgram({
    program: TEST_PROGRAM,
    env: { ...home.env, VT_TEST_SAVE: `${savedQr}\n${savedRoot}`, VT_TEST_PRINT_LOG: printLog, VT_TEST_OPENER_LOG: openerLog, VT_TEST_CHECKIN_ADDRESSES: '127.0.0.1' },
  })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)

    const settings = await crm(s, 'crm_settings_get')
    await crm(s, 'crm_settings_set', { settings: { ...settings, checkinPinEnabled: true, checkinPort: port }, today: deviceTime().slice(0, 10) })
    const ada = await crm(s, 'crm_member_create', { input: { firstName: 'Ada', lastName: 'Rossi', phone: '0039 347 7654321', email: 'ada+desk@example.it?cc=eve@example.it' } })
    const luca = await crm(s, 'crm_member_create', { input: { firstName: 'Luca', lastName: 'Bianchi' } })
    const nora = await crm(s, 'crm_member_create', { input: { firstName: 'Nora', lastName: 'Verdi' } })
    const ugo = await crm(s, 'crm_member_create', { input: { firstName: 'Ugo', lastName: 'Neri' } })
    const lucaCodes = await crm(s, 'crm_member_checkin_codes', { memberId: luca.id })
    // Pia checks in at the tablet only.
    const pia = await crm(s, 'crm_member_create', { input: { firstName: 'Pia', lastName: 'Gialli' } })
    const piaCodes = await crm(s, 'crm_member_checkin_codes', { memberId: pia.id })
    // Ugo came in five minutes ago, so his exit is not a repeat.
    await crm(s, 'crm_visit_register', { memberId: ugo.id, source: 'reception', at: deviceTime(new Date(Date.now() - 5 * 60_000)) })

    let adaCode = ''
    await t.test('the card shows a QR that reads back as vtz1: and the code', async () => {
      await go(s, `#/crm/iscritti/${ada.id}`, '[data-testid="checkin-qr"]')
      const codes = await crm(s, 'crm_member_checkin_get', { memberId: ada.id })
      adaCode = codes.code
      const src = await s.exec(`return document.querySelector('[data-testid="checkin-qr"]').src`)
      assert.equal(readQr(src), `vtz1:${adaCode}`)
      assert.match(await s.exec(`return document.querySelector('[data-testid="checkin-whatsapp"]').href`), /^https:\/\/wa\.me\/393477654321\?text=/)
      await shots(s, 'card')
    })

    await t.test('the WhatsApp and e-mail links reach the opener; the address cannot add recipients', async () => {
      await click(s, '[data-testid="checkin-whatsapp"]')
      await click(s, '[data-testid="checkin-email"]')
      await waitFile(openerLog)
      const end = Date.now() + 5000
      while (readFileSync(openerLog, 'utf8').trim().split('\n').length < 2 && Date.now() < end) await sleep(100)
      const [wa, mail] = readFileSync(openerLog, 'utf8').trim().split('\n')
      assert.match(wa, /^https:\/\/wa\.me\/393477654321\?text=Ciao%20Ada%2C/)
      const u = new URL(mail)
      assert.equal(decodeURIComponent(u.pathname), 'ada+desk@example.it?cc=eve@example.it')
      assert.deepEqual([...u.searchParams.keys()], ['subject', 'body'])
      assert.equal(u.searchParams.get('subject'), it.checkin.subject)
    })

    await t.test('a PIN is set from the card', async () => {
      await fill(s, '[data-testid="checkin-pin-input"]', '246810')
      await click(s, '[data-testid="checkin-pin-save"]')
      await s.waitFor(`return /246810/.test(document.querySelector('[data-testid="checkin-pin"]').textContent)`)
      assert.equal((await crm(s, 'crm_member_checkin_get', { memberId: ada.id })).pin, '246810')
    })

    await t.test('the card prints to the print stand-in and its image is saved', async () => {
      await click(s, '[data-testid="checkin-print"]')
      await waitFile(printLog)
      const printed = JSON.parse(readFileSync(printLog, 'utf8').split('\n')[0])
      assert.equal(printed.frame, 'about:srcdoc')
      assert.equal(printed.title, 'Ada Rossi')
      assert.match(printed.text, /Ada Rossi/)
      assert.match(printed.text, /PIN: 246810/)
      await click(s, '[data-testid="checkin-save"]')
      await waitFile(savedQr)
      const png = readFileSync(savedQr)
      assert.deepEqual([...png.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47])
      assert.equal(readQr(`data:image/png;base64,${png.toString('base64')}`), `vtz1:${adaCode}`)
    })

    await t.test('the desk registers by QR text, PIN and name, with the warning banner', async () => {
      await go(s, '#/crm/ingressi', '[data-testid="visits-input"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-inside-row"]').length === 1`)
      await fill(s, '[data-testid="visits-input"]', `vtz1:${adaCode}`)
      await enter(s, '[data-testid="visits-input"]')
      await s.waitFor(`return /Ada Rossi/.test(document.querySelector('[data-testid="visits-banner-name"]')?.textContent ?? '')`)
      assert.equal(await text(s, '[data-testid="visits-banner-label"]'), it.visits.in)
      assert.equal(await text(s, '[data-testid="visits-banner-warning"]'), it.visits.warning.subscription)
      await shots(s, 'desk-banner')

      await fill(s, '[data-testid="visits-input"]', lucaCodes.pin)
      await enter(s, '[data-testid="visits-input"]')
      await s.waitFor(`return /Luca Bianchi/.test(document.querySelector('[data-testid="visits-banner-name"]')?.textContent ?? '')`)

      await fill(s, '[data-testid="visits-input"]', 'Verdi')
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-result"]').length === 1`)
      await enter(s, '[data-testid="visits-input"]')
      await s.waitFor(`return /Nora Verdi/.test(document.querySelector('[data-testid="visits-banner-name"]')?.textContent ?? '')`)
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-today-row"]').length === 4`)
      const day = await crm(s, 'crm_visits_day', { date: deviceTime().slice(0, 10) })
      assert.deepEqual(day.visits.map((v) => [v.visit.memberId, v.visit.source]).sort(), [
        [ada.id, 'qr'], [luca.id, 'reception'], [nora.id, 'reception'], [ugo.id, 'reception'],
      ].sort())
    })

    await t.test('an exit, and an undo confirmed', async () => {
      await s.exec(`const row = [...document.querySelectorAll('[data-testid="visits-inside-row"]')].find(r => /Neri/.test(r.textContent));
        row.querySelector('[data-testid="visits-exit"]').click(); return true`)
      await s.waitFor(`return /Ugo Neri/.test(document.querySelector('[data-testid="visits-banner-name"]')?.textContent ?? '')`)
      assert.equal(await text(s, '[data-testid="visits-banner-label"]'), it.visits.out)
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-inside-row"]').length === 3`)
      await shots(s, 'desk-lists')
      await s.exec(`const row = [...document.querySelectorAll('[data-testid="visits-today-row"]')].find(r => /Verdi/.test(r.textContent));
        row.querySelector('[data-testid="visits-undo"]').click(); return true`)
      await s.waitFor(`return !!document.querySelector('[data-testid="confirm-accept"]')`)
      await click(s, '[data-testid="confirm-accept"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-today-row"]').length === 4
        && ![...document.querySelectorAll('[data-testid="visits-today-row"]')].some(r => /Verdi/.test(r.textContent))`)
    })

    let tablet = null
    let caPem = ''
    await t.test('the tablet switch goes on and a simulated tablet pairs from the dialog', async () => {
      await go(s, '#/settings', '[data-testid="checkin-switch-tablet"]')
      await s.waitFor(`return !document.querySelector('[data-testid="checkin-switch-tablet"]').disabled`)
      await click(s, '[data-testid="checkin-switch-tablet"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="checkin-connect"]')`, 20000)
      assert.equal(await text(s, '[data-testid="checkin-address"]'), `https://127.0.0.1:${port}`)
      await shots(s, 'settings-on')
      const info = await command(s, 'ingressi_certificato')
      caPem = pemOf(info.derBase64)
      await click(s, '[data-testid="checkin-connect"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="checkin-pairing-qr"]')`)
      const url = await text(s, '[data-testid="checkin-pairing-url"]')
      const qr = await s.exec(`return document.querySelector('[data-testid="checkin-pairing-qr"]').src`)
      assert.equal(readQr(qr), url)
      await shots(s, 'pairing')
      tablet = new Tablet(`https://127.0.0.1:${port}`, caPem)
      const paired = await tablet.pair(pairingCode(url), 'Ingresso')
      assert.equal(paired.status, 200, paired.text)
      await s.waitFor(`return !document.querySelector('[data-testid="checkin-pairing"]')
        && [...document.querySelectorAll('[data-testid="checkin-device"]')].some(d => /Ingresso/.test(d.textContent))`)
      await shots(s, 'settings-device')
    })

    await t.test("the tablet's check-in shows in the day's list within one refresh", async () => {
      await go(s, '#/crm/ingressi', '[data-testid="visits-input"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-today-row"]').length === 4`)
      const r = await tablet.checkIn({ pin: piaCodes.pin })
      assert.equal(r.status, 200, r.text)
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-today-row"]').length === 5`, 32000)
      assert.ok(await s.exec(`return [...document.querySelectorAll('[data-testid="visits-today-row"]')].some(r => /Gialli/.test(r.textContent) && /PIN/.test(r.textContent))`))
    })

    await t.test('the tablet is revoked and its next request refused', async () => {
      await go(s, '#/settings', '[data-testid="checkin-device"]')
      await click(s, '[data-testid="checkin-device-disconnect"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="confirm-accept"]')`)
      await click(s, '[data-testid="confirm-accept"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="checkin-device"]').length === 0`)
      const r = await tablet.checkIn({ code: `vtz1:${adaCode}` })
      assert.ok(r.status === 401 || r.status === 403, `status ${r.status}: ${r.text}`)
    })

    await t.test('the root certificate saved through the stand-in matches ingressi_certificato', async () => {
      await click(s, '[data-testid="checkin-root-download"]')
      await waitFile(savedRoot)
      const info = await command(s, 'ingressi_certificato')
      assert.deepEqual(readFileSync(savedRoot), Buffer.from(info.derBase64, 'base64'))
      await shots(s, 'settings-cert')
    })
  } finally {
    await s.close()
  }
})
