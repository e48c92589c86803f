// Exit codes of a real launch (not through the driver, which is not the
// program's parent): the window's close request ends the program with 0, and
// a data folder that cannot be created still opens the window.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { PROGRAM, ROOT, tempHome } from './driver.mjs'

const WM_CLOSE = process.env.VT_WM_CLOSE || join(ROOT, 'build', 'tests', 'vt_wm_close')

function launch(env) {
  const child = spawn(PROGRAM, [], { env, cwd: env.HOME || process.cwd(), stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => { stderr += d })
  const done = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal, stderr })))
  return { child, done }
}

function closeWindow(pid) {
  // waits for this program's window to appear, then asks it to close as a window manager does
  execFileSync(WM_CLOSE, ['ventora Studio', String(pid)], { stdio: 'inherit', timeout: 40000 })
}

const cases = [
  ['normal data folder', (home) => ({ APPDATA: home.env.APPDATA, XDG_DATA_HOME: home.env.XDG_DATA_HOME, HOME: home.env.HOME })],
  ['data folder below a regular file', (home) => {
    const file = join(home.dir, 'plain-file')
    writeFileSync(file, 'not a folder')
    return { APPDATA: join(file, 'below'), XDG_DATA_HOME: home.env.XDG_DATA_HOME, HOME: home.env.HOME }
  }],
  ['no APPDATA, XDG_DATA_HOME or HOME', () => ({})],
  ['APPDATA empty', (home) => ({ APPDATA: '', HOME: home.env.HOME })],
]

for (const [name, make] of cases) {
  test(`the window's close ends the program with 0: ${name}`, { timeout: 60000 }, async () => {
    const home = tempHome()
    const env = { DISPLAY: process.env.DISPLAY, PATH: process.env.PATH, ...make(home) }
    if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY
    const { child, done } = launch(env)
    try {
      closeWindow(child.pid)
      const r = await Promise.race([done, new Promise((res) => setTimeout(() => res(null), 15000).unref())])
      assert.ok(r, 'the program did not end within 15 s of the close request')
      assert.equal(r.signal, null, r.stderr)
      assert.equal(r.code, 0, r.stderr)
    } finally {
      // a program that did not close must not stay behind for the next test
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL')
    }
  })
}
