// The live viewer's work per stats message stays flat: in Debian's Chromium,
// messages handled while the session holds 4,000 points (each drops the
// oldest point of every series, the track and the elevation profile) against
// messages handled at 100 points, in the same page and run. Prints the median
// time per message of each and their ratio (target: at most 1.5), and the
// floor: the same messages written by hand into fixed rings of 4,000 points.
//   node bench/live_stats.mjs [runs]
import { createRequire } from 'node:module'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

const require = createRequire(new URL('../frontend/package.json', import.meta.url))
const { chromium } = require('playwright-core')
const esbuild = require('esbuild')

const REPEATS = Number(process.argv[2] || 15)
const SESSIONS = 20
const ROUNDS = 100
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }

const bundle = await esbuild.build({
  entryPoints: [fileURLToPath(new URL('../frontend/tests/harness/liveBench.ts', import.meta.url))],
  bundle: true, format: 'iife', target: 'es2022', write: false, logLevel: 'silent',
  define: { 'import.meta.env.DEV': 'false', __VT_GALLERY__: 'false', __APP_VERSION__: '"bench"' },
})
const profile = mkdtempSync(join(tmpdir(), 'vt-live-bench-'))
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--js-flags=--expose-gc'],
})
try {
  const page = await context.newPage()
  await page.setContent('<!doctype html><meta charset="utf-8"><title>live bench</title>')
  await page.addScriptTag({ content: bundle.outputFiles[0].text })
  // Each measurement hands one message in turn to each of SESSIONS sessions,
  // ROUNDS times, so the timer sees many messages while every session stays
  // near its number of points (100 and a little more, or 4,000).
  const result = await page.evaluate(async ({ sessions, rounds, repeats }) => {
    const settle = () => new Promise((r) => setTimeout(r, 0))
    const lives = []
    for (let s = 0; s < sessions; s++) lives.push(await window.__vtLiveBench.open())
    // Each measurement starts from a collected heap, so a collection owed to
    // the set-up does not land in it.
    const timed = () => {
      for (const l of lives) l.prepare(rounds)
      window.gc?.()
      const t0 = performance.now()
      for (let r = 0; r < rounds; r++) for (const l of lives) l.step()
      return (performance.now() - t0) / (rounds * lives.length)
    }
    const at100 = []
    const at4000 = []
    for (let k = 0; k < repeats; k++) {
      for (const l of lives) {
        l.leave()
      }
      lives.length = 0
      for (let s = 0; s < sessions; s++) lives.push(await window.__vtLiveBench.open())
      for (const l of lives) l.feed(99)
      await settle()
      at100.push(timed())
      await settle()
      for (const l of lives) l.feed(4000 - l.points() + 500)
      await settle()
      at4000.push(timed())
      for (const l of lives) if (l.points() !== 4000) throw new Error(`kept ${l.points()} points`)
      await settle()
    }
    // The floor: the same messages written by hand into fixed rings of 4,000
    // points per session (the five series and the track's two columns).
    const M_PER_DEG = (6371000 * Math.PI) / 180
    const rings = Array.from({ length: sessions }, () => ({ at: 0, cols: Array.from({ length: 7 }, () => new Float64Array(4000)) }))
    let next = 0
    const byHand = () => {
      const msgs = Array.from({ length: rounds * sessions }, () => {
        const i = next++
        const lat = 46.07 + (i * 30) / M_PER_DEG
        return { type: 'roomStats', payload: { kind: 'cardio', mode: 'live', elapsedSec: i, calories: i / 10, hr: 140 + (i % 20), cadence: 170,
          speedKmh: 12, incline: 0, distanceM: i * 30, gps: { lat, lng: 11.12, newPoints: [[lat, 11.12]] } } }
      })
      window.gc?.()
      let k = 0
      const t0 = performance.now()
      for (let r = 0; r < rounds; r++) for (const g of rings) {
        const m = msgs[k++]
        if (m.type !== 'roomStats') continue
        const p = m.payload, c = g.cols, a = g.at
        c[0][a] = p.elapsedSec; c[1][a] = p.hr ?? NaN; c[2][a] = p.speedKmh ?? NaN; c[3][a] = p.cadence ?? NaN; c[4][a] = p.incline ?? NaN
        for (const [la, ln] of p.gps.newPoints) { c[5][a] = la; c[6][a] = ln }
        g.at = (a + 1) % 4000
      }
      return (performance.now() - t0) / (rounds * sessions)
    }
    const floor = []
    for (let k = 0; k < repeats; k++) floor.push(byHand())
    return { at100, at4000, floor }
  }, { sessions: SESSIONS, rounds: ROUNDS, repeats: REPEATS })
  const a = median(result.at100)
  const b = median(result.at4000)
  console.log(`live stats message at 100 points:   ${(a * 1000).toFixed(2)} µs (median of ${REPEATS} runs of ${SESSIONS} sessions x ${ROUNDS} messages)`)
  console.log(`live stats message at 4,000 points: ${(b * 1000).toFixed(2)} µs`)
  console.log(`ratio 4,001st / 100th: ${(b / a).toFixed(2)} (target <= 1.5)`)
  const f = median(result.floor)
  console.log(`floor, the same messages written by hand into rings of 4,000 points: ${(f * 1000).toFixed(2)} µs;`
    + ` a message at 4,000 points is ${(b / f).toFixed(1)}x that`)
  process.exitCode = b / a <= 1.5 ? 0 : 1
} finally {
  await context.close()
  rmSync(profile, { recursive: true, force: true })
}
