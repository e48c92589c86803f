// The tablet page in Debian's Chromium against the check-in server program on
// loopback: pairing, a QR check-in from a fake camera, a PIN check-in, the
// network cut and restored, the page served offline by its service worker,
// and the certificate note when the root is not trusted. Screenshots of each
// screen go to tests/browser/output.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { CHROMIUM, SERVER, Studio, homeWith, openBrowser, qrCamera, watchErrors } from './support.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const OUT = join(here, 'output')
mkdirSync(OUT, { recursive: true })
for (const f of [SERVER, CHROMIUM]) if (!existsSync(f)) throw new Error(`${f} is missing (build vt_tablet_server; Debian chromium)`)

const shown = (page, id) => page.locator(`#${id}:not(.nascosto)`).waitFor({ timeout: 15000 })
const text = (page, id) => page.locator('#' + id).innerText()
async function shot(page, name) {
  const path = join(OUT, name + '.png')
  await page.screenshot({ path })
  console.log('screenshot: ' + path)
}
async function typePin(page, pin) {
  for (const c of pin) await page.locator(`#tastierino [data-cifra="${c}"]`).click()
}

describe('the tablet page with its root trusted', () => {
  let studio, browser, page, errors, members
  before(async () => {
    studio = new Studio()
    const first = await studio.start()
    members = Object.fromEntries(first.members.map((m) => [m.firstName, m]))
    const camera = await qrCamera('vtz1:' + members.Anna.code, join(studio.folder, 'anna.y4m'))
    browser = await openBrowser({ home: homeWith(studio.rootPem()), camera })
    page = await browser.context.newPage()
    errors = watchErrors(page)
  })
  after(async () => {
    await browser?.close()
    await studio?.stop()
    studio?.remove()
  })

  test('the not-connected screen before pairing', async () => {
    await page.goto(studio.origin + '/')
    await shown(page, 'schermo-scollegato')
    assert.equal(await text(page, 'schermo-scollegato'), "Device not connected: connect it from Studio's Settings")
    await shot(page, '1-not-connected')
  })

  test('a link without its fingerprint is refused as incomplete', async () => {
    const url = new URL(studio.first.url)
    await page.goto(`${studio.origin}/abbina?t=${url.searchParams.get('t')}`)
    await shown(page, 'schermo-abbina')
    assert.equal(await page.locator('#modulo-abbina').isHidden(), true)
    assert.equal(await text(page, 'messaggio-abbina'), 'Incomplete pairing link: open it again from the QR code in Studio.')
    await shot(page, '2-pairing-incomplete-link')
  })

  test('pairing from the desk\'s link', async () => {
    await page.goto(studio.first.url.replace(/^https:\/\/[^/]+/, studio.origin))
    await shown(page, 'schermo-abbina')
    assert.equal(await text(page, 'impronta-qr'), studio.first.impronta)
    await shot(page, '3-pairing')
    await page.fill('#nome-dispositivo', 'Ingresso principale')
    await page.click('#bottone-abbina')
    await shown(page, 'bottone-continua')
    assert.equal(await text(page, 'messaggio-abbina'), 'Tablet connected.')
    assert.equal(await text(page, 'impronta-ricevuta'), studio.first.impronta)
    await shot(page, '4-paired')
    const seq = await page.evaluate(() => localStorage.getItem('vt-kiosk-seq'))
    assert.equal(seq, '0')
    await page.click('#bottone-continua')
    await shown(page, 'schermo-ingresso')
    assert.equal(new URL(page.url()).pathname, '/')
  })

  test('a QR check-in from the camera', async () => {
    // The members have no subscription: the visit is stored with its warning
    // and the member is sent to the desk, with the name on the second line.
    await page.locator('#esito-nome', { hasText: 'Anna' }).waitFor({ timeout: 20000 })
    assert.equal(await text(page, 'esito-testo'), 'Please see the front desk')
    assert.equal(await page.locator('#esito').getAttribute('class'), 'esito rosso')
    await shot(page, '5-qr-check-in')
    const { visits } = await studio.ask('visits')
    assert.deepEqual(visits.map((v) => [v.firstName, v.direction, v.source]), [['Anna', 'in', 'qr']])
    await page.locator('#esito').waitFor({ state: 'hidden' })
    await shot(page, '6-entrance')
  })

  test('a PIN check-in on the pad', async () => {
    await typePin(page, members.Luca.pin)
    await page.locator('#esito-nome', { hasText: 'Luca' }).waitFor()
    await shot(page, '7-pin-check-in')
    await page.locator('#esito').waitFor({ state: 'hidden' })
    await typePin(page, '000000')
    await page.locator('#esito-testo', { hasText: 'PIN not recognised' }).waitFor()
    await shot(page, '8-pin-unknown')
    await page.locator('#esito').waitFor({ state: 'hidden' })
    const { visits } = await studio.ask('visits')
    assert.deepEqual(visits.map((v) => [v.firstName, v.direction, v.source]), [['Anna', 'in', 'qr'], ['Luca', 'in', 'pin']])
  })

  test('the network cut and restored: check-ins queue, then drain once each', async () => {
    await studio.stop()
    await typePin(page, members.Marco.pin)
    await page.locator('#esito-testo', { hasText: 'Check-in saved: it will be sent when the connection is back' }).waitFor()
    await shot(page, '9-queued')
    await page.locator('#esito').waitFor({ state: 'hidden' })
    await typePin(page, members.Sara.pin)
    await page.locator('#esito-testo', { hasText: 'Check-in saved' }).waitFor()
    await page.locator('#in-attesa', { hasText: 'Pending: 2' }).waitFor()
    await page.locator('#esito').waitFor({ state: 'hidden' })
    await shot(page, '10-pending')
    await studio.start()
    // The next 15 s cycle sends the queue.
    await page.locator('#in-attesa').waitFor({ state: 'hidden', timeout: 25000 })
    assert.equal(await page.evaluate(() => window.kiosk.coda().length), 0)
    const { visits } = await studio.ask('visits')
    assert.deepEqual(visits.map((v) => [v.firstName, v.direction, v.source]),
      [['Anna', 'in', 'qr'], ['Luca', 'in', 'pin'], ['Marco', 'in', 'pin'], ['Sara', 'in', 'pin']])
    const ids = visits.map((v) => v.clientId).filter(Boolean)
    assert.equal(ids.length, 2)
    assert.equal(new Set(ids).size, 2)
  })

  test('the service worker serves the page while the server is off', async () => {
    await page.evaluate(() => navigator.serviceWorker.ready)
    assert.equal(await page.locator('#nota-certificato').isHidden(), true)
    await page.reload()
    await shown(page, 'schermo-ingresso')
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null))
    await studio.stop()
    const t0 = Date.now()
    await page.goto(studio.origin + '/')
    await shown(page, 'schermo-ingresso')
    const ms = Date.now() - t0
    assert.ok(ms < 8000, `the kept page took ${ms} ms`)
    await shot(page, '11-offline-from-cache')
    await page.goto(studio.origin + '/abbina?t=x&f=y')
    await shown(page, 'schermo-abbina')
    await studio.start()
    assert.deepEqual(errors, [])
  })
})

describe('the tablet page without the root trusted', () => {
  let studio, browser, page
  before(async () => {
    studio = new Studio()
    await studio.start()
    browser = await openBrowser({ home: homeWith(null), ignoreHttpsErrors: true })
    page = await browser.context.newPage()
  })
  after(async () => {
    await browser?.close()
    await studio?.stop()
    studio?.remove()
  })

  test('the page works past the warning and offers the root certificate', async () => {
    await page.goto(studio.origin + '/')
    await shown(page, 'schermo-scollegato')
    await shown(page, 'nota-certificato')
    assert.equal(await text(page, 'nota-certificato'), 'Install the Studio certificate to use the tablet even when Studio is off')
    assert.equal(await page.locator('#nota-certificato a').getAttribute('href'), '/certificato')
    await shot(page, '12-certificate-note')
    const r = await page.request.get(studio.origin + '/certificato')
    assert.equal(r.status(), 200)
    assert.equal(r.headers()['content-type'], 'application/x-x509-ca-cert')
  })
})
