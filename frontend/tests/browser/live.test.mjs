// The live-session viewer end to end in Debian's Chromium: the browser
// edition as the coach and a scripted athlete page, meeting through a PeerJS
// signalling server on loopback with host candidates only and a fake
// microphone; tiles and elevations come from loopback stand-ins. Walks code
// entry, waiting, a strength room, an outdoor cardio room with its map and
// climb, the voices both ways and the athlete's stop, in both themes.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { themeOf } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { startSignallingServer } from './signallingServer.mjs'
import { startLiveStubs } from './liveStubs.mjs'
import { cardioStats, strengthStats, trackPoints } from './liveScript.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const frontend = join(here, '..', '..')
const OUT = join(here, 'output')
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
const ARGS = ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required']

if (!existsSync(join(frontend, 'dist', 'index.html'))) throw new Error('dist is missing: build first (npm run build)')
mkdirSync(OUT, { recursive: true })

async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'vt-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, args: ARGS, headless: true, viewport: { width: 1280, height: 1000 }, locale: 'en-US',
    permissions: ['microphone'],
  })
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }) } }
}

const until = async (what, check, timeoutMs = 20_000) => {
  const end = Date.now() + timeoutMs
  for (;;) {
    const v = await check()
    if (v) return v
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

describe('live-session viewer, browser edition', () => {
  let app, signalling, stubs, browser
  before(async () => {
    app = await serveFolder(join(frontend, 'dist'))
    signalling = await startSignallingServer()
    stubs = await startLiveStubs()
    browser = await openBrowser()
  })
  after(async () => {
    await browser?.close()
    await stubs?.close()
    await signalling?.close()
    await app?.close()
  })

  for (const theme of ['dark', 'light']) {
    test(`a coach watches a strength room, then an outdoor cardio room, talks and sees the stop (${theme})`, async () => {
      const addresses = { ...stubs.addresses, signalling: signalling.address, iceServers: [] }
      const coach = await browser.context.newPage()
      const errors = []
      coach.on('pageerror', (e) => errors.push(String(e)))
      await coach.addInitScript((a) => {
        globalThis.__VT_OUTSIDE_ADDRESSES__ = a
      }, addresses)
      const athlete = await browser.context.newPage()
      await athlete.goto(stubs.athleteUrl)
      const server = { host: '127.0.0.1', port: signalling.port, path: '/', secure: false }
      const shot = (name) => coach.screenshot({ path: join(OUT, `live-${name}-${theme}.png`), fullPage: true })
      const phase = () => coach.getByTestId('view-live').getAttribute('data-phase')
      const received = () => athlete.evaluate(() => window.athlete.received())
      const send = (msg) => athlete.evaluate((m) => window.athlete.send(m), msg)

      // Code entry: the sanitised code decides whether Observe is enabled.
      await coach.goto(app.url + '#/a/vault-1/live')
      await coach.getByTestId('view-live').waitFor()
      // The theme is the store's choice: write it there and start again.
      await coach.evaluate((th) => new Promise((ok, fail) => {
        const open = indexedDB.open('vt-dashboard')
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const tx = open.result.transaction('meta', 'readwrite')
          tx.objectStore('meta').put({ key: 'theme', value: th })
          tx.oncomplete = () => { open.result.close(); ok() }
          tx.onerror = () => fail(tx.error)
        }
      }), theme)
      await coach.reload()
      await coach.getByTestId('view-live').waitFor()
      assert.equal(await themeOf(coach, theme), theme)
      await coach.getByTestId('live-code').fill('ab-12')
      assert.equal(await coach.getByTestId('live-code').inputValue(), 'AB12')
      assert.equal(await coach.getByTestId('live-observe').isDisabled(), true)
      await coach.getByTestId('live-code').fill('ab-12 cd')
      assert.equal(await coach.getByTestId('live-code').inputValue(), 'AB12CD')
      assert.equal(await coach.getByTestId('live-observe').isDisabled(), false)
      await shot('1-entry')
      await coach.getByTestId('live-code').press('Enter')

      // No room yet: "Waiting", retried until the athlete opens it.
      await coach.getByTestId('live-waiting').waitFor({ timeout: 20_000 })
      assert.equal((await coach.getByTestId('live-phase').innerText()).trim(), 'Waiting')
      await shot('2-waiting')
      await athlete.evaluate(([c, s]) => window.athlete.openRoom(c, s), ['AB12CD', server])
      await until('the coach to go live', async () => (await phase()) === 'live')
      await coach.getByTestId('live-waiting-data').waitFor()
      const greeting = await until('the greeting', async () => {
        const r = await received()
        return r.length >= 2 && r
      })
      assert.equal(greeting[0].type, 'roomHello')
      assert.deepEqual([greeting[0].client, greeting[0].role, greeting[0].from.nickname], ['dashboard', 'observer', 'Coach'])
      assert.deepEqual(greeting[1], { type: 'roomVoice', payload: { state: 'off' } })

      // A strength session: step card, tiles, heart-rate chart and timeline.
      await send({ type: 'roomHello', from: { actorId: 'phone-1', nickname: 'Giulia' } })
      for (const s of strengthStats()) await send({ type: 'roomStats', payload: s })
      await coach.getByTestId('live-strength').waitFor()
      await until('the last strength figures', async () => (await coach.getByTestId('live-reps').innerText()) === '8/10')
      assert.equal(await coach.getByTestId('live-athlete').innerText(), 'Giulia')
      assert.equal(await coach.getByTestId('live-kind').innerText(), 'STRENGTH')
      assert.equal(await coach.getByTestId('live-step-name').innerText(), 'Back squat')
      assert.equal(await coach.getByTestId('live-load').innerText(), '100 kg')
      assert.equal(await coach.locator('.live-segment').count(), 6)
      assert.equal(await coach.locator('.live-segment[data-state="current"]').count(), 1)
      assert.equal(await coach.getByTestId('live-chart').count(), 1)
      await send({ type: 'roomPeerPause', paused: true })
      await coach.getByTestId('live-paused').waitFor()
      await shot('3-strength')

      // The coach stops: the athlete gets roomBye and the page is idle again.
      await coach.getByTestId('live-stop').click()
      await coach.getByTestId('live-code').waitFor()
      assert.equal(await phase(), 'idle')
      await until('the goodbye', async () => (await received()).some((m) => m.type === 'roomBye'))

      // A second room: an outdoor cardio session with its track.
      await athlete.evaluate(([c, s]) => window.athlete.openRoom(c, s), ['RUN2468', server])
      await coach.getByTestId('live-code').fill('run-2468')
      await coach.getByTestId('live-observe').click()
      await until('the second room to go live', async () => (await phase()) === 'live')
      await until('the second greeting', async () => (await received()).length >= 2)
      await send({ type: 'roomHello', from: { actorId: 'phone-1', nickname: 'Giulia' } })
      await send({ type: 'roomGpsSnapshot', points: trackPoints(0, 30) })
      for (const s of cardioStats(30, 60)) await send({ type: 'roomStats', payload: s })
      await coach.getByTestId('live-cardio').waitFor()
      assert.equal(await coach.getByTestId('live-kind').innerText(), 'OUTDOOR')
      await until('tiles on the map', async () => (await coach.locator('.leaflet-tile-loaded').count()) > 0)
      assert.equal(await coach.locator('.live-map path.leaflet-interactive').count(), 2)
      await until('the elevation chart', async () => (await coach.locator('[data-label="Elevation (m)"]').count()) === 1, 30_000)
      await until('a climb', async () => (await coach.getByTestId('live-tile-climb').innerText()) !== '+0')
      assert.ok(stubs.log.elevations.length >= 1 && stubs.log.elevations.every((n) => n <= 100))
      assert.ok(stubs.log.tiles > 0)
      assert.equal(await coach.getByTestId('live-tile-speed').innerText(), '12.0')
      assert.equal(await coach.getByTestId('live-tile-pace').innerText(), '5:00')
      await coach.waitForTimeout(600)
      await shot('4-cardio')

      // Voices: the coach unmutes (voice on), the athlete calls back and speaks.
      assert.equal(await coach.getByTestId('live-mic').innerText(), 'Unmute')
      await until('the coach call at the athlete', async () => athlete.evaluate(() => window.athlete.coachTrack()))
      await coach.getByTestId('live-mic').click()
      assert.equal(await coach.getByTestId('live-mic').innerText(), 'Mute')
      await until('voice on', async () => (await received()).some((m) => m.type === 'roomVoice' && m.payload.state === 'on'))
      await athlete.evaluate(() => window.athlete.callCoach())
      await send({ type: 'roomVoice', payload: { state: 'on' } })
      await coach.getByTestId('live-talking').waitFor()
      await until('the athlete voice on the audio element', async () =>
        coach.evaluate(() => {
          const a = document.querySelector('[data-testid="live-audio"]')
          return !!(a && a.srcObject && a.srcObject.getAudioTracks().length)
        }))
      await shot('5-voice')

      // The athlete stops the session.
      await send({ type: 'roomPeerStop' })
      await coach.getByTestId('live-ended').waitFor()
      assert.equal(await coach.getByTestId('live-ended').innerText(), 'Session ended. The full record will arrive with the next sync.')
      assert.equal(await phase(), 'ended')
      await shot('6-ended')
      assert.deepEqual(errors, [])
      await athlete.evaluate(() => window.athlete.closeRoom())
      await athlete.close()
      await coach.close()
    })
  }
})
