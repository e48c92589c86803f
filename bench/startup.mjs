// Start-up to the ready start page: the program (launched by
// WebKitWebDriver) against a bare WebKitGTK window that shows the same built
// page from the folder through its own URI scheme (bench/bare_window.c).
// Both are measured from the process's start (read from /proc for the
// process each one started) to the frame that first painted the page's shell
// (the page's "vt-shell-painted" mark); the first contentful paint is
// printed beside it. Run under Xvfb:
//   xvfb-run -a node bench/startup.mjs [runs]
import { spawn, execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, tempHome, ROOT } from '../tests/window/driver.mjs'

const RUNS = Number(process.argv[2] || 5)
const BARE = process.env.VT_BARE_WINDOW || join(ROOT, 'build', 'bench', 'vt_bare_window')
const DIST = join(ROOT, 'frontend', 'dist')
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
    // the program is the one process the session's driver started
    if (s.programPids.length !== 1) throw new Error(`the driver started ${s.programPids.length} processes`)
    const start = processStartEpochMs(s.programPids[0])
    const [shell, paint] = await s.waitFor(`const m = performance.getEntriesByName('vt-shell-painted')[0];
      const p = performance.getEntriesByName('first-contentful-paint')[0];
      return m ? [performance.timeOrigin + m.startTime, p ? performance.timeOrigin + p.startTime : -1] : null`)
    return { shell: shell - start, paint: paint - start }
  } finally {
    await s.close()
  }
}

function measureBare() {
  return new Promise((res, rej) => {
    const child = spawn(BARE, [DIST], { stdio: ['ignore', 'pipe', 'inherit'] })
    let start = null
    let out = ''
    child.stdout.on('data', (d) => { out += d })
    const t = setInterval(() => { if (start === null) { try { start = processStartEpochMs(child.pid) } catch { /* not yet */ } } }, 1)
    const limit = setTimeout(() => child.kill('SIGKILL'), 60000)
    child.on('exit', () => {
      clearInterval(t)
      clearTimeout(limit)
      const shell = out.match(/shell-painted-epoch-ms ([\d.]+)/)
      const paint = out.match(/first-paint-epoch-ms ([\d.-]+)/)
      if (!shell || start === null) return rej(new Error(`bare window printed: ${out}`))
      res({ shell: Number(shell[1]) - start, paint: Number(paint[1]) - start })
    })
  })
}

await measureBare() // warm the caches once for both
await measureProgram()
const program = [], bare = []
for (let i = 0; i < RUNS; i++) {
  bare.push(await measureBare())
  program.push(await measureProgram())
}
const p = median(program.map((x) => x.shell)), b = median(bare.map((x) => x.shell))
const pf = median(program.map((x) => x.paint)), bf = median(bare.map((x) => x.paint))
console.log(`start-up to the shell painted, median of ${RUNS}: program ${p.toFixed(0)} ms, bare window ${b.toFixed(0)} ms`)
console.log(`program vs bare WebKitGTK window: ${(p / b).toFixed(2)}x (target at most 1.2x)${p / b <= 1.2 ? '' : '  ABOVE TARGET'}`)
console.log(`first contentful paint: program ${pf.toFixed(0)} ms, bare window ${bf.toFixed(0)} ms, ${(pf / bf).toFixed(2)}x`)
