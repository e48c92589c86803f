// The front-end in the window: the theme before first paint, the first-run
// guard over the real store, and a document put through the desktop adapter
// found in studio.db.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { startProgram, tempHome } from './driver.mjs'

test('the theme script sets the last theme on the root, ahead of the bundle', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    // a new profile starts dark
    assert.match(await s.exec(`return document.documentElement.className`), /\bdark\b/)
    const order = await s.exec(`return [...document.head.querySelectorAll('script')].map(x => x.getAttribute('src'))`)
    assert.equal(order[0], '/theme-init.js', 'the classic theme script comes before the module bundle')
    // the same file, run again under the page policy, follows the stored choice (once the app has
    // mounted and drawn its shell, so that its own start-up does not set the class meanwhile)
    await s.waitFor(`return performance.getEntriesByName('vt-shell-painted').length > 0`)
    const cls = await s.execAsync(`const done = arguments[0];
      localStorage.setItem('vt-theme', 'light');
      document.documentElement.className = 'dark';
      const el = document.createElement('script');
      el.src = '/theme-init.js';
      el.onload = () => done(document.documentElement.className);
      el.onerror = () => done('load failed');
      document.head.appendChild(el)`)
    assert.match(cls, /\blight\b/)
    assert.doesNotMatch(cls, /\bdark\b/)
  } finally {
    await s.close()
  }
})

test('an empty store sends the first navigation to the import view', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const empty = await s.invoke('db_is_empty', {})
    assert.deepEqual(empty, { ok: true, value: true })
    await s.waitFor(`return location.hash === '#/import' && !!document.querySelector('[data-testid="view-import"]')`)
    await s.screenshot('first-run-import')
    // decided once per session: later navigations are not sent back
    await s.exec(`location.hash = '#/settings'; return true`)
    await s.waitFor(`return location.hash === '#/settings'`)
  } finally {
    await s.close()
  }
})

test('a document put from the page is in studio.db', async () => {
  const home = tempHome()
  const s = await startProgram({ env: home.env })
  try {
    const got = await s.execAsync(`const done = arguments[0]; const sh = window.__VT_SHELL__;
      sh.invoke('db_put', { store: 'athletes', doc: { vaultId: 'w1', displayName: 'Window', zeta: 1, alpha: { b: 2, a: 1 } } })
        .then(() => sh.invoke('db_get', { store: 'athletes', key: 'w1' }))
        .then(d => done(d), e => done({ error: e }))`)
    assert.deepEqual(got, { alpha: { a: 1, b: 2 }, displayName: 'Window', vaultId: 'w1', zeta: 1 })
    const db = join(home.env.APPDATA, 'ventora-studio', 'studio.db')
    const row = execFileSync('sqlite3', [db, "select doc from athletes where key = 'w1'"]).toString().trim()
    assert.equal(row, '{"alpha":{"a":1,"b":2},"displayName":"Window","vaultId":"w1","zeta":1}')
  } finally {
    await s.close()
  }
})
