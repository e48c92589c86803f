// Decoding activity files: what a coach waits for before the preview of a
// FIT file, and how much memory it takes, against the file's size (each
// figure in a fresh process that reads the file from disk).
// 1. A 4-hour recording at 1 Hz (14,400 records of eight fields):
//    - the decoder alone, and the decoder with the session built from it
//      (the preview's work), each timed against a bare pass that reads the
//      same record fields of the file into typed arrays with fixed offsets
//      (the floor of any decoder), measured in the same run;
//    - the peak memory of one call of each, in a fresh process, above a
//      process that holds only the file, as a multiple of the file's size.
// 2. A file of 3,000,000 bare records (18 MB): time and peak memory until it
//    is refused, and the longest stretch the event loop was held while the
//    decoder ran in steps (the page's responsiveness), against the whole time.
// The modules are bundled with esbuild. VT_FIT_MODULE names another decoder
// module to measure in place of src/fit/fitImport.ts (for a before/after).
//   node bench/fitDecode.bench.mjs [rounds]
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'esbuild'

const here = dirname(fileURLToPath(import.meta.url))
const root = join(here, '..')
const ROUNDS = Number(process.argv[2] || 7)
const fitModule = resolve(process.env.VT_FIT_MODULE ?? join(root, 'src/fit/fitImport.ts'))
const dir = mkdtempSync(join(tmpdir(), 'vt-bench-fit-'))

const bundle = await build({
  stdin: {
    contents: `export * from ${JSON.stringify(fitModule)}
export { activityFit, manyRecordsFit } from './tests/fixtures/fitEncoder'`,
    resolveDir: root, loader: 'ts',
  },
  bundle: true, format: 'esm', platform: 'node', write: false, target: 'es2022', logLevel: 'silent',
})
const modPath = join(dir, 'fit.mjs')
writeFileSync(modPath, bundle.outputFiles[0].text)

// One measurement in a fresh process: `what` over the file made by `file`;
// prints {ms, peakMiB, fileBytes, maxGapMs, error}.
const child = `
import { readFileSync } from 'node:fs'
import { performance } from 'node:perf_hooks'
const M = await import(process.argv[2])
const [what, file, rounds] = [process.argv[3], process.argv[4], Number(process.argv[5])]
const bytes = new Uint8Array(readFileSync(file))
globalThis.gc?.()

// The floor: the eight record fields read at their fixed offsets into typed columns.
function barePass(b) {
  const view = new DataView(b.buffer, b.byteOffset, b.byteLength)
  const end = Math.min(b.length, b[0] + view.getUint32(4, true))
  const cols = Array.from({ length: 8 }, () => new Float64Array(b.length / 23 | 0))
  let n = 0, pos = b[0], size = 0, isRecord = false
  while (pos < end) {
    const h = b[pos++]
    if (h & 0x40) {
      const count = b[pos + 4]
      isRecord = view.getUint16(pos + 2, true) === 20
      size = 0
      for (let i = 0; i < count; i++) size += b[pos + 5 + i * 3 + 1]
      pos += 5 + count * 3
      continue
    }
    if (isRecord && n < cols[0].length) {
      cols[0][n] = view.getUint32(pos, true); cols[1][n] = view.getInt32(pos + 4, true); cols[2][n] = view.getInt32(pos + 8, true)
      cols[3][n] = b[pos + 12]; cols[4][n] = b[pos + 13]; cols[5][n] = view.getUint32(pos + 14, true)
      cols[6][n] = view.getUint16(pos + 18, true); cols[7][n] = view.getUint16(pos + 20, true)
      n++
    }
    pos += size
  }
  return n
}

const run = {
  hold: async () => bytes.length,
  bare: async () => barePass(bytes),
  decode: async () => M.decodeFit(bytes),
  preview: async () => M.buildFitEntry(M.decodeFit(bytes)),
  steps: async () => (M.decodeFitInSteps ? M.decodeFitInSteps(bytes) : M.decodeFit(bytes)),
}[what]

let maxGap = 0
let last = performance.now()
const ticker = setInterval(() => { const now = performance.now(); maxGap = Math.max(maxGap, now - last); last = now }, 0)
// One call first (a cold start is measured only when rounds is 1), then the
// median over rounds of at least 200 ms each.
const times = []
let error = null
const once = async () => { try { await run() } catch (e) { error = e.code ?? String(e) } }
if (rounds === 1) {
  const t0 = performance.now()
  await once()
  times.push(performance.now() - t0)
} else {
  await once()
  for (let r = 0; r < rounds; r++) {
    let n = 0
    const t0 = performance.now()
    do { await once(); n++ } while (performance.now() - t0 < 200)
    times.push((performance.now() - t0) / n)
  }
}
clearInterval(ticker)
maxGap = Math.max(maxGap, performance.now() - last)
times.sort((a, b) => a - b)
const peakMiB = process.resourceUsage().maxRSS / 1024
console.log(JSON.stringify({ ms: times[times.length >> 1], peakMiB, fileBytes: bytes.length, maxGapMs: maxGap, error }))
`
const childPath = join(dir, 'child.mjs')
writeFileSync(childPath, child)
const { activityFit, manyRecordsFit } = await import(modPath)
const files = { 'four-hours': join(dir, 'four-hours.fit'), 'three-million': join(dir, 'three-million.fit') }
writeFileSync(files['four-hours'], activityFit({ records: 14400 }))
writeFileSync(files['three-million'], manyRecordsFit(3000000))
const measure = (what, file, rounds = ROUNDS) =>
  JSON.parse(execFileSync(process.execPath, ['--expose-gc', childPath, modPath, what, files[file], String(rounds)], { encoding: 'utf8', maxBuffer: 1 << 20 }))

