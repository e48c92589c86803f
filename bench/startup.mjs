// Start-up to the start page's first paint: the program (launched by
// WebKitWebDriver) against a bare WebKitGTK window that loads the same page
// from a file. Both are measured from the process's start (read from /proc)
// to the page's first contentful paint. Run under Xvfb:
//   xvfb-run -a node bench/startup.mjs [runs]
import { spawn, execFileSync } from 'node:child_process'
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startProgram, tempHome, ROOT } from '../tests/window/driver.mjs'

const RUNS = Number(process.argv[2] || 5)
const BARE = process.env.VT_BARE_WINDOW || join(ROOT, 'build', 'bench', 'vt_bare_window')
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
  const startTicks = Number(fields[19])
  const uptimeS = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  const bootEpochMs = Date.now() - uptimeS * 1000
  return bootEpochMs + (startTicks / CLK_TCK) * 1000
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }

async function measureProgram() {
  const { env } = tempHome('vt-bench-')
  const s = await startProgram({ env })
  try {
    const pid = Number(execFileSync('pgrep', ['-n', '-f', 'ventora-studio --automation']).toString().trim())
    const start = processStartEpochMs(pid)
    const paint = await s.waitFor(`const p = performance.getEntriesByName('first-contentful-paint')[0];
      return p ? performance.timeOrigin + p.startTime : null`)
    // the shell's own first paint: from the page's navigation start until the
    // frame after the shell's layout is in the document
    const shell = await s.execAsync(`const done = arguments[0];
      const wait = () => document.querySelector('[data-testid="app-shell"]')
        ? requestAnimationFrame(() => done(performance.now())) : setTimeout(wait, 5);
      wait()`)
    shellPaints.push(shell)
    return paint - start
  } finally {
    await s.close()
  }
}

function pageCopy() {
  // the same built page, with its addresses made relative so it loads from a file
  const dir = mkdtempSync(join(tmpdir(), 'vt-bench-page-'))
  cpSync(join(ROOT, 'frontend', 'dist'), dir, { recursive: true })
  const index = join(dir, 'index.html')
  writeFileSync(index, readFileSync(index, 'utf8').replaceAll('"/', '"./'))
  return `file://${index}`
}

function measureBare(url) {
  return new Promise((res, rej) => {
    const child = spawn(BARE, [url], { stdio: ['ignore', 'pipe', 'inherit'] })
    let start = null
    let out = ''
    child.stdout.on('data', (d) => { out += d })
    const t = setInterval(() => { if (start === null) { try { start = processStartEpochMs(child.pid) } catch { /* not yet */ } } }, 1)
    child.on('exit', () => {
      clearInterval(t)
      const m = out.match(/first-paint-epoch-ms ([\d.]+)/)
      if (!m || start === null) return rej(new Error(`bare window printed: ${out}`))
      res(Number(m[1]) - start)
    })
  })
}

const shellPaints = []
const url = pageCopy()
await measureBare(url) // warm the caches once for both
await measureProgram()
const program = [], bare = []
for (let i = 0; i < RUNS; i++) {
  bare.push(await measureBare(url))
  program.push(await measureProgram())
}
const p = median(program), b = median(bare)
console.log(`start-up to first paint, median of ${RUNS}: program ${p.toFixed(0)} ms, bare window ${b.toFixed(0)} ms`)
console.log(`program vs bare WebKitGTK window: ${(p / b).toFixed(2)}x (target at most 1.2x)`)
console.log(`navigation to the shell's first paint in the window, median: ${median(shellPaints.slice(1)).toFixed(0)} ms`)
