// The text pages and the manual: the structured texts of both languages, the
// formulas' typesetting and its fallback, the manual's chapters, markup,
// links, scrolling, language switching, PDF download and printing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import DisclaimerView from '../../src/views/pages/DisclaimerView.vue'
import PrivacyView from '../../src/views/pages/PrivacyView.vue'
import MathModelsView from '../../src/views/pages/MathModelsView.vue'
import ManualView from '../../src/views/pages/ManualView.vue'
import { FORMULAS, formulasOf } from '../../src/views/pages/math/formulas'
import { escapeHtml, loadKatex, typesetOne, typesetSections } from '../../src/views/pages/math/typeset'
import {
  chapterBySlug, chapterNumber, manualFor, manualMarkup, resolveManualLink, screenshotUrl, showsContents,
} from '../../src/views/pages/manual/manual'
import { SITE_URL, SUPPORT_EMAIL } from '../../src/platform/buildSettings'
import * as download from '../../src/platform/download'
import { formatDate } from '../../src/format'
import { i18n, locales } from '../../src/i18n'

const SECTION_IDS = {
  disclaimer: ['nature', 'not-medical-advice', 'estimates', 'responsibility', 'third-party'],
  privacy: ['local-first', 'encryption', 'no-tracking', 'llm', 'imported-data', 'your-control', 'contact'],
  math: ['on-device', 'posedetect', 'vbt', 'llm', 'cardio-load', 'grade', 'pmc', 'hrv', 'hr-zones', 'vo2max'],
}
const CHAPTERS: Array<[string, string, string, string[]]> = [
  ['installazione', 'installazione', 'installation', ['requisiti', 'scaricare', 'windows', 'appimage', 'deb', 'dati', 'disinstallare']],
  ['primi-passi', 'primi-passi', 'getting-started', ['primo-import', 'finestra', 'impostazioni', 'ordine']],
  ['aggiornamenti', 'aggiornamenti', 'updates', ['aggiornamenti']],
  ['iscritti', 'iscritti-e-abbonamenti', 'members-and-subscriptions', ['concetti', 'piani', 'nuovo-iscritto', 'elenco', 'scheda', 'certificato', 'vendere', 'rinnovare', 'sospendere', 'disdire', 'carnet', 'archiviare']],
  ['agenda', 'agenda-e-corsi', 'schedule-and-classes', ['sale-istruttori', 'corsi', 'orario', 'agenda-viste', 'eventi', 'prenotare', 'copia', 'conflitti', 'storico']],
  ['ingressi', 'ingressi-e-tablet', 'check-in-and-tablet', ['reception', 'qr-pin', 'impostazioni-ingressi', 'tablet', 'certificato-tablet', 'tablet-uso', 'dispositivi', 'presenze']],
  ['report', 'riepilogo-e-report', 'overview-and-reports', ['riepilogo', 'andamento', 'a-rischio']],
  ['atleti', 'atleti-e-dati', 'athletes-and-phone-data', ['come-nasce', 'aggiornare', 'qr', 'codice', 'fit', 'collegamento', 'elenco-atleti', 'impostazioni-atleta']],
  ['allenamenti', 'allenamenti', 'training', ['cardio', 'replay', 'forza', 'carichi', 'piani', 'live', 'misurazioni', 'video']],
  ['analisi', 'analisi-e-report-ai', 'analytics-and-ai-reports', ['carico', 'readiness', 'twin', 'think-center', 'ollama', 'report-ai']],
  ['backup', 'backup-e-cambio-computer', 'backup-and-new-computer', ['fare', 'ripristinare', 'nuovo-computer', 'atleta-backup']],
  ['problemi', 'risoluzione-problemi', 'troubleshooting', ['installazione', 'aggiornamenti', 'import', 'palestra', 'ingressi', 'analisi', 'altro']],
]

let scrolled: string[] = []
beforeEach(() => {
  i18n.global.locale.value = 'en'
  scrolled = []
  Element.prototype.scrollIntoView = function (this: Element) { scrolled.push(this.id || this.className) } as any
})
afterEach(() => {
  vi.restoreAllMocks()
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (window as any).__VT_SHELL__
  document.body.innerHTML = ''
})

