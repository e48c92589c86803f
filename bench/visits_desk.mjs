// The visits desk: Enter on a scanned QR text until the banner is painted,
// against the bare `crm_visit_register` round trip followed by a plain banner
// written and painted, measured in the same window; and typing while the day's lists refresh, which must drop no
// keystroke. Every pass registers a different member, so each is a real
// visit (no repeat within the minute). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/visits_desk.mjs [passes]
import assert from 'node:assert/strict'
import { startProgram, tempHome } from '../tests/window/driver.mjs'
import { crmOf, goTo, median, pad2, sleep } from './page.mjs'

const PASSES = Number(process.argv[2] || 500)
const localNow = (d = new Date()) =>
  `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}T${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))] }

const home = tempHome('vt-bench-visits-')
const s = await startProgram({ env: home.env })
const crm = crmOf(s)

try {
  await s.waitFor(`return location.hash === '#/import'`)
  // two members per pass: one for the desk, one for the bare call
  const codes = []
  for (let i = 0; i < 2 * PASSES; i++) {
    const m = await crm('crm_member_create', { input: { firstName: `Nome${i}`, lastName: `Cognome${i}` } })
    codes.push((await crm('crm_member_checkin_codes', { memberId: m.id })).code)
  }

  // the page's 30 s intervals tick every 40 ms while window.__benchFast is set
  // (the typing run), so the lists refresh while keys arrive; otherwise every 30 s
  await s.exec(`const real = window.setInterval.bind(window);
    window.__benchFast = false;
    window.setInterval = (fn, ms, ...rest) => {
      if (ms !== 30000) return real(fn, ms, ...rest);
      let last = performance.now();
      return real(() => { const now = performance.now(); if (window.__benchFast || now - last >= 30000) { last = now; fn(...rest) } }, 40);
    };
    window.__benchCalls = [];
    globalThis.__VT_INVOKE__ = (c, a, o) => {
      if (c === 'crm') window.__benchCalls.push(a && a.cmd);
      return o === undefined ? window.__VT_SHELL__.invoke(c, a) : window.__VT_SHELL__.invoke(c, a, o);
    };
    window.__benchPainted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
    return true`)

  await goTo(s, '#/crm/ingressi')
  await s.waitFor(`return !!document.querySelector('[data-testid="visits-input"]')`)

  // Enter on a QR text: the field set as a scanner types it, then Enter; done when the banner holds the member's name, painted
  const enter = (code, name) => s.execAsync(`const [code, name, done] = arguments;
    const field = document.querySelector('[data-testid="visits-input"]');
    const t0 = performance.now();
    field.value = 'vtz1:' + code; field.dispatchEvent(new Event('input', { bubbles: true }));
    const shown = () => document.querySelector('[data-testid="visits-banner-name"]')?.textContent.trim() === name;
    let late = 0;
    const obs = new MutationObserver(() => { if (shown()) { obs.disconnect(); clearTimeout(late); const dom = performance.now() - t0; window.__benchPainted().then((t) => done({ ms: t - t0, dom })) } });
    obs.observe(document.getElementById('app'), { childList: true, subtree: true, characterData: true });
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    late = setTimeout(() => { obs.disconnect(); done({ timeout: true }) }, 5000)`, [code, name])

  // the floor: the bare round trip, then a plain banner with the member's name written at once and painted
  const bare = (code) => s.execAsync(`const [code, at, done] = arguments; const t0 = performance.now();
    window.__VT_SHELL__.invoke('crm', { cmd: 'crm_visit_register', args: { code: 'vtz1:' + code, source: 'qr', at } })
      .then((r) => {
        const trip = performance.now() - t0;
        const banner = document.createElement('div');
        banner.style.cssText = 'position:fixed;left:0;top:0;padding:24px;background:#111;z-index:99';
        banner.textContent = r.member.lastName + ' ' + r.member.firstName;
        document.body.appendChild(banner);
        window.__benchPainted().then((t) => { banner.remove(); done({ ms: t - t0, trip, duplicate: r.duplicate }) });
      })`, [code, localNow()])

  const desk = [], dom = [], base = [], trip = []
  for (let i = 0; i < PASSES; i++) {
    const r = await enter(codes[i], `Nome${i} Cognome${i}`)
    assert.ok(!r.timeout, `pass ${i}: the banner showed`)
    desk.push(r.ms)
    dom.push(r.dom)
    const b = await bare(codes[PASSES + i])
    assert.equal(b.duplicate, false)
    base.push(b.ms)
    trip.push(b.trip)
  }
  const day = await crm('crm_visits_day', { date: localNow().slice(0, 10) })
  assert.equal(day.visits.length, 2 * PASSES, 'every pass stored once')

  // typing 120 characters, one every 4 ms, while the lists refresh every 40 ms
  await sleep(4500) // the last banner goes
  const typing = await s.execAsync(`const done = arguments[0];
    const field = document.querySelector('[data-testid="visits-input"]');
    field.value = ''; field.dispatchEvent(new Event('input', { bubbles: true }));
    const text = 'Cognome1 Nome1 '.repeat(8);
    window.__benchCalls.length = 0;
    window.__benchFast = true;
    let i = 0;
    const key = () => {
      if (i === text.length) {
        window.__benchFast = false;
        setTimeout(() => done({ typed: text, value: field.value, refreshes: window.__benchCalls.filter((c) => c === 'crm_visits_day').length,
          searches: window.__benchCalls.filter((c) => c === 'crm_member_search').length }), 300);
        return;
      }
      field.value += text[i++]; field.dispatchEvent(new Event('input', { bubbles: true }));
      setTimeout(key, 4);
    };
    key()`)
  assert.equal(typing.value, typing.typed, 'no keystroke dropped')
  assert.ok(typing.refreshes > 3, `the lists refreshed while typing (${typing.refreshes})`)

  const b = median(base)
  console.log(`${PASSES} passes, each a different member; ${2 * PASSES} visits stored (medians; p95 in brackets)`)
  const tr = median(trip)
  console.log(`baseline: bare crm_visit_register and a plain banner painted ${b.toFixed(2).padStart(7)} ms   [${pct(base, 0.95).toFixed(2)}]`)
  console.log(`  (its round trip alone ${tr.toFixed(2)} ms)`)
  console.log(`Enter on a QR text to banner painted ${median(desk).toFixed(2).padStart(7)} ms   [${pct(desk, 0.95).toFixed(2)}]   ${(median(desk) / b).toFixed(2)}x`)
  console.log(`  of which Enter to the banner in the page ${median(dom).toFixed(2)} ms, ${(median(dom) / tr).toFixed(2)}x the bare round trip`)
  console.log(`typing ${typing.typed.length} keys during ${typing.refreshes} refreshes: ${typing.value === typing.typed ? 'no keystroke dropped' : 'KEYSTROKES LOST'}; ${typing.searches} search(es)`)
} finally {
  await s.close()
}
