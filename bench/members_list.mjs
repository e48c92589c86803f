// The members list with 5,000 and with 20,000 members imported (a program
// started afresh for each): navigation to the list, a filter click and a
// search answer, each until the list is painted, with the `crm` calls
// counted through the page's command hook. Baselines measured in the same
// window: the bare `crm_member_search` round trip and a plain table of the
// rows in view written by hand (its script part is the floor of a filter
// click's and a search answer's script); a 16 ms frame is the target of
// both. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/members_list.mjs [runs] [sizes, e.g. 5000,20000]
import assert from 'node:assert/strict'
import { startProgram, tempHome } from '../tests/window/driver.mjs'
import { TODAY, crmOf, day, goTo, hookCalls, median, now, sleep } from './page.mjs'

const RUNS = Number(process.argv[2] || 7)
const SIZES = (process.argv[3] || '5000,20000').split(',').map(Number)

const LAST = ['Rossi', 'Russo', 'Ferrari', 'Esposito', 'Bianchi', 'Romano', 'Colombo', 'Ricci', 'Marino', 'Greco', 'Bruno', 'Gallo']
const FIRST = ['Ada', 'Luca', 'Sara', 'Marco', 'Giulia', 'Paolo', 'Elena', 'Davide', 'Chiara', 'Andrea']

// An export document of the given shape with 5,000 members: most with a
// subscription (current, ended, suspended or cancelled), most with a certificate.
function importDocument(shape, MEMBERS) {
  const t = shape.tables
  const members = []
  const subscriptions = []
  const suspensions = []
  const certificates = []
  const plan = t.plans[0]
  for (let i = 1; i <= MEMBERS; i++) {
    members.push({
      ...t.members[0], id: i, first_name: FIRST[i % FIRST.length], last_name: `${LAST[i % LAST.length]}${Math.floor(i / 97)}`,
      tax_code: `TX${String(i).padStart(8, '0')}`, phone: `333 ${String(1000000 + i)}`, email: null, checkin_code: null, checkin_pin: null,
      archived_at: i % 50 === 0 ? `${TODAY}T08:00:00Z` : null,
    })
    const kind = i % 10
    if (kind < 8) {
      const start = kind < 5 ? day(-10 - (i % 15)) : day(-80 - (i % 30))
      const end = kind < 5 ? day(20 - (i % 15) + 10) : day(-50 - (i % 30))
      subscriptions.push({
        ...t.subscriptions[0], id: i, member_id: i, plan_id: plan.id, start_date: start, end_date: end,
        cancelled_on: kind === 4 ? day(-5) : null, cancel_reason: kind === 4 ? '' : null,
      })
      if (kind === 3) suspensions.push({ ...(t.subscription_suspensions[0] ?? {}), id: i, subscription_id: i, from_date: day(-3), to_date: null, reason: '', created_at: `${TODAY}T08:00:00Z` })
    }
    if (i % 5 !== 0) certificates.push({ ...t.medical_certificates[0], id: i, member_id: i, expires_on: day((i % 90) - 20) })
  }
  return { ...shape, tables: { ...t, members, subscriptions, subscription_suspensions: suspensions, medical_certificates: certificates } }
}

for (const MEMBERS of SIZES) await runAt(MEMBERS)

