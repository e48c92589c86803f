// The interface in Japanese in the window: a member seeded through `crm` and
// an athlete written into studio.db through `db_tx`, then 日本語 picked in the
// top bar's language select. The members list keeps the studio's English
// texts beside the Japanese navigation of the athlete area, and the athlete
// list is in Japanese; both screens are saved, with a check that the Japanese
// glyphs are drawn (not left as blank boxes).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { crm, go, sleep, text } from './screens.mjs'

const ATHLETE = {
  vaultId: 'lang-aiko-0001', displayName: 'Aiko Mori', color: '#2dd4bf', avatarSeed: 3, createdAt: '2026-01-01T00:00:00.000Z',
  lastImportAt: null, notes: '', archived: false, anchors: {},
}

async function put(s, store, docs) {
  const r = await s.invoke('db_tx', { store, ops: docs.map((doc) => ({ op: 'put', doc })) })
  assert.equal(r.ok, true, `${store}: ${JSON.stringify(r.value)}`)
}

// Whether a text in the page's font is drawn with ink that differs from an
// unknown code point's box, measured on a canvas in the page's own font.
const drawsGlyphs = (s, sample, selector) => s.exec(`const [sample, selector] = arguments;
  const font = getComputedStyle(document.querySelector(selector)).font;
  const ink = (t) => { const c = document.createElement('canvas'); c.width = 200; c.height = 60;
    const g = c.getContext('2d'); g.font = font.replace(/\\d+(\\.\\d+)?px/, '40px'); g.fillText(t, 4, 48);
    return Array.from(g.getImageData(0, 0, 200, 60).data).join(',') };
  const tofu = ink([...sample].map(() => '\\u{10FFFD}').join(''));
  return ink(sample) !== tofu && ink(sample) !== ink('')`, [sample, selector])

test('after a switch to Japanese the studio texts stay English and the athlete texts are Japanese', async () => {
  const home = tempHome('vt-languages-')
  const s = await startProgram({ program: TEST_PROGRAM, env: home.env })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await crm(s, 'crm_member_create', { input: { firstName: 'Ada', lastName: 'Rossi', phone: '347 7654321' } })
    await put(s, 'athletes', [ATHLETE])
    // The page reads the athletes at start.
    await s.exec(`location.reload(); return true`)
    await sleep(500)
    await s.waitFor(`return !!document.querySelector('[data-testid="language-select"]')`)

    await s.exec(`const el = document.querySelector('[data-testid="language-select"]'); el.value = 'ja';
      el.dispatchEvent(new Event('change', { bubbles: true })); return true`)
    await s.waitFor(`return document.documentElement.lang === 'ja' && localStorage.getItem('vt-locale') === 'ja'`)
    assert.equal(await s.exec(`return document.querySelector('[data-testid="language-select"] option:checked').textContent`), '日本語')

    await go(s, '#/crm/iscritti', '[data-testid="member-row"]')
    assert.match(await text(s, '[data-testid="member-new"]'), /^New member$/)
    assert.match(await text(s, '[data-testid="view-members"] [role="columnheader"]'), /^Name$/)
    assert.match(await text(s, '[data-testid="member-row"]'), /Rossi Ada/)
    const nav = await text(s, '[data-testid="side-nav"]')
    assert.match(nav, /Members/)
    assert.match(nav, /アスリート/)
    assert.match(nav, /設定/)
    assert.equal(await drawsGlyphs(s, 'アスリート', '[data-testid="side-nav"]'), true)
    await sleep(300)
    await s.screenshot('languages-ja-studio')

    await go(s, '#/', '[data-followed]')
    assert.equal(await text(s, '[data-followed]'), '1 人のアスリートを追跡中')
    assert.equal(await text(s, '[data-testid="view-roster"] h2'), 'アスリート')
    assert.equal(await s.exec(`return document.querySelector('[data-roster-search]').placeholder`), 'アスリートを検索…')
    assert.match(await text(s, '[data-testid="view-roster"]'), /Aiko Mori/)
    assert.equal(await drawsGlyphs(s, '人のアスリートを追跡中', '[data-followed]'), true)
    await sleep(300)
    await s.screenshot('languages-ja-athlete')
  } finally {
    await s.close()
  }
})
