// The live-session viewer in the window: the coach's page in the test
// program, the scripted athlete page in Debian's Chromium, meeting through a
// PeerJS signalling server on loopback (host candidates only) that the page
// policy admits through the test program's loopback origins; tiles and
// elevations come from loopback stand-ins. Walks code entry, waiting, a
// strength room, an outdoor cardio room with its map and climb, the voice
// states and the athlete's stop, each screen in both themes. The window's
// capture is the test program's tone (VT_TEST_AUDIO).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { OUT, startProgram, tempHome, TEST_PROGRAM } from './driver.mjs'
import { click, count, fill, go, sleep, text, themeShots } from './screens.mjs'
import { startSignallingServer } from '../../frontend/tests/browser/signallingServer.mjs'
import { startLiveStubs } from '../../frontend/tests/browser/liveStubs.mjs'
import { cardioStats, strengthStats, trackPoints } from '../../frontend/tests/browser/liveScript.mjs'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const { chromium } = require('playwright-core')
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'

mkdirSync(OUT, { recursive: true })
const shots = themeShots('live')

const until = async (what, check, timeoutMs = 20_000) => {
  const end = Date.now() + timeoutMs
  for (;;) {
    const v = await check()
    if (v) return v
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(100)
  }
}

let signalling, stubs, profile, browser
before(async () => {
  signalling = await startSignallingServer()
  stubs = await startLiveStubs()
  profile = mkdtempSync(join(tmpdir(), 'vt-chromium-'))
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    permissions: ['microphone'],
  })
})
after(async () => {
  await browser?.close()
  if (profile) rmSync(profile, { recursive: true, force: true })
  await stubs?.close()
  await signalling?.close()
})

// A WebDriver look at the page while a call starts can answer "unknown
// error"; such a look is made again (read-only scripts only) for a while.
function patientExec(s) {
  const exec = s.exec.bind(s)
  s.exec = async (script, args) => {
    const end = Date.now() + 10_000
    for (;;) {
      try {
        return await exec(script, args)
      } catch (e) {
        if (!/unknown error/.test(String(e?.message)) || Date.now() > end) throw e
        await sleep(200)
      }
    }
  }
  return s
}

async function startWindow() {
  const addresses = { ...stubs.addresses, signalling: signalling.address, iceServers: [] }
  const { env } = tempHome()
  return startProgram({
    env: {
      ...env,
      VT_TEST_LOOPBACK_ORIGINS: `${signalling.origin} ${signalling.socketOrigin} ${stubs.origin}`,
      VT_TEST_OUTSIDE_ADDRESSES: JSON.stringify(addresses),
      VT_TEST_AUDIO: '1',
    },
    program: TEST_PROGRAM,
  })
}

test('the window takes a room code and waits for the room through the loopback signalling server', async () => {
  const s = await startWindow()
  try {
    await go(s, '#/a/vault-1/live', '[data-testid="live-code"]')
    await fill(s, '[data-testid="live-code"]', 'ab-12')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-observe"]').disabled`), true)
    await fill(s, '[data-testid="live-code"]', 'ab-12 cd')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-code"]').value`), 'AB12CD')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-observe"]').disabled`), false)
    await shots(s, '1-entry')
    await click(s, '[data-testid="live-observe"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="live-waiting"]')`, 20_000)
    assert.equal(await text(s, '[data-testid="live-phase"]'), 'Waiting')
    await shots(s, '2-waiting')
    await click(s, '[data-testid="live-stop"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="live-code"]')`)
  } finally {
    await s.close()
  }
})

