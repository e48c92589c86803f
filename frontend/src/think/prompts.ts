// The messages sent to the language model: the fixed system message, the
// task of each report type and the user message that wraps a brief.
import type { ReportBrief } from './briefs'
import { languages } from '../i18n/languages'

export const SYSTEM_PROMPT =
  'You are an experienced strength & conditioning coach. You analyze already-computed training data and give practical guidance. Use only the numbers provided: do not calculate, estimate, or invent values that are not present.'

export const TASKS: Readonly<Record<string, string>> = Object.freeze({
  summary:
    "Based on the data above, write a summary of the athlete's state over the period, covering: 1) what was done (volume, frequency, consistency); 2) cardio/strength balance; 3) body-weight trend over the period if available; 4) overall trend.",
  readiness:
    'Based on the data above, assess whether the athlete should push or recover, covering: 1) HRV readiness; 2) load (CTL/ATL/TSB) and freshness; 3) ACWR risk; 4) an actionable recommendation.',
  performance:
    'Based on the data above, analyze the progression of performance, covering: 1) cardio (VO2max/records); 2) strength (tracked exercises); 3) VBT if available; 4) body-weight/body-composition trend if available; 5) what improves and what stalls.',
  session:
    'Based on the data above, prepare operational notes for the next session, covering: 1) what to propose given the current conditions; 2) what to be cautious about; 3) what to emphasize.',
  progression:
    "Based on the data above, explain how to vary this athlete's training load over the coming weeks, covering: 1) which load phase the twin proposes and why; 2) how the weekly load should move, week by week, and which weeks ask for load the athlete has not carried recently; 3) which limits shaped the proposal and where they come from; 4) what the coach should watch while applying it. If the data says the twin has no proposal, state that plainly and do not construct one.",
})

export const OUTPUT_LANGUAGES: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(languages.map((l) => [l.code, l.english])),
)

export function outputLanguage(locale: string | null | undefined): string {
  return (locale && OUTPUT_LANGUAGES[locale]) || 'English'
}

export function buildPrompt(type: string, brief: ReportBrief, locale: string | null | undefined): string {
  const task = TASKS[type]
  if (!task) throw new Error(`unknown prompt type: ${type}`)
  const v = (x: unknown) => (x == null ? '' : String(x))
  return [
    `ATHLETE: ${v(brief.athleteName)}`,
    `PERIOD: last ${v(brief.windowDays)} days (${v(brief.dateRange)})`,
    '',
    'DATA:',
    v(brief.text),
    '',
    task,
    `Write your answer in ${outputLanguage(locale)}, in technical but accessible language. Use markdown. Max ~300 words.`,
    'Base your answer EXCLUSIVELY on the data provided above. Do not invent or assume information that is not present.',
  ].join('\n')
}
