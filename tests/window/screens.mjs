// What the window tests of the studio's pages do on a running program: `crm`
// commands that must succeed, routes reached past the first-run import view,
// fields filled as typing would, clicks, texts and counts of elements, and
// each screen saved in the dark theme and then the light one.
import assert from 'node:assert/strict'

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export async function crm(s, cmd, args = {}) {
  const r = await s.invoke('crm', { cmd, args })
  assert.equal(r.ok, true, `${cmd}: ${JSON.stringify(r.value)}`)
  return r.value
}

// Goes to a route; the first navigation of a store without athletes is sent
// to the import view once (the redirect can come after the address was
// taken, while the page is still starting), so it is asked again until the
// page asked for is there.
export async function go(s, hash, ready) {
  const isReady = `return !!document.querySelector(${JSON.stringify(ready)})`
  for (let i = 0; i < 5; i++) {
    await s.exec(`location.hash = arguments[0]; return true`, [hash])
    try {
      await s.waitFor(`return location.hash === ${JSON.stringify(hash)} || location.hash === '#/import'`, 5000)
    } catch { /* not yet */ }
    if ((await s.exec(`return location.hash`)) === hash) {
      try {
        await s.waitFor(`return ${JSON.stringify(hash)} !== location.hash || !!document.querySelector(${JSON.stringify(ready)})`)
      } catch { /* the last wait below tells */ }
      if ((await s.exec(`return location.hash`)) === hash) break
    }
    await sleep(200)
  }
  await s.waitFor(isReady)
}

// Sets a field's value as typing would, for v-model.
export const fill = (s, selector, value) => s.exec(`const el = document.querySelector(arguments[0]);
  if (!el) return false;
  if (el.type === 'checkbox' || el.type === 'radio') { el.checked = arguments[1]; el.dispatchEvent(new Event('change', { bubbles: true })); return true }
  el.value = arguments[1]; el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true })); return true`, [selector, value])
// A date field through its calendar input, the way a picked date arrives.
export const pickDate = (s, scope, day) => s.exec(`const el = document.querySelector(arguments[0] + ' .date-input-native');
  if (!el) return false; el.value = arguments[1]; el.dispatchEvent(new Event('change', { bubbles: true })); return true`, [scope, day])
export const click = (s, selector) => s.exec(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true`, [selector])
export const text = (s, selector) => s.exec(`const el = document.querySelector(arguments[0]); return el ? el.textContent.trim() : null`, [selector])
export const count = (s, selector) => s.exec(`return document.querySelectorAll(arguments[0]).length`, [selector])

// shots(s, name) saving `<prefix>-<name>-dark` and then `<prefix>-<name>-light`.
export function themeShots(prefix) {
  return async (s, name) => {
    await sleep(350)
    await s.screenshot(`${prefix}-${name}-dark`)
    await s.exec(`const r = document.documentElement; r.classList.remove('dark'); r.classList.add('light'); return true`)
    await sleep(250)
    await s.screenshot(`${prefix}-${name}-light`)
    await s.exec(`const r = document.documentElement; r.classList.remove('light'); r.classList.add('dark'); return true`)
  }
}
