// A large CRM import through the real bridge in the window: the page sends
// `crm_import` with the document as a value, as the front-end does; the
// program's time to answer and its extra peak memory (resident set, reset
// just before the call) against the document's size. Baseline from the same
// run: the deletes and bare inserts of the same rows with statements
// prepared once (build/bench/import_baseline). The document: 5,000 members,
// 15,000 subscriptions, 5,000 certificates and 500,000 visits. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/crm_import_window.mjs [runs] [program]
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { ROOT, startProgram, tempHome, TEST_PROGRAM } from '../tests/window/driver.mjs'
import { TODAY, crmOf, day } from './page.mjs'

const RUNS = Number(process.argv[2] || 3)
const PROGRAM = process.argv[3] || TEST_PROGRAM
const BASELINE = join(ROOT, 'build', 'bench', 'import_baseline')

// The whole document from the shape of a small export; the same function
// runs in node (for the baseline's file) and in the page.
function makeDocument(shape, counts) {
  const t = shape.tables
  const members = [], subscriptions = [], certificates = [], visits = []
  const two = (n) => String(n).padStart(2, '0')
  for (let i = 1; i <= counts.members; i++) {
    members.push({ ...t.members[0], id: i, first_name: 'Nome' + i, last_name: 'Cognome' + (i % 997),
      tax_code: 'TX' + String(i).padStart(8, '0'), phone: '333 ' + (1000000 + i), checkin_code: null, checkin_pin: null })
    certificates.push({ ...t.medical_certificates[0], id: i, member_id: i })
    for (let k = 0; k < 3; k++) {
      const id = (i - 1) * 3 + k + 1
      subscriptions.push({ ...t.subscriptions[0], id, member_id: i, renewal_of: null })
    }
  }
  for (let v = 1; v <= counts.visits; v++) {
    const m = 1 + (v % counts.members)
    const minute = Math.floor(v / counts.members)
    const at = `${t.crm_visits[0].at.slice(0, 11)}${two(6 + Math.floor(minute / 60) % 18)}:${two(minute % 60)}:00`
    visits.push({ ...t.crm_visits[0], id: v, member_id: m, at, device_id: null })
  }
  return { ...shape, tables: { ...t, members, subscriptions, medical_certificates: certificates, crm_visits: visits } }
}

const COUNTS = { members: 5000, visits: 500000 }
const mib = (kib) => kib / 1024

const home = tempHome('vt-bench-import-')
const s = await startProgram({ env: home.env, program: PROGRAM })
const crm = crmOf(s)
const status = (pid, field) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1])
// the program is the driver's child that runs the window (the one whose command line is the program)
const pid = s.programPids.find((p) => { try { return readFileSync(`/proc/${p}/cmdline`, 'utf8').startsWith(PROGRAM) } catch { return false } })
try {
  if (!pid) throw new Error('program process not found')
  // the shape of the rows, from a studio of one of each
  const p = await crm('crm_plan_create', { input: { name: 'Mensile', priceCents: 4500, durationN: 1, durationUnit: 'month', active: true } })
  const m = await crm('crm_member_create', { input: { firstName: 'A', lastName: 'B' } })
  await crm('crm_subscription_sell', { input: { memberId: m.id, planId: p.id, startDate: day(-5) }, today: TODAY })
  await crm('crm_certificate_add', { memberId: m.id, input: { kind: 'agonistico', expiresOn: day(40) } })
  await crm('crm_member_set_pin', { memberId: m.id, pin: '123456' })
  await crm('crm_visit_register', { memberId: null, code: null, pin: '123456', source: 'pin', at: `${day(-1)}T10:30:00` })
  const shape = await crm('crm_export')

  const doc = makeDocument(shape, COUNTS)
  const text = JSON.stringify(doc)
  const file = join(home.dir, 'document.json')
  writeFileSync(file, text)
  const docMiB = Buffer.byteLength(text) / 1048576
  const baseline = Number(execFileSync(BASELINE, [file, join(home.dir, 'baseline')], { encoding: 'utf8' }).trim())

  // built and measured after the script returns (on a loaded machine it
  // outlasts the driver's script timeout); its end is polled for
  await s.exec(`const a = arguments; window.__benchLength = null; setTimeout(() => {
      window.__benchDoc = (${makeDocument.toString()})(a[0], a[1]);
      window.__benchLength = JSON.stringify(window.__benchDoc).length }, 0); return true`, [shape, COUNTS])
  const n = await s.waitFor(`return window.__benchLength`, 600000)
  if (n !== text.length) throw new Error(`the page's document differs from the baseline's (${n} against ${text.length})`)
  const runs = []
  for (let r = 0; r < RUNS; r++) {
    writeFileSync(`/proc/${pid}/clear_refs`, '5') // the peak resident set starts again from now
    const before = status(pid, 'VmRSS')
    // the call may outlast the driver's script timeout: its end is polled for
    await s.exec(`window.__benchDone = null;
      const t0 = performance.now();
      window.__VT_SHELL__.invoke('crm', { cmd: 'crm_import', args: { data: window.__benchDoc } })
        .then(() => { window.__benchDone = { ms: performance.now() - t0 } }, (e) => { window.__benchDone = { error: e } });
      return true`)
    const got = await s.waitFor(`return window.__benchDone`, 600000)
    if (got.error) throw new Error(JSON.stringify(got.error))
    runs.push({ ms: got.ms, extra: mib(status(pid, 'VmHWM') - before) })
  }
  const count = await crm('crm_member_search', { text: '', includeArchived: true, today: TODAY })
  if (count.length !== COUNTS.members) throw new Error(`imported ${count.length} members`)
  const ms = Math.min(...runs.map((r) => r.ms))
  // memory from the first run: later ones reuse what the allocator kept
  const extra = runs[0].extra
  console.log(`document: ${docMiB.toFixed(1)} MiB (${COUNTS.members} members, ${COUNTS.members * 3} subscriptions, ${COUNTS.visits} visits)`)
  console.log(`crm_import through the bridge: ${ms.toFixed(0)} ms, ${(ms / baseline).toFixed(2)}x the bare inserts (${baseline.toFixed(0)} ms)`)
  console.log(`extra peak memory of the program: ${extra.toFixed(1)} MiB, ${(extra / docMiB).toFixed(2)}x the document`)
  console.log(`runs: ${runs.map((r) => `${r.ms.toFixed(0)} ms / ${r.extra.toFixed(0)} MiB`).join(', ')}`)
} finally {
  await s.close()
}