describe('structured texts', () => {
  it.each(['en', 'it'])('%s: the section ids in order, and as many formula captions as formulas', (lang) => {
    for (const [ns, ids] of Object.entries(SECTION_IDS)) {
      const texts = (locales[lang] as any)[ns]
      expect(texts.updated, ns).toMatch(/^\d{4}-\d{2}-\d{2}$/)
      expect(texts.sections.map((s: any) => s.id), `${lang} ${ns}`).toEqual(ids)
    }
    for (const s of (locales[lang] as any).math.sections) expect(s.formulas.length, s.id).toBe(formulasOf(s.id).length)
    expect(formulasOf('on-device')).toEqual([])
    expect(formulasOf('llm')).toEqual([])
  })
  it('the disclaimer and privacy pages follow the language; the contact names the support address', async () => {
    const d = mount(DisclaimerView, { global: { plugins: [i18n] } })
    expect(d.findAll('section').map((s) => s.attributes('id'))).toEqual(SECTION_IDS.disclaimer)
    expect(d.get('h1').text()).toBe('Disclaimer')
    expect(d.text()).toContain(`Last updated: ${formatDate('2026-12-01')}`)
    i18n.global.locale.value = 'it'
    await flushPromises()
    expect(d.get('h1').text()).toBe('Avvertenze')
    const p = mount(PrivacyView, { global: { plugins: [i18n] } })
    expect(p.get('#contact').text()).toContain(SUPPORT_EMAIL)
    expect(p.findAll('[data-testid="doc-contents"] li')).toHaveLength(7)
  })
})

