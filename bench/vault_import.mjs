// Vault import at scale: the fixture vault with 3,000 sessions with samples
// (2,000 cardio, 1,000 strength), prepared and committed into a new athlete,
// in the window (the desktop store, one `db_tx` for the sessions) and in
// Debian's Chromium (IndexedDB). Baselines measured in the same run and page:
// reading the file (`readText` + `JSON.parse`) for the preparation, and one
// bare write of the same session records for the commit (`db_tx` in the
// window, one IndexedDB read-write transaction in Chromium). The page's
// longest stall while writing is printed too (store commands run on the
// program's main thread). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/vault_import.mjs [runs] [window|chromium|both]
import { createServer } from 'node:http'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startProgram, tempHome } from '../tests/window/driver.mjs'
import { vaultHarnessScript } from '../frontend/tests/harness/bundle.mjs'

const RUNS = Number(process.argv[2] || 5)
const WHERE = process.argv[3] || 'both'
const SIZE = { cardio: 2000, strength: 1000, samples: 120 }
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }

// Page side, the same in both editions. `setup` makes the file once; `run`
// measures one round (the commit between two bare writes).
const PAGE = `
window.__vtBench = {
  async setup(size, store) {
    const V = window.__vtVault
    this.db = store === 'sqlite' ? V.openSqlite() : await V.openBrowserDb()
    this.store = store
    this.bytes = await V.fixtureVaultBytes('vault-bench-0000', size)
    return this.bytes.length
  },
  probe() {
    // Longest gap between timer ticks (script stall) and between frames.
    let lastT = performance.now(), lastF = lastT, maxT = 0, maxF = 0, on = true
    const tick = () => { const t = performance.now(); maxT = Math.max(maxT, t - lastT); lastT = t; if (on) setTimeout(tick, 0) }
    const frame = () => { const t = performance.now(); maxF = Math.max(maxF, t - lastF); lastF = t; if (on) requestAnimationFrame(frame) }
    setTimeout(tick, 0); requestAnimationFrame(frame)
    return () => { on = false; const t = performance.now(); return { script: Math.max(maxT, t - lastT), frame: Math.max(maxF, t - lastF) } }
  },
  async bare(records) {
    if (this.store === 'sqlite') {
      await window.__VT_SHELL__.invoke('db_tx', { store: 'entries', ops: records.map((doc) => ({ op: 'put', doc })) })
    } else {
      const tx = this.db.transaction('entries', 'readwrite')
      const puts = records.map((r) => tx.store.put(r))
      await Promise.all([...puts, tx.done])
    }
  },
  async run(i) {
    const V = window.__vtVault
    const out = {}
    let t = performance.now()
    JSON.parse(await V.readText(this.bytes))
    out.parse = performance.now() - t
    t = performance.now()
    const prep = await V.prepareVaultImport(this.db, this.bytes, { targetVaultId: 'bench-c' + i })
    out.prepare = performance.now() - t
    const records = (side) => prep.merged.map((e) => V.entryRecord('bench-' + side + i, e))
    const commit = async () => {
      const stop = this.probe(); const t0 = performance.now()
      await V.commitVaultImport(this.db, { ...prep, fileName: 'bench' })
      out.commit = performance.now() - t0; out.commitStall = stop()
    }
    const bare = async (side) => {
      const list = records(side)
      const stop = this.probe(); const t0 = performance.now()
      await this.bare(list)
      const ms = performance.now() - t0; const stall = stop()
      return { ms, stall }
    }
    // The commit between two bare writes, so that a store growing from one
    // write to the next weighs on both sides alike.
    const before = await bare('a')
    await commit()
    const after = await bare('z')
    out.bare = (before.ms + after.ms) / 2
    out.bareStall = before.stall.script > after.stall.script ? before.stall : after.stall
    out.sessions = prep.merged.length
    return out
  },
}`

async function measure(label, execAsync) {
  const fileBytes = await execAsync(`const [size, store, done] = arguments; window.__vtBench.setup(size, store).then(done, (e) => done('error: ' + e))`,
    [SIZE, label === 'window' ? 'sqlite' : 'idb'])
  if (typeof fileBytes !== 'number') throw new Error(String(fileBytes))
  const rounds = []
  for (let i = 0; i < RUNS; i++) {
    const r = await execAsync(`const [i, done] = arguments; window.__vtBench.run(i).then(done, (e) => done({ error: String(e && (e.code || e.message) || e) }))`, [i])
    if (r.error) throw new Error(r.error)
    rounds.push(r)
  }
  const m = (k) => median(rounds.map((r) => r[k]))
  const ms = (x) => `${x.toFixed(1).padStart(8)} ms`
  console.log(`\n${label}: ${rounds[0].sessions} sessions, file ${(fileBytes / 1e6).toFixed(1)} MB gzip, ${RUNS} runs (medians)`)
  console.log(`  baseline readText + JSON.parse     ${ms(m('parse'))}`)
  console.log(`  prepareVaultImport                 ${ms(m('prepare'))}   ratio ${(m('prepare') / m('parse')).toFixed(2)}`)
  console.log(`  baseline ${(label === 'window' ? 'bare db_tx' : 'IndexedDB transaction').padEnd(26)}${ms(m('bare'))}`)
  console.log(`  commitVaultImport                  ${ms(m('commit'))}   ratio ${(m('commit') / m('bare')).toFixed(2)}   (target ≤ 1.20)`)
  const st = (k, f) => median(rounds.map((r) => r[k][f]))
  console.log(`  page stall during commit: script ${st('commitStall', 'script').toFixed(0)} ms, frames ${st('commitStall', 'frame').toFixed(0)} ms;`
    + ` during the bare write: script ${st('bareStall', 'script').toFixed(0)} ms, frames ${st('bareStall', 'frame').toFixed(0)} ms`)
}

const harness = await vaultHarnessScript()

if (WHERE !== 'chromium') {
  const home = tempHome('vt-bench-vault-')
  const s = await startProgram({ env: home.env })
  try {
    await s.cmd('POST', '/timeouts', { script: 600_000 })
    await s.waitFor(`return location.hash === '#/import'`)
    await s.exec(`${harness}; ${PAGE}; return true`)
    await measure('window', (script, args) => s.execAsync(script, args))
  } finally {
    await s.close()
  }
}

if (WHERE !== 'window') {
  const { chromium } = await import('../frontend/node_modules/playwright-core/index.mjs')
  const server = createServer((_, res) => { res.writeHead(200, { 'content-type': 'text/html' }); res.end('<!doctype html><title>bench</title>') })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const profile = mkdtempSync(join(tmpdir(), 'vt-bench-chromium-'))
  const browser = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, args: ['--no-sandbox'], headless: true })
  try {
    const page = browser.pages()[0] ?? await browser.newPage()
    await page.goto(`http://127.0.0.1:${server.address().port}/`)
    await page.addScriptTag({ content: `${harness};${PAGE}` })
    // playwright's evaluate with the same calling shape as WebDriver's execute/async
    const execAsync = (script, args = []) => page.evaluate(([src, a]) => new Promise((resolve) => {
      // eslint-disable-next-line no-new-func
      new Function(src).apply(null, [...a, resolve])
    }), [script, args])
    await measure('chromium', execAsync)
  } finally {
    await browser.close()
    server.close()
    rmSync(profile, { recursive: true, force: true })
  }
}
