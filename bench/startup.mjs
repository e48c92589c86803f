// Start-up to the ready start page: the program against a bare WebKitGTK
// window that shows the same built page from the folder through its own URI
// scheme (bench/bare_window.c). Both are launched the same way, by
// WebKitWebDriver with automation on, and measured from the start of the
// process the driver started (read from /proc) to the frame that first
// painted the page's shell (the page's "vt-shell-painted" mark); the first
// contentful paint is printed beside it.
// Cold: a new home each time (no database, no web profile yet). Warm: the
// same home started again right after. The bare window spawned directly,
// without the driver, is printed as a second figure.
// The bare window shows frontend/dist, or VT_BARE_DIST. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" node bench/startup.mjs [runs]
import { spawn, execFileSync } from 'node:child_process'
import { readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, tempHome, ROOT, PROGRAM } from '../tests/window/driver.mjs'

const RUNS = Number(process.argv[2] || 5)
const BARE = process.env.VT_BARE_WINDOW || join(ROOT, 'build', 'bench', 'vt_bare_window')
const DIST = process.env.VT_BARE_DIST || join(ROOT, 'frontend', 'dist')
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

// One start through the driver: `program` with `args` (after --automation) in the home's environment.
async function measure(program, args, env) {
  const s = await startProgram({ env, program, args })
  try {
    // the measured process is the one the session's driver started
    if (s.programPids.length !== 1) throw new Error(`the driver started ${s.programPids.length} processes`)
    const start = processStartEpochMs(s.programPids[0])
    const [shell, paint] = await s.waitFor(`const m = performance.getEntriesByName('vt-shell-painted')[0];
      const p = performance.getEntriesByName('first-contentful-paint')[0];
      return m ? [performance.timeOrigin + m.startTime, p ? performance.timeOrigin + p.startTime : -1] : null`)
    // a page that painted without a contentful paint entry has no second figure
    return { shell: shell - start, paint: paint < 0 ? null : paint - start }
  } finally {
    await s.close()
  }
}

// The bare window spawned directly; it prints its own times and exits.
function measureBareAlone(env) {
  return new Promise((res, rej) => {
    const child = spawn(BARE, [DIST], { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } })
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
      res({ shell: Number(shell[1]) - start, paint: paint && Number(paint[1]) >= 0 ? Number(paint[1]) - start : null })
    })
  })
}

const homes = []
const home = () => { const h = tempHome('vt-bench-start-'); homes.push(h.dir); return h.env }
const sides = { program: { cold: [], warm: [] }, bare: { cold: [], warm: [] }, alone: [] }
try {
  // warm the system's caches once for both
  await measure(BARE, [DIST], home())
  await measure(PROGRAM, [], home())
  for (let i = 0; i < RUNS; i++) {
    for (const [name, program, args] of [['bare', BARE, [DIST]], ['program', PROGRAM, []]]) {
      const env = home()
      sides[name].cold.push(await measure(program, args, env))
      sides[name].warm.push(await measure(program, args, env))
    }
    sides.alone.push(await measureBareAlone(home()))
  }
} finally {
  for (const dir of homes) rmSync(dir, { recursive: true, force: true })
}

// the median of the runs that have the figure (NaN when none has it)
const m = (xs, k) => { const v = xs.map((x) => x[k]).filter((x) => x !== null); return v.length ? median(v) : NaN }
const ms = (v) => (Number.isNaN(v) ? 'n/a' : `${v.toFixed(0)} ms`)
console.log(`start-up to the shell painted, medians of ${RUNS} (both launched by WebKitWebDriver)`)
for (const kind of ['cold', 'warm']) {
  const p = m(sides.program[kind], 'shell'), b = m(sides.bare[kind], 'shell')
  const pf = m(sides.program[kind], 'paint'), bf = m(sides.bare[kind], 'paint')
  console.log(`${kind}: program ${p.toFixed(0)} ms, bare window ${b.toFixed(0)} ms: ${(p / b).toFixed(2)}x (target at most 1.2x)${p / b <= 1.2 ? '' : '  ABOVE TARGET'}`)
  console.log(`  first contentful paint: program ${ms(pf)}, bare window ${ms(bf)}${Number.isNaN(pf / bf) ? '' : `, ${(pf / bf).toFixed(2)}x`}`)
}
const a = m(sides.alone, 'shell')
console.log(`second figure, the bare window spawned without the driver (new home): ${a.toFixed(0)} ms;`
  + ` cold program ${(m(sides.program.cold, 'shell') / a).toFixed(2)}x that`)
