// The shape of a manual: labels, then chapters of sections of blocks.

export type ManualBlock =
  | { p: string }
  | { steps: string[] }
  | { list: string[] }
  | { tip: string }
  | { warn: string }
  | { table: { head: string[]; rows: string[][] } }
  | { img: { src: string; alt: string; caption?: string } }

export interface ManualSection {
  id: string
  title: string
  blocks: ManualBlock[]
}

export interface ManualChapter {
  /** The same in every language. */
  id: string
  /** The language's own, used in the route. */
  slug: string
  title: string
  description: string
  intro: string
  sections: ManualSection[]
}

export interface ManualQuestion {
  chapter: string
  section?: string
  label: string
}

export interface ManualLabels {
  title: string
  intro: string
  pdf: string
  quickTitle: string
  quick: ManualQuestion[]
  onThisPage: string
  previous: string
  next: string
  backToIndex: string
  help: string
  helpBody: string
  /** Not shown by the view: the printed edition's title, description, chapter word and coverage note. */
  documentTitle: string
  description: string
  chapterWord: string
  coverage: string
}

export interface Manual {
  lang: 'it' | 'en'
  labels: ManualLabels
  chapters: ManualChapter[]
}
