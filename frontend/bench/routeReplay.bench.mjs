// The route replay's two speed figures, in Debian's Chromium:
// 1. a frame drawn over a map picture of 64 tiles against one over 4 tiles
//    (the same route and screen, the picture 4× wider; bound: ratio ≤ 1.2),
//    both against the floor of a frame drawn by hand in the same run (the
//    picture's canvas-sized part copied, the route stroked, three figures);
// 2. a 40 s replay recorded from the canvas at 30 frames per second, its
//    frames counted by ffprobe (bound: at least 1,080 frames, ratio to 1,080 ≥ 1).
// The drawing module is bundled with esbuild and run on a blank page.
//   node bench/routeReplay.bench.mjs [frames-per-run] [runs]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'esbuild'
import { chromium } from 'playwright-core'
import { videoFacts } from '../tests/browser/videoFacts.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const FRAMES = Number(process.argv[2] || 120)
const RUNS = Number(process.argv[3] || 7)
const RECORD_SEC = 40
const MIN_FRAMES = 1080

const bundle = await build({
  stdin: {
    contents: `export * from './src/components/routeReplayDraw'
export { projectToBlock } from './src/analytics/routeReplay'
export { galleryTrack } from './src/views/dev/galleryTrack'`,
    resolveDir: join(here, '..'), loader: 'ts',
  },
  bundle: true, format: 'iife', globalName: 'RR', write: false, target: 'es2022',
})
const code = bundle.outputFiles[0].text