describe('formulas', () => {
  it('every formula typesets; a broken one shows its TeX, escaped', async () => {
    const katex = await loadKatex()
    for (const list of Object.values(FORMULAS)) for (const tex of list) expect(typesetOne(katex, tex)).toContain('katex-display')
    expect(typesetOne(katex, String.raw`\frac{a <b> & "c" 'd'`)).toBe(
      `<code class="katex-fallback">${String.raw`\frac{a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;`}</code>`)
    expect(escapeHtml(`<&>"'`)).toBe('&lt;&amp;&gt;&quot;&#39;')
  })
  it('keys formulas by section and position, and a broken one leaves the others typeset', async () => {
    const out = await typesetSections(['a', 'b'], (id) => (id === 'a' ? ['x^2'] : ['\\frac{', 'y']))
    expect(Object.keys(out)).toEqual(['0-0', '1-0', '1-1'])
    expect(out['1-0']).toContain('katex-fallback')
    expect(out['1-1']).toContain('katex')
    expect(out['1-1']).not.toContain('katex-fallback')
  })
  it('the calculations page typesets at mount and again in the new language', async () => {
    const w = mount(MathModelsView, { global: { plugins: [i18n] } })
    await vi.waitFor(() => expect(w.get('[data-testid="formula-1-0"]').html()).toContain('katex'))
    expect(w.findAll('figure')).toHaveLength(Object.values(FORMULAS).flat().length)
    expect(w.get('#pmc figcaption').text()).toBe('Chronic training load (fitness), 42-day constant · analytics/pmc')
    i18n.global.locale.value = 'it'
    await flushPromises()
    expect(w.get('h1').text()).toBe('Calcoli')
    expect(w.get('[data-testid="formula-1-0"]').html()).toContain('katex')
    i18n.global.locale.value = 'ja'
    await flushPromises()
    expect(w.findAll('section')).toHaveLength(10)
    expect(w.get('h1').text()).not.toBe('Calcoli')
    await vi.waitFor(() => expect(w.get('[data-testid="formula-1-0"]').html()).toContain('katex'))
  })
})

describe('manual content', () => {
  it.each(['it', 'en'])('%s: the chapters, slugs and section ids in order', (lang) => {
    const m = manualFor(lang).manual
    expect(m.chapters.map((c) => [c.id, c.slug, c.sections.map((s) => s.id)])).toEqual(
      CHAPTERS.map(([id, it, en, sections]) => [id, lang === 'it' ? it : en, sections]))
    expect(m.labels.quick.map((q) => [q.chapter, q.section ?? null])).toEqual([
      ['installazione', 'windows'], ['installazione', 'appimage'], ['iscritti', 'vendere'], ['ingressi', 'tablet'],
      ['backup', 'nuovo-computer'], ['problemi', null]])
    expect(m.labels.helpBody).toContain(`(mailto:${SUPPORT_EMAIL})`)
    const images = m.chapters.flatMap((c) => c.sections.flatMap((s) => s.blocks.flatMap((b) => ('img' in b ? [`${c.id}/${s.id}/${b.img.src}`] : []))))
    expect(images).toEqual([
      'primi-passi/finestra/studio-overview', 'iscritti/elenco/studio-members', 'iscritti/scheda/studio-member',
      'agenda/agenda-viste/studio-schedule', 'report/andamento/studio-trend', 'report/a-rischio/studio-risk',
      'atleti/elenco-atleti/studio-athlete'].map((x) => x.replace(/\/([^/]+)$/, '//screenshots/$1.png')))
  })
  it.each([
    ['it', 'it', '/manuale/ventora-studio-manuale.pdf', 'Stampa questo capitolo'],
    ['en', 'en', '/manuale/ventora-studio-manual.pdf', 'Print this chapter'],
    ['es', 'en', '/manuale/ventora-studio-manual.pdf', 'Print this chapter'],
    ['ja', 'en', '/manuale/ventora-studio-manual.pdf', 'Print this chapter'],
  ])('language %s reads the %s manual', (locale, lang, pdf, print) => {
    const e = manualFor(locale)
    expect([e.manual.lang, e.pdf, e.printLabel]).toEqual([lang, pdf, print])
  })
  it.each([
    ['a < b & "c"', 'a &lt; b &amp; &quot;c&quot;'],
    ['run `chmod +x` **now**', 'run <code>chmod +x</code> <strong>now</strong>'],
    ['see [the page](/studio/#download).', 'see <a href="#" class="man-link" data-href="/studio/#download">the page</a>.'],
    ['[a b](x y) stays', '[a b](x y) stays'],
    ['[x](https://a.test/?q=1&r=<2>)', '<a href="#" class="man-link" data-href="https://a.test/?q=1&amp;r=&lt;2&gt;">x</a>'],
    ['<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
  ])('markup of %j', (text, html) => {
    expect(manualMarkup(text)).toBe(html)
  })
  it.each([
    ['en', '#windows', { kind: 'section', section: 'windows' }],
    ['en', '/en/studio/manual/updates/', { kind: 'chapter', slug: 'updates', section: '' }],
    ['en', '/en/studio/manual/installation#deb', { kind: 'chapter', slug: 'installation', section: 'deb' }],
    ['it', '/studio/manuale/backup-e-cambio-computer/#fare', { kind: 'chapter', slug: 'backup-e-cambio-computer', section: 'fare' }],
    ['en', '/en/studio/manual/nowhere/', { kind: 'outside', url: `${SITE_URL}/en/studio/manual/nowhere/` }],
    ['en', '/studio/manuale/updates/', { kind: 'outside', url: `${SITE_URL}/studio/manuale/updates/` }],
    ['it', '/studio/#download', { kind: 'outside', url: `${SITE_URL}/studio/#download` }],
    ['en', 'https://ollama.com', { kind: 'outside', url: 'https://ollama.com' }],
    ['en', 'mailto:help@x.test', { kind: 'outside', url: 'mailto:help@x.test' }],
  ])('%s link %s', (locale, address, target) => {
    expect(resolveManualLink(address, manualFor(locale))).toEqual(target)
  })
  it('numbers, screenshots and the contents card', () => {
    expect([chapterNumber(0), chapterNumber(11)]).toEqual(['01', '12'])
    expect(screenshotUrl('/screenshots/studio-trend.png')).toBe('/manuale/img/studio-trend.webp')
    const c = chapterBySlug(manualFor('en').manual, 'overview-and-reports')!
    expect(showsContents(c)).toBe(true)
    expect(showsContents({ ...c, sections: c.sections.slice(0, 2) })).toBe(false)
    expect(chapterBySlug(manualFor('en').manual, 'installazione')).toBeNull()
  })
})

describe('the Community entry of the manual', () => {
  const mentions = (m: { chapters: { id: string; sections: { id: string; blocks: object[] }[] }[] }) =>
    m.chapters.find((c) => c.id === 'primi-passi')!.sections.find((x) => x.id === 'finestra')!.blocks.some((b) => JSON.stringify(b).includes('**Community**'))
  it('appears only in a build that sets the community address', async () => {
    expect([mentions(manualFor('it').manual), mentions(manualFor('en').manual)]).toEqual([false, false])
    vi.stubEnv('VITE_COMMUNITY_URL', 'https://forum.test')
    vi.resetModules()
    try {
      const [{ MANUAL_IT }, { MANUAL_EN }] = await Promise.all([import('../../src/views/pages/manual/it'), import('../../src/views/pages/manual/en')])
      expect([mentions(MANUAL_IT), mentions(MANUAL_EN)]).toEqual([true, true])
    } finally {
      vi.unstubAllEnvs()
      vi.resetModules()
    }
  })
})

describe('the manual view', () => {
  let router: Router
  async function open(path: string) {
    router = createRouter({ history: createMemoryHistory(), routes: [
      { name: 'manual', path: '/manuale/:capitolo?', component: ManualView },
      { path: '/:p(.*)*', component: { template: '<div />' } },
    ] })
    await router.push(path)
    await router.isReady()
    const w = mount({ template: '<RouterView />' }, { global: { plugins: [i18n, router] }, attachTo: document.body })
    await vi.waitFor(() => expect(scrolled.length).toBeGreaterThan(0))
    return w
  }

  it('/manuale/installation?s=windows opens the English chapter and scrolls to Windows', async () => {
    const w = await open('/manuale/installation?s=windows')
    expect(w.get('[data-testid="manual-chapter"]').attributes('data-chapter')).toBe('installazione')
    expect(scrolled).toEqual(['man-windows'])
    expect(w.get('.man-kicker').text()).toBe('Manual · 1/12')
    expect(w.findAll('.man-side-list a.current').map((a) => a.text())).toEqual(['1. Installation'])
    expect(w.find('[data-testid="manual-toc"]').exists()).toBe(true)
    expect(w.get('[data-testid="manual-previous"]').text()).toBe('← Index')
    expect(w.get('[data-testid="manual-next"]').text()).toContain('Getting started')
    expect(w.findAll('.man-step-n').map((s) => s.text())).toEqual(['1', '2', '3', '4'])
  })
  it('an unknown chapter or a section that does not exist', async () => {
    const w = await open('/manuale/installazione')
    expect(w.find('[data-testid="manual-index"]').exists()).toBe(true)
    expect(w.findAll('.man-chapter-card .man-number').map((n) => n.text())).toEqual(CHAPTERS.map((_, i) => chapterNumber(i)))
    scrolled = []
    await router.push('/manuale/updates?s=nowhere')
    await vi.waitFor(() => expect(scrolled).toEqual(['manual']))
    expect(w.find('[data-testid="manual-toc"]').exists()).toBe(false)
  })
  it('the last chapter has no next link; a text with < and & shows them as text', async () => {
    const w = await open('/manuale/troubleshooting?s=analisi')
    expect(w.find('[data-testid="manual-next"]').exists()).toBe(false)
    expect(w.get('[data-testid="manual-previous"]').text()).toContain('Backup and new computer')
    expect(w.get('#man-ingressi').text()).toContain('Security › Encryption & credentials › Install')
    expect(w.get('#man-ingressi').html()).not.toContain('&amp;amp;')
    expect(w.findAll('#man-analisi .man-table tr').length).toBeGreaterThan(1)
  })
  it('Italian to English shows the index; between two non-Italian languages the chapter stays', async () => {
    i18n.global.locale.value = 'it'
    const w = await open('/manuale/installazione')
    expect(w.get('[data-testid="manual-print"]').text()).toBe('Stampa questo capitolo')
    i18n.global.locale.value = 'en'
    await flushPromises()
    expect(w.find('[data-testid="manual-index"]').exists()).toBe(true)
    await router.push('/manuale/installation')
    await flushPromises()
    i18n.global.locale.value = 'es'
    await flushPromises()
    expect(w.get('[data-testid="manual-chapter"]').attributes('data-chapter')).toBe('installazione')
  })
  it('links: a section scrolls, a manual address navigates, others open outside without a referrer', async () => {
    const opened: unknown[][] = []
    vi.spyOn(window, 'open').mockImplementation((...a: unknown[]) => { opened.push(a); return null })
    const w = await open('/manuale/installation')
    scrolled = []
    await w.get('#man-dati a[data-href="#disinstallare"]').trigger('click')
    expect(scrolled).toEqual(['man-disinstallare'])
    expect(router.currentRoute.value.fullPath).toBe('/manuale/installation')
    await w.get('#man-scaricare a[data-href]').trigger('click')
    expect(opened).toEqual([[`${SITE_URL}/studio/#download`, '_blank', 'noopener,noreferrer']])
    await w.get('#man-dati a[data-href^="/en/studio/manual/"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/manuale/backup-and-new-computer?s=fare')
  })
  it('in the desktop program an outside link goes to the opener', async () => {
    const calls: unknown[][] = []
    ;(window as any).__VT_SHELL__ = { invoke: (...a: unknown[]) => { calls.push(a); return null } }
    const opened = vi.spyOn(window, 'open')
    const w = await open('/manuale/analytics-and-ai-reports')
    await w.get('#man-ollama a[data-href]').trigger('click')
    await flushPromises()
    expect(calls).toEqual([['plugin:opener|open_url', { url: 'https://ollama.com' }]])
    expect(opened).not.toHaveBeenCalled()
  })
  it('the PDF is downloaded under its own name; the print button prints', async () => {
    const saved: Array<[string, string]> = []
    vi.spyOn(download, 'downloadBlob').mockImplementation((b: Blob, n: string) => void saved.push([b.size > 0 ? 'pdf' : 'empty', n]))
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (url) => new Response(new Blob(['%PDF'], { type: 'application/pdf' }), { status: String(url).endsWith('manual.pdf') ? 200 : 404 }))
    const print = vi.spyOn(window, 'print').mockImplementation(() => {})
    const w = await open('/manuale')
    await w.get('[data-testid="manual-pdf"]').trigger('click')
    await vi.waitFor(() => expect(saved).toEqual([['pdf', 'ventora-studio-manual.pdf']]))
    await router.push('/manuale/updates')
    await flushPromises()
    await w.get('[data-testid="manual-print"]').trigger('click')
    expect(print).toHaveBeenCalledTimes(1)
  })
})