// The coach's window places the audio call to the athlete's page (the
// window as the caller, its capture the test program's tone).
test('the window watches a strength room, then an outdoor cardio room, hears the voice state and sees the stop', async () => {
  const s = patientExec(await startWindow())
  const athlete = await browser.newPage()
  try {
    await athlete.goto(stubs.athleteUrl)
    const server = { host: '127.0.0.1', port: signalling.port, path: '/', secure: false }
    const received = () => athlete.evaluate(() => window.athlete.received())
    const send = (msg) => athlete.evaluate((m) => window.athlete.send(m), msg)
    const phase = () => s.exec(`return document.querySelector('[data-testid="view-live"]')?.dataset.phase ?? null`)

    await go(s, '#/a/vault-1/live', '[data-testid="live-code"]')
    await fill(s, '[data-testid="live-code"]', 'ab-12')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-observe"]').disabled`), true)
    await fill(s, '[data-testid="live-code"]', 'ab-12 cd')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-code"]').value`), 'AB12CD')
    assert.equal(await s.exec(`return document.querySelector('[data-testid="live-observe"]').disabled`), false)
    await click(s, '[data-testid="live-observe"]')

    await s.waitFor(`return !!document.querySelector('[data-testid="live-waiting"]')`, 20_000)
    assert.equal(await text(s, '[data-testid="live-phase"]'), 'Waiting')
    await athlete.evaluate(([c, sv]) => window.athlete.openRoom(c, sv), ['AB12CD', server])
    await until('the window to go live', async () => (await phase()) === 'live', 30_000)
    const greeting = await until('the greeting', async () => {
      const r = await received()
      return r.length >= 2 && r
    })
    assert.deepEqual([greeting[0].type, greeting[0].client, greeting[0].role], ['roomHello', 'dashboard', 'observer'])
    assert.deepEqual(greeting[1], { type: 'roomVoice', payload: { state: 'off' } })
    // The window's capture answers the page's microphone request; the coach starts muted.
    await until('the coach\'s microphone', async () => (await text(s, '[data-testid="live-mic"]')) === 'Unmute')

    await send({ type: 'roomHello', from: { actorId: 'phone-1', nickname: 'Giulia' } })
    for (const st of strengthStats()) await send({ type: 'roomStats', payload: st })
    await until('the last strength figures', async () => (await text(s, '[data-testid="live-reps"]')) === '8/10')
    assert.equal(await text(s, '[data-testid="live-athlete"]'), 'Giulia')
    assert.equal(await text(s, '[data-testid="live-step-name"]'), 'Back squat')
    assert.equal(await count(s, '.live-segment'), 6)
    await shots(s, '3-strength')

    await click(s, '[data-testid="live-stop"]')
    await s.waitFor(`return !!document.querySelector('[data-testid="live-code"]')`)
    await until('the goodbye', async () => (await received()).some((m) => m.type === 'roomBye'))

    await athlete.evaluate(([c, sv]) => window.athlete.openRoom(c, sv), ['RUN2468', server])
    await fill(s, '[data-testid="live-code"]', 'run-2468')
    await click(s, '[data-testid="live-observe"]')
    await until('the second room to go live', async () => (await phase()) === 'live', 30_000)
    await until('the second greeting', async () => (await received()).length >= 2)
    await send({ type: 'roomGpsSnapshot', points: trackPoints(0, 30) })
    for (const st of cardioStats(30, 60)) await send({ type: 'roomStats', payload: st })
    await s.waitFor(`return !!document.querySelector('[data-testid="live-cardio"]')`)
    assert.equal(await text(s, '[data-testid="live-kind"]'), 'OUTDOOR')
    await s.waitFor(`return document.querySelectorAll('.leaflet-tile-loaded').length > 0`, 20_000)
    assert.equal(await count(s, '.live-map path.leaflet-interactive'), 2)
    await s.waitFor(`return !!document.querySelector('[data-label="Elevation (m)"]')`, 30_000)
    await until('a climb', async () => (await text(s, '[data-testid="live-tile-climb"]')) !== '+0')
    await sleep(600)
    await shots(s, '4-cardio')

    // Voices: the coach unmutes (voice on), the athlete says it speaks.
    await until('the coach call at the athlete', async () => athlete.evaluate(() => window.athlete.coachTrack()), 30_000)
    await click(s, '[data-testid="live-mic"]')
    await until('the button to read Mute', async () => (await text(s, '[data-testid="live-mic"]')) === 'Mute')
    await until('voice on', async () => (await received()).some((m) => m.type === 'roomVoice' && m.payload.state === 'on'))
    await send({ type: 'roomVoice', payload: { state: 'on' } })
    await s.waitFor(`return !!document.querySelector('[data-testid="live-talking"]')`)
    await shots(s, '5-voice')

    await send({ type: 'roomPeerStop' })
    await s.waitFor(`return !!document.querySelector('[data-testid="live-ended"]')`)
    assert.equal(await text(s, '[data-testid="live-ended"]'), 'Session ended. The full record will arrive with the next sync.')
    await shots(s, '6-ended')
  } finally {
    await athlete.evaluate(() => window.athlete.closeRoom()).catch(() => {})
    await athlete.close()
    await s.close()
  }
})
