// The studio desk in the window: a fresh studio.db seeded through `crm`, then
// the members list, a new member, a sale with the joining fee, a certificate,
// a refused overlapping sale, a suspension and its end, an entry pass on the
// plans page, the report with its CSV and the members at risk. Every screen
// is saved in both themes under tests/window/out/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { ROOT, TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { sleep, crm, go, fill, pickDate, click, text, themeShots } from './screens.mjs'

const shots = themeShots('desk')

const it = JSON.parse(readFileSync(join(ROOT, 'frontend/src/i18n/locales/it/crm.json'), 'utf8'))
const pad2 = (n) => String(n).padStart(2, '0')
const now = new Date()
const TODAY = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`
const MONTH = TODAY.slice(0, 7)

test('the desk: members, a sale, a certificate, a suspension, plans, the report and the members at risk', async (t) => {
  const home = tempHome('vt-desk-')
  const savedCsv = join(home.dir, 'report.csv')
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, VT_TEST_SAVE: savedCsv } })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    // The desk in Italian, the studio's own language.
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)

    // Seed: a monthly plan, a one-day pass, the joining fee, and a member on the one-day pass (expiring today).
    const monthly = await crm(s, 'crm_plan_create', { input: { name: 'Mensile', priceCents: 4500, durationN: 1, durationUnit: 'month', active: true, entries: null } })
    const single = await crm(s, 'crm_plan_create', { input: { name: 'Giornaliero', priceCents: 1000, durationN: 1, durationUnit: 'day', active: true, entries: null } })
    const settings = await crm(s, 'crm_settings_get')
    await crm(s, 'crm_settings_set', { settings: { ...settings, enrollmentFeeCents: 2000 }, today: TODAY })
    const other = await crm(s, 'crm_member_create', { input: { firstName: 'Luca', lastName: 'Bianchi', phone: '333 1234567' } })
    await crm(s, 'crm_subscription_sell', { input: { memberId: other.id, planId: single.id, startDate: TODAY }, today: TODAY })

    await t.test('the members list', async () => {
      await go(s, '#/crm/iscritti', '[data-testid="member-row"]')
      assert.equal(await text(s, '[data-testid="members-count"]'), '1')
      await shots(s, 'members')
    })

    let memberHash = ''
    await t.test('a new member is created and its page replaces the form', async () => {
      await go(s, '#/crm/iscritti/nuovo', '[data-testid="member-form"]')
      await fill(s, '[data-testid="mf-firstName"]', 'Ada')
      await fill(s, '[data-testid="mf-lastName"]', 'Rossi')
      await fill(s, '[data-testid="mf-taxCode"]', '  ')
      await fill(s, '[data-testid="mf-phone"]', '347 7654321')
      await shots(s, 'member-new')
      await click(s, '[data-testid="mf-save"]')
      await s.waitFor(`return /^#\\/crm\\/iscritti\\/\\d+$/.test(location.hash) && !!document.querySelector('[data-testid="member-head"]')`)
      memberHash = await s.exec(`return location.hash`)
      assert.equal(await text(s, '[data-testid="member-title"]'), 'Rossi Ada')
      const id = Number(memberHash.split('/').pop())
      const m = await crm(s, 'crm_member_get', { id })
      assert.equal(m.taxCode, null, 'a blank tax code is stored as none')
    })

    await t.test('a sale with the joining fee shows in the history and under "active"', async () => {
      await click(s, '[data-testid="member-sell"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-dialog"][data-action="sell"]')`)
      // the first plan on sale by name is preselected; the monthly one is chosen
      assert.equal(await s.exec(`return document.querySelector('[data-testid="sub-plan"]').value`), String(single.id))
      await fill(s, '[data-testid="sub-plan"]', String(monthly.id))
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-new-end"]')`)
      assert.equal(await s.exec(`return document.querySelector('[data-testid="sub-fee"]').value`), '20,00')
      await fill(s, '[data-testid="sub-fee"]', '25,00')
      await shots(s, 'sell')
      await click(s, '[data-testid="sub-confirm"]')
      await s.waitFor(`return !document.querySelector('[data-testid="sub-dialog"]') && document.querySelectorAll('[data-testid="subscription-card"]').length === 1`)
      assert.match(await text(s, '[data-testid="subscription-card"]'), /Mensile/)
      assert.match(await text(s, '[data-testid="subscription-card"]'), /25,00/)
      await shots(s, 'member-sold')

      await go(s, '#/crm/iscritti', '[data-testid="member-row"]')
      await click(s, '[data-testid="filter-active"]')
      await s.waitFor(`return [...document.querySelectorAll('[data-testid="member-row"]')].some(r => /Rossi Ada/.test(r.textContent))`)
      assert.equal(await s.exec(`return document.querySelectorAll('[data-testid="member-row"]').length`), 2, 'both members are active today')
      await shots(s, 'members-active')
    })

    await t.test('a certificate expiring today is amber in the list', async () => {
      await go(s, memberHash, '[data-testid="member-certificate"]')
      await pickDate(s, '[data-testid="member-certificate"]', TODAY)
      await s.waitFor(`return !document.querySelector('[data-testid="cert-add"]').disabled`)
      await click(s, '[data-testid="cert-add"]')
      await s.waitFor(`return !document.querySelector('[data-testid="summary-cert"]').classList.contains('red')
        && !/${it.member.noCertificate}/.test(document.querySelector('[data-testid="summary-cert"]').textContent)`)
      await go(s, '#/crm/iscritti', '[data-testid="member-row"]')
      const tone = await s.exec(`const row = [...document.querySelectorAll('[data-testid="member-row"]')].find(r => /Rossi/.test(r.textContent));
        return row.querySelector('[data-testid="member-cert"]').dataset.tone`)
      assert.equal(tone, 'amber')
      await shots(s, 'members-certificate')
    })

    await t.test('an overlapping sale is refused with its translated error', async () => {
      await go(s, memberHash, '[data-testid="member-sell"]')
      await click(s, '[data-testid="member-sell"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-dialog"]')`)
      assert.equal(await s.exec(`return !!document.querySelector('[data-testid="sub-fee"]')`), false, 'no fee after the first sale')
      await fill(s, '[data-testid="sub-plan"]', String(monthly.id))
      await click(s, '[data-testid="sub-confirm"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-error"]')`)
      assert.equal(await text(s, '[data-testid="sub-error"]'), it.errors.subscriptionOverlap)
      await shots(s, 'sell-overlap')
      await click(s, '[data-testid="sub-close"]')
    })

    await t.test('suspend, then resume', async () => {
      await click(s, '[data-testid="sub-action-suspend"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-dialog"][data-action="suspend"]')`)
      await fill(s, '[data-testid="sub-reason"]', 'Viaggio')
      await click(s, '[data-testid="sub-confirm"]')
      await s.waitFor(`return !document.querySelector('[data-testid="sub-dialog"]') && !!document.querySelector('[data-testid="sub-action-resume"]')`)
      assert.match(await text(s, '[data-testid="suspension"]'), new RegExp(`${it.sub.open}, Viaggio`))
      await shots(s, 'member-suspended')
      await click(s, '[data-testid="sub-action-resume"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="sub-dialog"][data-action="resume"]')`)
      await click(s, '[data-testid="sub-confirm"]')
      // a suspension closed on its first day: today is still suspended, nothing is left open
      await s.waitFor(`return !document.querySelector('[data-testid="sub-dialog"]') && !document.querySelector('[data-testid="sub-action-resume"]')`)
      assert.doesNotMatch(await text(s, '[data-testid="suspension"]'), new RegExp(it.sub.open))
      await shots(s, 'member-resumed')
    })

    await t.test('an entry pass on the plans page', async () => {
      await go(s, '#/crm/piani', '[data-testid="plan-row"]')
      await click(s, '[data-testid="plan-new"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="plan-form"]')`)
      await fill(s, '[data-testid="pf-name"]', '10 ingressi')
      await fill(s, '[data-testid="pf-price"]', '80,00')
      await click(s, '[data-testid="pf-kind-entries"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="pf-entries"]')`)
      await fill(s, '[data-testid="pf-entries"]', '10')
      await fill(s, '[data-testid="pf-duration"]', '3')
      await shots(s, 'plan-form')
      await click(s, '[data-testid="pf-save"]')
      await s.waitFor(`return !document.querySelector('[data-testid="plan-form"]') && !!document.querySelector('[data-testid="plan-entries"]')`)
      const plans = await crm(s, 'crm_plan_list')
      const pass = plans.find((p) => p.name === '10 ingressi')
      assert.deepEqual([pass.priceCents, pass.durationN, pass.durationUnit, pass.rules.entries], [8000, 3, 'month', 10])
      assert.match(await text(s, '[data-testid="plan-entries"]'), /10/)
      await shots(s, 'plans')
    })

    let offered = null
    await t.test('the report shows the months and offers them as CSV', async () => {
      await go(s, '#/crm/report', '[data-testid="report-table"]')
      const months = await s.exec(`return [...document.querySelectorAll('[data-testid="report-table"] tbody tr')].map(r => r.dataset.month)`)
      assert.equal(months.length, 12)
      assert.equal(months[0], MONTH)
      await s.waitFor(`return document.querySelectorAll('[data-testid="echart"] canvas').length >= 4`)
      await shots(s, 'report')
      // What the page hands to the download: the file name and the bytes of
      // the CSV (taken from the file's parts: the window cannot read a Blob back).
      offered = await s.execAsync(`const done = arguments[0];
        const B = window.Blob, click = HTMLAnchorElement.prototype.click;
        let parts = null;
        window.Blob = class extends B { constructor(p, o) { super(p, o); parts = { p, type: o && o.type } } };
        HTMLAnchorElement.prototype.click = function () {
          window.Blob = B; HTMLAnchorElement.prototype.click = click;
          const bytes = [...new TextEncoder().encode(parts.p.join(''))];
          done({ name: this.download, href: this.href.slice(0, 5), type: parts.type, bytes });
          return click.call(this);
        };
        document.querySelector('[data-testid="export-csv"]').click()`)
      assert.equal(offered.href, 'blob:')
      assert.equal(offered.type, 'text/csv;charset=utf-8')
      assert.equal(offered.name, `report-palestra-${MONTH}.csv`)
      const csv = Buffer.from(offered.bytes)
      assert.deepEqual([...csv.subarray(0, 3)], [0xef, 0xbb, 0xbf])
      const lines = csv.subarray(3).toString('utf8').split('\n')
      assert.equal(lines[0].split(';')[0], it.report.col.month)
      assert.deepEqual(lines.slice(1, -1).map((l) => l.split(';')[0]), [...months].reverse())
      assert.equal(lines.at(-1), '')
    })

    // The export click of the step before is the download that is saved: the
    // test program answers its save dialog with the line of VT_TEST_SAVE.
    await t.test('the CSV saved through the stand-in dialog holds the bytes offered', async () => {
      const end = Date.now() + 10000
      while (!existsSync(savedCsv) && Date.now() < end) await sleep(100)
      assert.deepEqual([...readFileSync(savedCsv)], offered.bytes)
    })

    await t.test('the members at risk', async () => {
      await click(s, '[data-testid="tab-risk"]')
      await s.waitFor(`return location.hash.includes('tab=risk') && !!document.querySelector('[data-testid="risk-row"]')`)
      assert.match(await text(s, '[data-testid="risk-row"]'), /Bianchi Luca/)
      assert.equal(await text(s, '[data-testid="risk-chip"]'), it.report.signal.expiringToday)
      await shots(s, 'report-risk')
    })
  } finally {
    await s.close()
  }
})
