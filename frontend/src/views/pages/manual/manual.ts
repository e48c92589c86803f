// The manual's mechanics: which manual a language reads, the inline markup
// of its texts, where its links lead and where its screenshots are served.
import { SITE_URL } from '../../../platform/buildSettings'
import { MANUAL_EN } from './en'
import { MANUAL_IT } from './it'
import type { Manual, ManualBlock, ManualChapter } from './types'

export type { Manual, ManualBlock, ManualChapter, ManualSection } from './types'

export interface ManualEdition {
  manual: Manual
  /** The PDF of the whole manual, served with the program. */
  pdf: string
  printLabel: string
  /** The web path of the manual on the maker's site. */
  webPath: string
}

const EDITIONS: Record<'it' | 'en', ManualEdition> = {
  it: { manual: MANUAL_IT, pdf: '/manuale/ventora-studio-manuale.pdf', printLabel: 'Stampa questo capitolo', webPath: '/studio/manuale/' },
  en: { manual: MANUAL_EN, pdf: '/manuale/ventora-studio-manual.pdf', printLabel: 'Print this chapter', webPath: '/en/studio/manual/' },
}

/** Italian reads the Italian manual; every other language the English one. */
export function manualFor(locale: string): ManualEdition {
  return locale === 'it' ? EDITIONS.it : EDITIONS.en
}

/** The chapter whose slug is `slug`, or null (the index is shown). */
export function chapterBySlug(manual: Manual, slug: unknown): ManualChapter | null {
  if (typeof slug !== 'string' || slug === '') return null
  return manual.chapters.find((c) => c.slug === slug) ?? null
}

/** Whether a chapter shows the card of its sections (more than two). */
export const showsContents = (chapter: ManualChapter) => chapter.sections.length > 2

/** The chapter's number in two digits ("01" to "12"). */
export const chapterNumber = (index: number) => String(index + 1).padStart(2, '0')

/** Ampersand, less-than, greater-than and double quote, escaped. */
export function escapeManual(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

/**
 * A manual text as HTML: escaped first, then `code`, **bold** and
 * [label](address) links, whose own address is "#" and which carry the
 * written address (no blank, no closing parenthesis) as data.
 */
export function manualMarkup(text: string): string {
  return escapeManual(text)
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, '<a href="#" class="man-link" data-href="$2">$1</a>')
}

export type ManualTarget =
  | { kind: 'section'; section: string }
  | { kind: 'chapter'; slug: string; section: string }
  | { kind: 'outside'; url: string }

/** Where a manual link leads, by its written address. */
export function resolveManualLink(address: string, edition: ManualEdition, siteUrl: string = SITE_URL): ManualTarget {
  if (address.startsWith('#')) return { kind: 'section', section: address.slice(1) }
  if (address.startsWith(edition.webPath)) {
    const m = /^([^/#]+)\/?(?:#(.*))?$/.exec(address.slice(edition.webPath.length))
    if (m && chapterBySlug(edition.manual, m[1])) return { kind: 'chapter', slug: m[1], section: m[2] ?? '' }
  }
  if (address.startsWith('/')) return { kind: 'outside', url: siteUrl + address }
  return { kind: 'outside', url: address }
}

/** A screenshot's address: "/screenshots/<name>.png" is served as "/manuale/img/<name>.webp". */
export function screenshotUrl(src: string): string {
  const m = /^\/screenshots\/([^/]+)\.png$/.exec(src)
  return m ? `/manuale/img/${m[1]}.webp` : src
}

/** The kind of a block (its one key). */
export function blockKind(block: ManualBlock): 'p' | 'steps' | 'list' | 'tip' | 'warn' | 'table' | 'img' {
  return Object.keys(block)[0] as ReturnType<typeof blockKind>
}
