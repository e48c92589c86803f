// The athlete pages in the window over the fixture athletes written to
// studio.db through the store commands: roster search and pages, the
// overview's day dialog, the cardio filters, a GPS session with tiles from the
// loopback tile service, a session without GPS, the load method switch and the
// measurements, each page pictured in both themes. The figures are those the
// analytics library computes in the same page. Then the replay opened from the
// session page, recorded as MP4 and saved through the save dialog, its length read by ffprobe.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { click, count, fill, go, sleep, text, themeShots } from './screens.mjs'
import { athleteHarnessScript } from '../../frontend/tests/harness/bundle.mjs'
import { serveTiles } from '../../frontend/tests/browser/tileServer.mjs'
import { videoFacts } from '../../frontend/tests/browser/videoFacts.mjs'

const ADA = 'vault-ada-0001'
const shots = themeShots('athletes')

export async function seedAthletes(s) {
  await s.exec(`${await athleteHarnessScript()}; return true`)
  const out = await s.execAsync(`const done = arguments[arguments.length - 1];
    (async () => {
      const A = window.__vtAthletes
      const h = A.openSqlite()
      const today = A.todayUtc()
      const d = new Date(today + 'T00:00:00Z'); d.setUTCDate(d.getUTCDate() - 1)
      const lastDay = d.toISOString().slice(0, 10)
      const athletes = await A.athleteViewsAthletes(lastDay)
      for (const a of athletes) {
        await A.upsertAthlete(h, a.vaultId, { displayName: a.displayName })
        await A.putEntries(h, a.vaultId, a.entries)
        await A.putAllSections(h, a.vaultId, a.sections)
      }
      return { expected: A.expectedFigures(athletes, today), lastDay, today }
    })().then(done, (e) => done({ error: String(e && (e.code || e.message) || e) }))`)
  assert.equal(out.error, undefined)
  return out
}

// A desktop's language setting: under LANG=C the page's navigator.language is "C", which Intl refuses.
const windowEnv = (home, tiles, extra = {}) => ({
  ...home.env, TZ: 'Europe/Rome', LANG: 'en_US.UTF-8',
  VT_TEST_LOOPBACK_ORIGINS: tiles.origin,
  VT_TEST_OUTSIDE_ADDRESSES: JSON.stringify({ tiles: tiles.template, tileSubdomains: ['a', 'b', 'c'] }),
  ...extra,
})

const figures = (s, scope, keys) => s.exec(`const root = document.querySelector(arguments[0]);
  return arguments[1].map((k) => { const el = root && root.querySelector('[data-fig="' + k + '"]'); return el ? el.textContent.trim() : null })`, [scope, keys])