const profile = mkdtempSync(join(tmpdir(), 'vt-bench-replay-'))
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.VT_CHROMIUM ?? '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--autoplay-policy=no-user-gesture-required'],
  viewport: { width: 1200, height: 1200 },
})
try {
  const page = await context.newPage()
  await page.setContent('<!doctype html><html><body style="margin:0;background:#000"></body></html>')
  await page.addScriptTag({ content: code })

  // ---- 1. frame cost over 4 and 64 tiles ------------------------------------
  const times = await page.evaluate(({ FRAMES, RUNS }) => {
    const RR = globalThis.RR
    const track = RR.galleryTrack()
    const base = RR.prepareScene({ ...track, sport: 'run' })
    const lat = (base.points.reduce((a, p) => a + p.lat, 0)) / base.points.length
    const lng = (base.points.reduce((a, p) => a + p.lng, 0)) / base.points.length
    // A block of n × n tiles centred on the route: two zoom steps more for four times the tiles per side,
    // so the route covers the same share of the picture and the same screen in both.
    const variant = (n, z) => {
      const fx = ((lng + 180) / 360) * 2 ** z
      const phi = (lat * Math.PI) / 180
      const fy = ((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * 2 ** z
      const block = { z, x0: Math.round(fx - n / 2), y0: Math.round(fy - n / 2), cols: n, rows: n }
      const scene = { ...base, block, pictureW: n * 256, pictureH: n * 256,
        projected: base.points.map((p) => RR.projectToBlock(p.lat, p.lng, block)) }
      const pic = Object.assign(document.createElement('canvas'), { width: n * 256, height: n * 256 })
      const g = pic.getContext('2d')
      for (let r = 0; r < n; r++) for (let c = 0; c < n; c++) {
        g.fillStyle = `rgb(${(c * 37) % 256},${(r * 53) % 256},${((r + c) * 29) % 256})`
        g.fillRect(c * 256, r * 256, 256, 256)
      }
      RR.drawAttribution(pic)
      return { scene, pic: RR.cameraBackdrop(scene, pic, (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h })) }
    }
    const four = variant(2, 13)
    const many = variant(8, 15)
    const canvas = Object.assign(document.createElement('canvas'), { width: 1080, height: 1080 })
    document.body.appendChild(canvas)
    const ctx = canvas.getContext('2d')
    const labels = { distance: 'Distance', time: 'Time', pace: 'Pace' }
    const total = RR.sceneTotalSec(base, 30)
    const run = (v) => {
      const t0 = performance.now()
      for (let i = 0; i < FRAMES; i++) RR.drawFrame(ctx, v.scene, v.pic, (i / FRAMES) * total, 30, labels)
      ctx.getImageData(0, 0, 1, 1) // wait for the drawing to be done
      return (performance.now() - t0) / FRAMES
    }
    // The floor: a frame drawn by hand, with the same work a frame cannot do without (a canvas-sized part of
    // the scaled picture copied unscaled, the route so far stroked in one path, the three figures written).
    const byHand = (v) => {
      const img = v.pic.image, k = v.pic.k, pts = v.scene.projected
      const t0 = performance.now()
      for (let i = 0; i < FRAMES; i++) {
        const upTo = Math.max(2, Math.round((i / FRAMES) * pts.length))
        const [cx, cy] = pts[upTo - 1]
        const sx = Math.max(0, Math.min(img.width - 1080, cx * k - 540)), sy = Math.max(0, Math.min(img.height - 1080, cy * k - 540))
        ctx.drawImage(img, sx, sy, 1080, 1080, 0, 0, 1080, 1080)
        ctx.beginPath()
        ctx.moveTo(pts[0][0] * k - sx, pts[0][1] * k - sy)
        for (let j = 1; j < upTo; j++) ctx.lineTo(pts[j][0] * k - sx, pts[j][1] * k - sy)
        ctx.lineWidth = 6; ctx.strokeStyle = '#f97316'; ctx.stroke()
        ctx.font = '600 40px sans-serif'; ctx.fillStyle = '#fff'
        ctx.fillText(`${labels.distance} ${(i / 100).toFixed(2)} km`, 40, 980)
        ctx.fillText(`${labels.time} ${i}:00`, 420, 980)
        ctx.fillText(`${labels.pace} 5:0${i % 10}`, 760, 980)
      }
      ctx.getImageData(0, 0, 1, 1)
      return (performance.now() - t0) / FRAMES
    }
    run(four); run(many); byHand(many) // warm-up
    const out = { four: [], many: [], hand: [] }
    for (let r = 0; r < RUNS; r++) {
      out.four.push(run(four))
      out.many.push(run(many))
      out.hand.push(byHand(many))
    }
    return out
  }, { FRAMES, RUNS })
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
  const four = median(times.four)
  const many = median(times.many)
  const hand = median(times.hand)
  const frameRatio = many / four
  console.log(`floor: a frame drawn by hand over 64 tiles: ${hand.toFixed(2)} ms (median of ${RUNS} runs of ${FRAMES} frames)`)
  console.log(`frame over 4 tiles:  ${four.toFixed(2)} ms   ${(four / hand).toFixed(2)}x the floor`)
  console.log(`frame over 64 tiles: ${many.toFixed(2)} ms   ${(many / hand).toFixed(2)}x the floor`)
  console.log(`ratio 64/4 tiles: ${frameRatio.toFixed(3)} (bound 1.2) ${frameRatio <= 1.2 ? 'PASS' : 'FAIL'}`)

  // ---- 2. a 40 s recording at 30 fps ------------------------------------------
  const b64 = await page.evaluate(async ({ RECORD_SEC }) => {
    const RR = globalThis.RR
    const track = RR.galleryTrack()
    const scene = RR.prepareScene({ ...track, sport: 'run' })
    // The chosen duration that, with the markers' holds, makes the replay last RECORD_SEC.
    const chosen = RECORD_SEC - scene.markers.length
    const make = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h })
    const blank = RR.blankPicture(scene, make)
    RR.drawAttribution(blank)
    const pic = RR.cameraBackdrop(scene, blank, make)
    const canvas = document.querySelector('canvas')
    const ctx = canvas.getContext('2d')
    const labels = { distance: 'Distance', time: 'Time', pace: 'Pace' }
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].find((t) => MediaRecorder.isTypeSupported(t))
    const stream = canvas.captureStream(0)
    const track0 = stream.getVideoTracks()[0]
    const rec = new MediaRecorder(stream, { mimeType: type })
    const chunks = []
    rec.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data) }
    const done = new Promise((ok) => { rec.onstop = ok })
    RR.drawFrame(ctx, scene, pic, 0, chosen, labels)
    rec.start(1000)
    const start = performance.now()
    let slot = -1
    await new Promise((ok) => {
      const step = () => {
        const p = Math.min(RECORD_SEC, (performance.now() - start) / 1000)
        const now = Math.floor(p * 30)
        if (now > slot || p >= RECORD_SEC) {
          slot = now
          RR.drawFrame(ctx, scene, pic, p, chosen, labels)
          track0.requestFrame()
        }
        if (p >= RECORD_SEC) { rec.stop(); ok(); return }
        requestAnimationFrame(step)
      }
      requestAnimationFrame(step)
    })
    await done
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer())
    let s = ''
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
    return btoa(s)
  }, { RECORD_SEC })
  const file = join(profile, 'replay.webm')
  writeFileSync(file, Buffer.from(b64, 'base64'))
  const facts = videoFacts(file)
  const frameShare = facts.frames / MIN_FRAMES
  console.log(`recording: ${facts.codec}, ${facts.durationSec.toFixed(2)} s, ${facts.frames} frames`)
  console.log(`ratio frames/1080: ${frameShare.toFixed(3)} (bound ≥ 1) ${frameShare >= 1 ? 'PASS' : 'FAIL'}`)
  process.exitCode = frameRatio <= 1.2 && frameShare >= 1 ? 0 : 1
} finally {
  await context.close()
  rmSync(profile, { recursive: true, force: true })
}
