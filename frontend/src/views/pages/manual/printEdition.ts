// The printed edition of a manual: every chapter of the language named by the
// query `lang` ("it" or "en") on one page, a title page and the contents
// first. When every screenshot has loaded, `window.__manualReady` holds the
// count of images and of those that failed; the build prints it to PDF then.
import { blockKind, chapterNumber, escapeManual, manualFor, manualMarkup, screenshotUrl } from './manual'
import type { ManualBlock, ManualChapter } from './types'
import '../../../styles/fonts.css'
import './printEdition.css'

declare global {
  interface Window { __manualReady?: { images: number; failed: number } }
}

const html = manualMarkup
const plain = escapeManual

function block(b: ManualBlock): string {
  switch (blockKind(b)) {
    case 'p': return `<p>${html((b as { p: string }).p)}</p>`
    case 'steps': return `<ol class="steps">${(b as { steps: string[] }).steps.map((x, i) => `<li><span class="n">${i + 1}</span><span>${html(x)}</span></li>`).join('')}</ol>`
    case 'list': return `<ul>${(b as { list: string[] }).list.map((x) => `<li>${html(x)}</li>`).join('')}</ul>`
    case 'tip': return `<p class="note tip">${html((b as { tip: string }).tip)}</p>`
    case 'warn': return `<p class="note warn">${html((b as { warn: string }).warn)}</p>`
    case 'table': {
      const t = (b as { table: { head: string[]; rows: string[][] } }).table
      return `<table><thead><tr>${t.head.map((h) => `<th>${html(h)}</th>`).join('')}</tr></thead>`
        + `<tbody>${t.rows.map((r) => `<tr>${r.map((c) => `<td>${html(c)}</td>`).join('')}</tr>`).join('')}</tbody></table>`
    }
    case 'img': {
      const i = (b as { img: { src: string; alt: string; caption?: string } }).img
      return `<figure><img src="${plain(screenshotUrl(i.src))}" alt="${plain(i.alt)}">`
        + (i.caption ? `<figcaption>${html(i.caption)}</figcaption>` : '') + '</figure>'
    }
  }
}

function chapter(c: ManualChapter, index: number, word: string): string {
  return `<section class="chapter" id="ch-${plain(c.id)}">`
    + `<div class="kicker">${plain(word)} ${chapterNumber(index)}</div><h1>${plain(c.title)}</h1>`
    + `<p class="intro">${html(c.intro)}</p>`
    + c.sections.map((s) => `<section class="section"><h2>${plain(s.title)}</h2>${s.blocks.map(block).join('')}</section>`).join('')
    + '</section>'
}

function render(lang: string) {
  const { manual } = manualFor(lang)
  const l = manual.labels
  document.documentElement.lang = manual.lang
  document.title = l.documentTitle
  const contents = manual.chapters
    .map((c, i) => `<li><span class="n">${chapterNumber(i)}</span><span class="t">${plain(c.title)}</span><span class="d">${plain(c.description)}</span></li>`)
    .join('')
  document.getElementById('manual')!.innerHTML =
    `<section class="cover"><div class="brand">ventora Studio</div><h1>${plain(l.documentTitle)}</h1>`
    + `<p class="intro">${plain(l.description)}</p><p class="coverage">${plain(l.coverage)}</p></section>`
    + `<section class="contents"><h2>${plain(l.title)}</h2><ol>${contents}</ol></section>`
    + manual.chapters.map((c, i) => chapter(c, i, l.chapterWord)).join('')
    + `<section class="help"><h2>${plain(l.help)}</h2><p>${html(l.helpBody)}</p></section>`
  // Links print as their text; the written address is no use on paper.
  for (const a of document.querySelectorAll<HTMLAnchorElement>('a.man-link')) {
    const href = a.dataset.href ?? ''
    if (/^(https?:|mailto:)/.test(href)) a.href = href
    else a.removeAttribute('href')
  }
}

async function ready() {
  const images = [...document.images]
  const results = await Promise.all(images.map((img) => img.decode().then(() => true, () => false)))
  await document.fonts.ready
  window.__manualReady = { images: images.length, failed: results.filter((ok) => !ok).length }
}

render(new URLSearchParams(location.search).get('lang') === 'it' ? 'it' : 'en')
void ready()