test('roster → search → next page → overview → day dialog → cardio → GPS session → load → measurements', async () => {
  const tiles = await serveTiles()
  const home = tempHome('vt-athletes-')
  const s = await startProgram({ program: TEST_PROGRAM, env: windowEnv(home, tiles) })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    const { expected, lastDay } = await seedAthletes(s)

    await go(s, '#/', `[data-athlete-card][data-vault="${ADA}"]`)
    // Cards come as each athlete is read: wait for the last.
    await s.waitFor(`return !document.querySelector('[data-roster-loading]')`)
    assert.equal(await text(s, '[data-followed]'), '15 athletes tracked')
    assert.equal(await text(s, '[data-page-of]'), 'Page 1 of 2')
    for (const id of [ADA, 'vault-extra-0001']) {
      const want = expected.cards[id]
      const scope = `[data-athlete-card][data-vault="${id}"]`
      assert.deepEqual(await figures(s, scope, ['fitness', 'form', 'distance', 'time']), [want.fitness, want.form, want.distance, want.time], id)
      assert.equal(await text(s, `${scope} [data-count]`), want.count)
    }
    await shots(s, 'roster')

    await fill(s, '[data-roster-search]', 'atleta')
    await s.waitFor(`return document.querySelectorAll('[data-athlete-card]').length === 12`)
    assert.equal(await count(s, '[data-roster-pager]'), 0)
    await fill(s, '[data-roster-search]', 'a')
    await s.waitFor(`return !!document.querySelector('[data-page-next]')`)
    await click(s, '[data-page-next]')
    await s.waitFor(`return document.querySelector('[data-page-of]').textContent.trim() === 'Page 2 of 2'`)
    assert.equal(await count(s, '[data-athlete-card]'), 2)
    await fill(s, '[data-roster-search]', 'ada')
    await s.waitFor(`return document.querySelectorAll('[data-athlete-card]').length === 1`)
    await click(s, `[data-athlete-card][data-vault="${ADA}"]`)

    await s.waitFor(`return !!document.querySelector('[data-view="overview"]')`)
    await s.waitFor(`const el = document.querySelector('[data-kpi="sessions"] [data-testid="kpi-value"]'); return el && el.textContent.trim() === ${JSON.stringify(expected.adaSessions)}`)
    const month = lastDay.slice(0, 7)
    const localMonth = await s.exec(`const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0')`)
    if (month < localMonth) await click(s, '[data-cal-prev]')
    await s.waitFor(`return !!document.querySelector('[data-cal-day="${lastDay}"]')`)
    await click(s, `[data-cal-day="${lastDay}"]`)
    await s.waitFor(`return !!document.querySelector('[data-day-dialog]')`)
    assert.equal(await count(s, '[data-day-session]'), 2)
    await shots(s, 'day-dialog')
    await click(s, '[data-day-close]')
    assert.equal(await count(s, '[data-day-dialog]'), 0)
    await shots(s, 'overview')

    await click(s, '[data-link="cardio"]')
    await s.waitFor(`return !!document.querySelector('[data-view="cardio"] [data-sport="run"]')`)
    await click(s, '[data-sport="run"]')
    await sleep(100)
    const run = expected.adaCardioRun
    assert.deepEqual(await figures(s, '[data-view="cardio"]', ['count', 'distance', 'time']), [run.count, run.distance, run.time])
    await shots(s, 'cardio')
    await click(s, '[data-sport="all"]')
    await sleep(100)
    assert.equal(await click(s, `[data-cardio-row][href$="/s/cardio/${expected.adaGpsSession}"]`), true)

    await s.waitFor(`return !!document.querySelector('[data-view="cardio-session"] [data-session-map]')`)
    await s.waitFor(`return !!document.querySelector('[data-session-map] .leaflet-tile-loaded')`)
    assert.ok(tiles.requests.length > 0, 'tiles come from the loopback service')
    assert.ok((await count(s, '[data-split-row]')) > 0)
    assert.equal(await count(s, '[data-zone-bar]'), 1)
    await shots(s, 'session')

    await go(s, `#/a/${ADA}/s/cardio/${expected.adaTreadSession}`, '[data-view="cardio-session"] [data-advanced]')
    assert.equal(await count(s, '[data-session-map]'), 0)

    await s.exec(`location.hash = arguments[0]; return true`, [`#/a/${ADA}/hrv`])
    await s.waitFor(`return location.hash === '#/a/${ADA}/load' && !!document.querySelector('[data-readiness]')`)
    await click(s, '[data-method="tsb_cardio"]')
    await s.waitFor(`return !!document.querySelector('[data-load-note]')`)
    const cardioAtl = await text(s, '[data-load="atl"]')
    await click(s, '[data-method="tsb_strength"]')
    await sleep(100)
    assert.notEqual(await text(s, '[data-load="atl"]'), cardioAtl)
    await click(s, '[data-method="hrv"]')
    await s.waitFor(`return !!document.querySelector('[data-hrv-details]')`)
    await shots(s, 'load')

    await go(s, `#/a/${ADA}/measurements`, '[data-card="circumferences"] [data-card-toggle]')
    await click(s, '[data-card="circumferences"] [data-card-toggle]')
    await s.waitFor(`return !!document.querySelector('[data-card="circumferences"] [data-site="hips"]')`)
    assert.deepEqual(await s.exec(`return [...document.querySelectorAll('[data-card="circumferences"] [data-site]')].map((b) => b.textContent.trim())`), ['Waist', 'Hips', 'Biceps L'])
    await click(s, '[data-card="circumferences"] [data-site="hips"]')
    await s.waitFor(`return document.querySelector('[data-card="circumferences"]').textContent.includes('Circumference trend · Hips')`)
    assert.equal(await text(s, '[data-card="circumferences"] [data-card-latest]'), '95 cm')
    await shots(s, 'measurements')
  } finally {
    await s.close()
    await tiles.close()
  }
})

