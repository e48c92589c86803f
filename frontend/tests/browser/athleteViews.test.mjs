// The strength, video and route-replay pages in Debian's Chromium: the
// fixture vault imported into IndexedDB, the strength overview, a session
// with typed loads saved, its comparison link, an exercise, the video tabs;
// then, in the gallery build against the stand-in tile service, the replay
// played, paused, restarted and recorded, the recording's length read by
// ffprobe. Screenshots in both themes go to output/.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { OUT, frontend, launchChromium, requireBuilds, watchErrors } from './chromium.mjs'
import { serveFolder } from './server.mjs'
import { serveTiles } from './tileServer.mjs'
import { videoFacts } from './videoFacts.mjs'
import { vaultHarnessScript } from '../harness/bundle.mjs'

const ADA = 'vault-ada-0001'
// The fixture's clock: its last sessions are on 2025-03-30.
const NOW = new Date('2025-03-31T09:00:00.000Z')

requireBuilds('dist', 'dist-gallery')

const openBrowser = (extra = {}) =>
  launchChromium({ viewport: { width: 1280, height: 1000 }, timezoneId: 'Europe/Rome', acceptDownloads: true, ...extra })

let harness = ''

/** Runs a function of the vault harness (`__vtVault`) in the page, loading the harness when the page has none. */
function inVault(page, fn, arg) {
  return page.evaluate(async ([code, source, a]) => {
    if (!globalThis.__vtVault) (0, eval)(code)
    return (0, eval)(`(${source})`)(globalThis.__vtVault, a)
  }, [harness, fn.toString(), arg])
}

/** A screenshot of the page in each theme (the stored choice, read at start). */
async function shotBoth(page, name, ready) {
  // Only the main area scrolls: a tall window shows the whole page in one picture.
  await page.setViewportSize({ width: 1280, height: 2400 })
  for (const theme of ['dark', 'light']) {
    await inVault(page, async (V, t) => V.setMeta(await V.getDb(), 'theme', t), theme)
    await page.reload()
    await ready()
    await page.waitForFunction((t) => document.documentElement.className === t, theme)
    await page.waitForTimeout(400)
    await page.screenshot({ path: join(OUT, `${name}-${theme}.png`), fullPage: true })
  }
  await inVault(page, async (V) => V.setMeta(await V.getDb(), 'theme', 'dark'))
  await page.setViewportSize({ width: 1280, height: 1000 })
  await page.reload()
  await page.waitForFunction(() => document.documentElement.className === 'dark')
}

const VBT = [
  { id: 'v1', timestamp: Date.UTC(2025, 2, 20), exercise: 'squat', loadKg: 100, avgMcv: 0.62, confidence: 0.8,
    reps: [{ mcv: 0.66, peakVel: 1.0 }, { mcv: 0.6, peakVel: 0.95 }], estimated1RM: { kg: 131, predictedPct: 76 }, velocityLossPct: 9 },
  { id: 'v2', timestamp: Date.UTC(2025, 2, 27), exercise: 'squat', loadKg: 110, avgMcv: 0.52, confidence: 0.8,
    reps: [{ mcv: 0.55, peakVel: 0.9 }], estimated1RM: { kg: 134, predictedPct: 82 }, velocityLossPct: 14 },
]
const FORM = [
  { id: 'f1', exercise: 'plank', endedAt: '2025-03-28T10:00:00Z', formScore: 79, durationSec: 65,
    holdSummary: { goodFormPct: 90, brokenCount: 1, maxBodyLineDev: 8, avgBodyLineDev: 3 } },
  { id: 'f2', exercise: 'pushup', endedAt: '2025-03-25T10:00:00Z', formScore: 84, repCount: 12, reps: [{ errors: ['elbows'] }, { errors: [] }] },
]