try {
  // Times over repeated rounds; peak memory of one call in a process of its own.
  const hold = measure('hold', 'four-hours', 1)
  const timed = (what) => ({ ...measure(what, 'four-hours', 1), ms: measure(what, 'four-hours').ms })
  const bare = timed('bare')
  const decode = timed('decode')
  const preview = timed('preview')
  const mib = hold.fileBytes / 1048576
  const extra = (m) => (m.peakMiB - hold.peakMiB) / mib
  console.log(`4-hour file at 1 Hz: ${hold.fileBytes} bytes, 14,400 records`)
  console.log(`  bare pass into typed arrays  ${bare.ms.toFixed(2)} ms   peak +${(bare.peakMiB - hold.peakMiB).toFixed(1)} MiB (${extra(bare).toFixed(1)}x the file)`)
  console.log(`  decode                       ${decode.ms.toFixed(2)} ms = ${(decode.ms / bare.ms).toFixed(2)}x the bare pass   peak +${(decode.peakMiB - hold.peakMiB).toFixed(1)} MiB (${extra(decode).toFixed(1)}x the file)`)
  console.log(`  decode + session (preview)   ${preview.ms.toFixed(2)} ms = ${(preview.ms / bare.ms).toFixed(2)}x the bare pass   peak +${(preview.peakMiB - hold.peakMiB).toFixed(1)} MiB (${extra(preview).toFixed(1)}x the file)`)

  const bigHold = measure('hold', 'three-million', 1)
  const big = measure('steps', 'three-million', 1)
  console.log(`3,000,000-record file: ${big.fileBytes} bytes`)
  console.log(`  until refused                ${big.ms.toFixed(0)} ms, answer ${big.error ?? 'decoded'}   peak +${(big.peakMiB - bigHold.peakMiB).toFixed(1)} MiB (${((big.peakMiB - bigHold.peakMiB) / (big.fileBytes / 1048576)).toFixed(2)}x the file)`)
  console.log(`  longest stretch without the event loop ${big.maxGapMs.toFixed(0)} ms = ${(big.maxGapMs / big.ms).toFixed(3)}x the whole decoding`)
} finally {
  rmSync(dir, { recursive: true, force: true })
}