async function runAt(MEMBERS) {
const home = tempHome('vt-bench-members-')
const s = await startProgram({ env: home.env })
const crm = crmOf(s)

try {
  // the shape of the tables, from an export of one member with a subscription, a suspension and a certificate
  const p = await crm('crm_plan_create', { input: { name: 'Mensile', priceCents: 4500, durationN: 1, durationUnit: 'month', active: true } })
  const m = await crm('crm_member_create', { input: { firstName: 'A', lastName: 'B' } })
  const sub = await crm('crm_subscription_sell', { input: { memberId: m.id, planId: p.id, startDate: day(-5) }, today: TODAY })
  await crm('crm_subscription_suspend', { id: sub.id, fromDate: day(-2), reason: '', today: TODAY })
  await crm('crm_certificate_add', { memberId: m.id, input: { kind: 'agonistico', expiresOn: day(40) } })
  const doc = importDocument(await crm('crm_export'), MEMBERS)
  await crm('crm_import', { data: doc })
  const all = await crm('crm_member_search', { text: '', includeArchived: false, today: TODAY })
  assert.equal(all.length, MEMBERS - MEMBERS / 50)

  await s.waitFor(`return location.hash === '#/import'`)
  // the command hook that counts the crm calls and stamps their answers
  await hookCalls(s)

  const go = (hash) => goTo(s, hash)

  const navigate = () => s.execAsync(`const done = arguments[0];
    window.__benchCalls.length = 0;
    const t0 = performance.now();
    const ready = () => document.querySelector('[data-testid="member-row"]') && document.querySelector('[data-testid="members-count"]')?.textContent.trim() === '${all.length}';
    const obs = new MutationObserver(() => { if (ready()) { obs.disconnect(); window.__benchPainted().then((t) => done({ ms: t - t0,
      calls: window.__benchCalls.map((c) => c.cmd), rows: document.querySelectorAll('[data-testid="member-row"]').length })) } });
    obs.observe(document.getElementById('app'), { childList: true, subtree: true, characterData: true });
    location.hash = '#/crm/iscritti'`)

  const filterClick = (name) => s.execAsync(`const done = arguments[0];
    window.__benchCalls.length = 0;
    const box = document.querySelector('[data-testid="members-box"]') || document.getElementById('app');
    let work = null;
    const obs = new MutationObserver(() => { if (work === null) work = performance.now() - t0 });
    obs.observe(document.getElementById('app'), { childList: true, subtree: true, characterData: true, attributes: true });
    const t0 = performance.now();
    document.querySelector('[data-testid="filter-${name}"]').click();
    window.__benchPainted().then((t) => { obs.disconnect();
      done({ work, ms: t - t0, calls: window.__benchCalls.length, cmds: window.__benchCalls.map((c) => c.cmd),
        ids: [...document.querySelectorAll('[data-testid="member-row"]')].map((r) => Number(r.dataset.memberId)),
        counts: Object.fromEntries([...document.querySelectorAll('[data-testid^="filter-"]')].map((b) => [b.dataset.testid.slice(7), Number(b.querySelector('.filter-count').textContent)])) }) })`)

  const search = (text) => s.execAsync(`const done = arguments[0];
    window.__benchCalls.length = 0;
    const field = document.querySelector('[data-testid="members-search"]');
    const before = document.querySelector('[data-testid="members-count"]').textContent;
    const obs = new MutationObserver(() => {
      const call = window.__benchCalls.find((c) => c.cmd === 'crm_member_search' && c.answered);
      if (!call || document.querySelector('[data-testid="members-count"]').textContent === before) return;
      obs.disconnect();
      const work = performance.now() - call.answered;
      window.__benchPainted().then((t) => done({ ms: t - call.answered, work, roundTrip: call.answered - call.sent,
        calls: window.__benchCalls.map((c) => c.cmd) }));
    });
    obs.observe(document.getElementById('app'), { childList: true, subtree: true, characterData: true });
    setTimeout(() => done({ timeout: true, calls: window.__benchCalls, count: document.querySelector('[data-testid="members-count"]').textContent, before }), 5000);
    field.value = ${JSON.stringify(text)}; field.dispatchEvent(new Event('input', { bubbles: true }))`)

  const bareSearch = () => s.execAsync(`const done = arguments[0]; const t0 = performance.now();
    window.__VT_SHELL__.invoke('crm', { cmd: 'crm_member_search', args: { text: '', includeArchived: false, today: '${TODAY}' } })
      .then((rows) => done({ ms: performance.now() - t0, n: rows.length }))`)

  // a plain table of the same rows and texts as the list draws, painted once
  const plainTable = (n) => s.execAsync(`const n = arguments[0]; const done = arguments[1];
    window.__VT_SHELL__.invoke('crm', { cmd: 'crm_member_search', args: { text: '', includeArchived: false, today: '${TODAY}' } }).then((rows) => {
      const t0 = performance.now();
      const table = document.createElement('table');
      table.style.cssText = 'position:fixed;left:0;top:0;background:#111;z-index:99';
      for (const r of rows.slice(0, n)) {
        const tr = table.insertRow();
        for (const v of [r.member.lastName + ' ' + r.member.firstName, r.current ? r.current.status : '', r.current ? r.current.effectiveEnd : '',
          r.certificate ? r.certificate.expiresOn : '', r.member.phone || '']) tr.insertCell().textContent = v;
      }
      document.body.appendChild(table);
      const built = performance.now() - t0;
      window.__benchPainted().then((t) => { table.remove(); done({ ms: t - t0, built }) });
    })`, [n])

  const expect = (rows, f) => rows.filter((r) => {
    const st = r.current?.status
    return f === 'all' || (f === 'none' ? (!st || st === 'cancelled') : f === 'expired' ? (st === 'expired' || st === 'exhausted') : st === f)
  }).map((r) => r.member.id)
  const counts = Object.fromEntries(['all', 'active', 'suspended', 'expired', 'none'].map((f) => [f, expect(all, f).length]))

  const nav = [], navCalls = [], filt = [], work = [], srch = [], srchWork = [], bare = [], plain = [], plainBuilt = []
  let inView = 0
  await go('#/crm')
  await navigate() // warm: the view's code is loaded once
  for (let i = 0; i < RUNS; i++) {
    await go('#/crm')
    await s.waitFor(`return !document.querySelector('[data-testid="view-members"]')`)
    const n = await navigate()
    nav.push(n.ms)
    navCalls.push(n.calls.join(','))
    inView = n.rows
    for (const f of ['expired', 'active', 'none', 'all']) {
      const r = await filterClick(f)
      assert.equal(r.calls, 0, `a filter sends nothing: ${r.cmds}`)
      assert.deepEqual(r.counts, counts, 'the filter counts')
      assert.deepEqual(r.ids, expect(all, f).slice(0, r.ids.length), `the rows of ${f}, in order`)
      filt.push(r.ms)
      work.push(r.work ?? r.ms)
    }
    const q = await search(i % 2 === 0 ? 'Rossi' : 'Bianchi')
    assert.ok(!q.timeout, `the search answered: ${JSON.stringify(q)}`)
    assert.deepEqual(q.calls, ['crm_member_search'], 'one search per pause in typing')
    srch.push(q.ms)
    srchWork.push(q.work)
    await sleep(300)
    bare.push((await bareSearch()).ms)
    const pt = await plainTable(inView)
    plain.push(pt.ms)
    plainBuilt.push(pt.built)
  }
  assert.deepEqual([...new Set(navCalls)], ['crm_member_search'], 'one search per load')

  const b = median(bare), pt = median(plain)
  const fig = (name, v, base) => console.log(`${name.padEnd(34)} ${v.toFixed(1).padStart(7)} ms   ${(v / base).toFixed(2)}x`)
  console.log(`members ${all.length} listed, ${inView} rows drawn in view, ${RUNS} runs (medians)`)
  console.log(`baseline: bare crm_member_search   ${b.toFixed(1).padStart(7)} ms`)
  console.log(`baseline: plain table of the rows  ${pt.toFixed(1).padStart(7)} ms   (its script part ${median(plainBuilt).toFixed(1)} ms)`)
  fig('navigation to the list painted', median(nav), b + pt)
  console.log('  (ratio to the bare search plus the plain table; calls per load: 1 crm_member_search)')
  // the floor of a filter click's or a search answer's script: the plain table's rows written by hand
  const floor = Math.max(0.1, median(plainBuilt))
  fig('filter click: work', median(work), floor)
  console.log(`  (ratio to the plain table's script part; ${(median(work) / 16).toFixed(2)}x a 16 ms frame, the target)`)
  fig('filter click: repaint', median(filt), pt)
  fig('search answer to the list painted', median(srch), pt)
  console.log('  (ratios to the plain table)')
  fig('search answer: work', median(srchWork), floor)
  console.log(`  (script from the answer to the first change of the list, ratio to the plain table's script part;`)
  console.log(`   ${(median(srchWork) / 16).toFixed(2)}x a 16 ms frame, the target)`)
} finally {
  await s.close()
}
}