describe('strength and video pages (production build, fixture vault)', () => {
  let server, browser, page, errors
  before(async () => {
    server = await serveFolder(join(frontend, 'dist'))
    browser = await openBrowser()
    page = await browser.context.newPage()
    await page.clock.setFixedTime(NOW)
    errors = watchErrors(page)
    await page.goto(server.url + '#/')
    await page.getByTestId('view-roster').waitFor()
    harness = await vaultHarnessScript()
    const out = await inVault(page, async (V, [id, vbt, form]) => {
      const db = await V.getDb()
      const file = await V.fixtureVaultBytes(id)
      const prepared = await V.prepareVaultImport(db, file, {})
      const done = await V.commitVaultImport(db, { ...prepared, displayName: 'Ada Rossi', fileName: 'ada.vtbackup' })
      await V.putSection(db, id, 'vbtAnalyses', vbt)
      await V.putSection(db, id, 'formCheckSessions', form)
      return done.written
    }, [ADA, VBT, FORM])
    assert.equal(out, 10)
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })

  test('the strength overview shows the four sessions, the exercises and the plans tab', async () => {
    await page.goto(`${server.url}#/a/${ADA}/strength`)
    const stat = (k) => page.locator(`[data-stat="${k}"] b`)
    await stat('sessions').getByText('4').waitFor()
    assert.equal(await stat('exercises').innerText(), '3')
    assert.equal(await page.locator('[data-recent]').count(), 4)
    assert.deepEqual(await page.locator('[data-exercise-row] td:first-child').allInnerTexts(), ['Panca piana', 'Rematore', 'Squat'])
    await shotBoth(page, 'strength-overview', () => stat('sessions').getByText('4').waitFor())
    await page.locator('[data-tab="plans"]').click()
    await page.getByTestId('plan-card').first().waitFor()
    await page.locator('[data-tab="sessions"]').click()
  })

  test('a session: typed loads saved give tonnage and 1RM, kept after a reload; the comparison link', async () => {
    await page.goto(`${server.url}#/a/${ADA}/strength`)
    await page.locator('[data-recent]').first().click()
    await page.locator('h1').getByText('Full body A').waitFor()
    assert.match(page.url(), /\/s\/strength\/ada-0001-s0$/)
    const row = page.locator('[data-load-row]').filter({ hasText: 'Rematore' })
    assert.equal(await row.locator('[data-one-rm]').innerText(), '–')
    await row.locator('[data-weight]').fill('30')
    await row.locator('[data-reps]').fill('12')
    // Brzycki on 30 kg × 12 reps: 30 × 36 / (37 − 12) = 43.2.
    assert.equal(await row.locator('[data-one-rm]').innerText(), '43')
    await page.locator('[data-save-loads]').click()
    await page.locator('[data-saved]').waitFor()
    const tonnage = page.locator('[data-tile="strength.sessionTonnage"] b')
    assert.match(await tonnage.innerText(), /^\d+\.\d{2}$/)
    assert.equal(await page.locator('[data-hr-badge]').innerText(), 'HR measured')
    await page.reload()
    await page.locator('h1').getByText('Full body A').waitFor()
    assert.equal(await page.locator('[data-load-row]').filter({ hasText: 'Rematore' }).locator('[data-weight]').inputValue(), '30')
    await shotBoth(page, 'strength-session', () => page.locator('[data-load-row]').first().waitFor())

    await page.locator('[data-compare-link]').click()
    await page.locator('[data-side]').first().waitFor()
    const url = new URL(page.url().replace('#', ''))
    assert.deepEqual([url.searchParams.get('a'), url.searchParams.get('b')], ['ada-0001-s2', 'ada-0001-s0'])
    assert.equal(await page.locator('[data-compare-row]').count(), 3)
    await shotBoth(page, 'strength-compare', () => page.locator('[data-side]').first().waitFor())
  })

  test('an exercise from the overview table: its charts and estimated 1RM', async () => {
    await page.goto(`${server.url}#/a/${ADA}/strength`)
    await page.locator('[data-exercise-row] a').filter({ hasText: 'Squat' }).click()
    await page.locator('[data-exercise-title]').getByText('Squat').waitFor()
    await page.locator('[data-chart]').first().waitFor()
    await shotBoth(page, 'exercise-progress', () => page.locator('[data-chart]').first().waitFor())
  })

  test('the video page: /vbt opens the VBT tab, the form tab goes into the address', async () => {
    await page.goto(`${server.url}#/a/${ADA}/vbt`)
    await page.locator('[data-vbt-row]').first().waitFor()
    assert.match(page.url(), /\/video\?tab=vbt$/)
    assert.equal(await page.locator('[data-vbt-row]').count(), 2)
    await shotBoth(page, 'video-vbt', () => page.locator('[data-vbt-row]').first().waitFor())
    await page.locator('[data-tab="form"]').click()
    await page.waitForFunction(() => location.hash.endsWith('tab=form'))
    await page.getByText('plank').first().waitFor()
    await shotBoth(page, 'video-form', () => page.getByText('plank').first().waitFor())
    await page.locator('[data-tab="vbt"]').click()
    await page.locator('[data-vbt-row]').first().waitFor({ state: 'visible' })
    assert.deepEqual(errors, [])
  })
})

