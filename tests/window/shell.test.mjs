// The window: the start page from the embedded scheme under its policy, the
// title, local storage across restarts, and navigation held to our origin.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, tempHome } from './driver.mjs'

test('start page loads from the embedded scheme with its policy in force', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    assert.equal(await s.title(), 'ventora Studio')
    const url = await s.url()
    assert.match(url, /^vt:\/\/app\//)
    await s.waitFor(`return !!document.querySelector('[data-testid="start-page"]')`)
    // theme class set before the bundle, lang starting value
    const root = await s.exec(`return { cls: document.documentElement.className, lang: document.documentElement.lang }`)
    assert.match(root.cls, /dark|light/)
    // an inline script added to the page is blocked by the policy
    const inline = await s.execAsync(`const done = arguments[0];
      window.__inlineRan = false;
      const violations = [];
      document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
      const el = document.createElement('script');
      el.textContent = 'window.__inlineRan = true';
      document.body.appendChild(el);
      setTimeout(() => done({ ran: window.__inlineRan, violations }), 1000)`)
    assert.equal(inline.ran, false)
    assert.match(inline.violations.join(' '), /script-src/)
    // the page's own files can be fetched (scheme is CORS-enabled), with the policy only on HTML
    const heads = await s.execAsync(`const done = arguments[0];
      Promise.all([fetch('/index.html'), fetch('/theme-init.js')]).then(([a, b]) =>
        done({ html: a.headers.get('content-security-policy'), js: b.headers.get('content-security-policy'),
               type: b.headers.get('content-type') }), e => done({ error: String(e) }))`)
    assert.equal(heads.error, undefined)
    assert.match(String(heads.html), /script-src 'self' 'sha256-/)
    assert.equal(heads.js, null)
    assert.match(heads.type, /javascript/)
    await s.screenshot('start-page')
  } finally {
    await s.close()
  }
})

test('local storage survives a restart of the program', async () => {
  const { env } = tempHome()
  let s = await startProgram({ env })
  try {
    await s.exec(`localStorage.setItem('vt-window-test', 'kept'); return true`)
  } finally {
    await s.close()
  }
  s = await startProgram({ env })
  try {
    assert.equal(await s.exec(`return localStorage.getItem('vt-window-test')`), 'kept')
  } finally {
    await s.close()
  }
})

test('a navigation to another origin is refused and the window stays on its page', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    // the page itself may move between its own routes meanwhile: compare the document
    const page = `return location.origin + location.pathname`
    const before = await s.exec(page)
    await s.exec(`window.__stillHere = true; location.href = 'https://example.invalid/'; return true`)
    await new Promise((r) => setTimeout(r, 800))
    assert.equal(await s.exec(page), before)
    assert.equal(await s.exec(`return window.__stillHere === true`), true)
    assert.equal(await s.exec(`return typeof window.__VT_SHELL__`), 'object')
  } finally {
    await s.close()
  }
})
