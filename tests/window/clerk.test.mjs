// A clerk's morning in the window, in Italian: a member typed with a birth
// date that does not exist is not stored and the field is named, the date
// kept; mended, the member is saved with it. A visit's undo asks with a
// confirm button whose words differ from the cancel button's; cancelling
// keeps the visit, confirming removes it. Every screen is saved in both
// themes under tests/window/out/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { ROOT, TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { crm, go, fill, click, text, count, themeShots } from './screens.mjs'

const shots = themeShots('clerk')
const it = JSON.parse(readFileSync(join(ROOT, 'frontend/src/i18n/locales/it/crm.json'), 'utf8'))
const common = JSON.parse(readFileSync(join(ROOT, 'frontend/src/i18n/locales/it/common.json'), 'utf8'))
const pad2 = (n) => String(n).padStart(2, '0')
const now = new Date()
const TODAY = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`

test('a clerk\'s morning: an impossible birth date, then the undo of a visit', async (t) => {
  const home = tempHome('vt-clerk-')
  const s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  let memberId = 0
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'it';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)

    await t.test('a birth date of 31/02/1990 stops the save, names the field and keeps the text', async () => {
      await go(s, '#/crm/iscritti/nuovo', '[data-testid="member-form"]')
      await fill(s, '[data-testid="mf-firstName"]', 'Ada')
      await fill(s, '[data-testid="mf-lastName"]', 'Rossi')
      await fill(s, '[data-testid="member-form"] .date-input-field', '31021990')
      assert.equal(await s.exec(`return document.querySelector('[data-testid="member-form"] .date-input-field').getAttribute('aria-invalid')`), 'true')
      await click(s, '[data-testid="mf-save"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="mf-error"]')`)
      assert.match(await text(s, '[data-testid="mf-error"]'), new RegExp(`«${it.member.birthDate}»`))
      assert.equal(await s.exec(`return document.querySelector('[data-testid="member-form"] .date-input-field').value`), '31/02/1990')
      assert.equal(await s.exec(`return location.hash`), '#/crm/iscritti/nuovo')
      assert.deepEqual(await crm(s, 'crm_member_search', { text: 'Rossi', includeArchived: true, today: TODAY }), [])
      await shots(s, 'member-bad-date')
    })

    await t.test('with 28/02/1990 the member is saved with that birth date', async () => {
      await fill(s, '[data-testid="member-form"] .date-input-field', '28021990')
      await click(s, '[data-testid="mf-save"]')
      await s.waitFor(`return /^#\\/crm\\/iscritti\\/\\d+$/.test(location.hash) && !!document.querySelector('[data-testid="member-head"]')`)
      const id = Number((await s.exec(`return location.hash`)).split('/').pop())
      const m = await crm(s, 'crm_member_get', { id })
      assert.equal(m.birthDate, '1990-02-28')
      memberId = id
      assert.equal(await text(s, '[data-testid="member-back"]'), `← ${it.members.title}`)
    })

    await t.test('the undo of a visit: two different words, cancel keeps it, confirm removes it', async () => {
      const at = `${TODAY}T${pad2(now.getHours())}:${pad2(now.getMinutes())}:00`
      await crm(s, 'crm_visit_register', { memberId, source: 'reception', at })
      await go(s, '#/crm/ingressi', '[data-testid="visits-today-row"]')
      await click(s, '[data-testid="visits-undo"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="confirm-accept"]')`)
      const accept = await text(s, '[data-testid="confirm-accept"]')
      const cancel = await text(s, '[data-testid="confirm-cancel"]')
      assert.equal(accept, it.visits.undoConfirm)
      assert.equal(cancel, common.cancel)
      assert.notEqual(accept.toLowerCase(), cancel.toLowerCase())
      await shots(s, 'undo-confirm')
      await click(s, '[data-testid="confirm-cancel"]')
      await s.waitFor(`return !document.querySelector('[data-testid="confirm-accept"]')`)
      assert.equal(await count(s, '[data-testid="visits-today-row"]'), 1)
      await click(s, '[data-testid="visits-undo"]')
      await s.waitFor(`return !!document.querySelector('[data-testid="confirm-accept"]')`)
      await click(s, '[data-testid="confirm-accept"]')
      await s.waitFor(`return document.querySelectorAll('[data-testid="visits-today-row"]').length === 0`)
    })
  } finally {
    await s.close()
  }
})