test('the replay opened from a cardio session records an MP4 as long as the replay, saved through the save dialog', { timeout: 600_000 }, async () => {
  const tiles = await serveTiles()
  const home = tempHome('vt-athletes-replay-')
  const saved = join(home.dir, 'replay.mp4')
  const s = await startProgram({ program: TEST_PROGRAM, env: windowEnv(home, tiles, { VT_TEST_SAVE: saved, VT_TEST_DIALOG_LOG: join(home.dir, 'dialogs.log') }) })
  try {
    await s.cmd('POST', '/timeouts', { script: 480_000 })
    await s.waitFor(`return location.hash === '#/import'`)
    const { expected } = await seedAthletes(s)
    await go(s, `#/a/${ADA}/s/cardio/${expected.adaReplaySession}`, '[data-open-replay]')
    await click(s, '[data-open-replay]')
    await s.waitFor(`return document.querySelector('[data-testid=route-replay]')?.dataset.phase === 'playing'`, 30_000)
    const longer = Number(await s.exec(`return document.querySelector('[data-testid=route-replay]').dataset.total`))
    assert.ok(longer >= 36 && longer <= 44, `replay of ${longer} s`)
    await sleep(1500)
    await shots(s, 'replay')
    // the shortest choice keeps the recording (drawn frame by frame) to the least time
    await click(s, '[data-testid=replay-duration-15]')
    await s.waitFor(`return Number(document.querySelector('[data-testid=route-replay]').dataset.total) === ${longer - 15}`)
    const total = longer - 15
    await s.waitFor(`return !!document.querySelector('[data-testid=replay-record]') && !document.querySelector('[data-testid=replay-record]').disabled`)
    await click(s, '[data-testid=replay-record]')
    await s.waitFor(`return !!document.querySelector('[data-testid=replay-rec]')`)
    // the window records frame by frame, as fast as the machine manages: a loaded machine takes minutes
    await s.waitFor(`return document.querySelector('[data-testid=route-replay]').dataset.phase === 'ended'`, 420_000)
    await s.waitFor(`return !!document.querySelector('[data-testid=replay-share]')`)
    await click(s, '[data-testid=replay-share]')
    const end = Date.now() + 20_000
    while (!(existsSync(saved) && statSync(saved).size > 0) && Date.now() < end) await sleep(200)
    await sleep(500)
    assert.ok(existsSync(saved), 'the recording was saved')
    const facts = videoFacts(saved)
    console.log(`window recording: ${facts.codec}, ${facts.frames} frames, ${facts.durationSec.toFixed(1)} s of a ${total} s replay`)
    assert.equal(facts.codec, 'h264')
    // the whole replay at 30 frames a second, however long the recording took
    assert.ok(facts.durationSec >= total - 3 && facts.durationSec <= total + 5, `${facts.durationSec} s of a ${total} s replay`)
    assert.ok(facts.frames >= (total - 3) * 30, `${facts.frames} frames of a ${total} s replay`)
    await click(s, '[data-testid=replay-close]')
    await s.waitFor(`return !document.querySelector('[data-testid=route-replay]')`)
  } finally {
    await s.close()
    await tiles.close()
  }
})