describe('route replay (gallery build, stand-in tiles)', () => {
  let server, tiles, browser, page, errors
  before(async () => {
    server = await serveFolder(join(frontend, 'dist-gallery'))
    // One tile of the gallery run's block fails: its square keeps the background colour.
    tiles = await serveTiles({ failing: ['16/34437/23451'] })
    browser = await openBrowser({ viewport: { width: 1280, height: 1280 } })
    page = await browser.context.newPage()
    errors = watchErrors(page)
    await page.addInitScript((template) => {
      globalThis.__VT_OUTSIDE_ADDRESSES__ = { tiles: template }
      // The share sheet is there but cancelled: the recording is downloaded instead.
      Object.defineProperty(navigator, 'canShare', { value: () => true, configurable: true })
      Object.defineProperty(navigator, 'share', {
        value: () => { window.__vtShared = (window.__vtShared ?? 0) + 1; return Promise.reject(new DOMException('cancelled', 'AbortError')) },
        configurable: true,
      })
    }, tiles.template)
  })
  after(async () => {
    await browser?.close()
    await tiles?.close()
    await server?.close()
  })

  const replay = () => page.getByTestId('route-replay')
  const at = async () => Number(await replay().getAttribute('data-elapsed'))
  const phaseIs = (p) => page.waitForFunction((x) => document.querySelector('[data-testid=route-replay]')?.dataset.phase === x, p, { timeout: 90_000 })

  test('plays over the fetched tiles, pauses where it is, continues, restarts at the first frame', async () => {
    await page.goto(server.url + '#/gallery')
    await page.getByTestId('gallery-replay-open').click()
    await phaseIs('playing')
    assert.equal(await replay().getAttribute('data-total'), '40')
    assert.ok(tiles.requests.includes('16/34437/23451'), 'the failing tile was asked for')
    assert.ok(tiles.requests.length <= 64 && tiles.requests.every((r) => r.startsWith('16/')), tiles.requests.join(' '))
    await page.waitForFunction(() => Number(document.querySelector('[data-testid=route-replay]').dataset.elapsed) >= 3)
    await page.getByTestId('replay-pause').click()
    await phaseIs('paused')
    const paused = await at()
    await page.waitForTimeout(800)
    assert.equal(await at(), paused)
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => document.documentElement.className = t, theme)
      await page.screenshot({ path: join(OUT, `route-replay-${theme}.png`) })
    }
    await page.evaluate(() => document.documentElement.className = 'dark')
    await page.getByTestId('replay-play').click()
    await page.waitForFunction((p) => Number(document.querySelector('[data-testid=route-replay]').dataset.elapsed) > p + 0.5, paused)
    await page.getByTestId('replay-restart').click()
    await phaseIs('paused')
    assert.equal(await at(), 0)
  })

  test('records about 40 s, and the cancelled share sheet gives the download of a playable WebM', { timeout: 120_000 }, async () => {
    await page.getByTestId('replay-record').click()
    await page.getByTestId('replay-rec').waitFor()
    await page.getByTestId('replay-rec').getByText(/REC… [1-9]\d?%/).waitFor({ timeout: 20_000 })
    await phaseIs('ended')
    const downloaded = page.waitForEvent('download')
    await page.getByTestId('replay-share').click()
    const download = await downloaded
    assert.equal(download.suggestedFilename(), 'replay-run-20261006.webm')
    assert.equal(await page.evaluate(() => window.__vtShared), 1)
    const file = join(OUT, 'route-replay.webm')
    await download.saveAs(file)
    const facts = videoFacts(file)
    assert.ok(['vp9', 'vp8'].includes(facts.codec), facts.codec)
    assert.ok(facts.durationSec > 37 && facts.durationSec < 42, `duration ${facts.durationSec}`)
    assert.ok(facts.frames > 600, `frames ${facts.frames}`)
    await page.getByTestId('replay-close').click()
    await replay().waitFor({ state: 'detached' })
    assert.deepEqual(errors.filter((e) => !/Failed to load resource.*500/.test(e)), [])
  })
})
