// The written reports: generation of one report through the language model,
// the full report that chains the five types, and the `analyses` records
// (current reports, archived copies, listing and deletion).
import { STORES, type StoreHandle } from '../db'
import { getProvider, type LlmConfig, type LlmProvider } from '../services/llm'
import { REPORT_TYPES, buildBrief, dataFingerprint, type BriefType, type ReportType } from './briefs'
import { SYSTEM_PROMPT, buildPrompt } from './prompts'
import type { AthleteReportData } from './reportData'
import type { TwinModel } from './twinModel'

export interface AnalysisRecord {
  key: string
  vaultId: string
  type: ReportType
  windowDays: number
  markdown: string
  briefText: string
  model: string | null
  generatedAt: string
  dataFingerprint: string
  archived?: boolean
}

export type GenerateResult =
  | { status: 'ok'; record: AnalysisRecord }
  | { status: 'insufficient'; dataPoints: number }
  | { status: 'error'; error: string }

export function reportKey(vaultId: string, type: string, windowDays: number): string {
  return `${vaultId}::think::${type}::${windowDays}`
}

export function archiveKey(vaultId: string, type: string, windowDays: number, stamp: string): string {
  return `${vaultId}::think::arch::${type}::${windowDays}::${stamp}`
}

export function getReport(db: StoreHandle, key: string): Promise<AnalysisRecord | undefined> {
  return db.get<AnalysisRecord>(STORES.analyses, key)
}

export function deleteReport(db: StoreHandle, key: string): Promise<unknown> {
  return db.delete(STORES.analyses, key)
}

/** Writes the record; a current record under the same key is first kept as an archived copy. */
export async function saveReport(db: StoreHandle, record: AnalysisRecord): Promise<void> {
  const old = await getReport(db, record.key)
  if (old && !old.archived) {
    const stamp = old.generatedAt || record.generatedAt || record.key
    await db.put(STORES.analyses, { ...old, key: archiveKey(old.vaultId ?? record.vaultId, old.type ?? record.type, old.windowDays ?? record.windowDays, stamp), archived: true })
  }
  await db.put(STORES.analyses, record)
}

/** The athlete's records, current and archived, newest first. */
export async function listReports(db: StoreHandle, vaultId: string): Promise<AnalysisRecord[]> {
  const prefix = `${vaultId}::think::`
  const all = await db.getAll<AnalysisRecord>(STORES.analyses)
  return all
    .filter((r) => r && typeof r.key === 'string' && r.key.startsWith(prefix))
    .sort((a, b) => {
      const x = String(a.generatedAt ?? '')
      const y = String(b.generatedAt ?? '')
      return x < y ? 1 : x > y ? -1 : 0
    })
}

export interface GenerateReportOptions {
  data: AthleteReportData
  type: BriefType
  windowDays?: number
  locale?: string
  onToken?: (piece: string) => void
  signal?: AbortSignal
  provider?: LlmProvider
  twin?: TwinModel | null
  now?: () => Date
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e))

export async function generateReport(db: StoreHandle, config: LlmConfig, options: GenerateReportOptions): Promise<GenerateResult> {
  const windowDays = options.windowDays ?? 28
  const { data, type } = options
  let provider: LlmProvider
  let prompt: string
  let briefText: string
  try {
    provider = options.provider ?? getProvider(config.provider)
    const brief = buildBrief(type, data, { windowDays, todayIso: data.todayIso, twin: options.twin })
    if (brief.dataPoints < 2) return { status: 'insufficient', dataPoints: brief.dataPoints }
    prompt = buildPrompt(type, brief, options.locale)
    briefText = brief.text
  } catch (e) {
    return { status: 'error', error: messageOf(e) }
  }
  let answer: string
  try {
    answer = await provider.generate(config, { system: SYSTEM_PROMPT, prompt, model: config.model, onToken: options.onToken, signal: options.signal })
  } catch (e) {
    return { status: 'error', error: messageOf(e) }
  }
  const record: AnalysisRecord = {
    key: reportKey(data.vaultId, type, windowDays),
    vaultId: data.vaultId,
    type,
    windowDays,
    markdown: answer ?? '',
    briefText,
    model: config.model ? config.model : null,
    generatedAt: (options.now?.() ?? new Date()).toISOString(),
    dataFingerprint: dataFingerprint(data, windowDays),
  }
  await saveReport(db, record)
  return { status: 'ok', record }
}

export interface FullReportOptions {
  data: AthleteReportData
  windowDays: number
  locale?: string
  /** The interface texts: type labels, the title and the insufficient-data text. */
  labels: { type: (t: ReportType) => string; title: string; insufficient: string }
  /** Called as each of the five parts starts, with its number 1..5. */
  onPart?: (n: number, type: BriefType) => void
  /** Called with the message of a part that failed; the assembly goes on. */
  onError?: (message: string) => void
  provider?: LlmProvider
  twin?: TwinModel | null
  now?: () => Date
}

/** The full report: the current part when it still fits the data, else a new one; null when no part exists. */
export async function fullReport(db: StoreHandle, config: LlmConfig, options: FullReportOptions): Promise<AnalysisRecord | null> {
  const { data, windowDays: n, labels } = options
  const f = dataFingerprint(data, n)
  const parts: string[] = []
  let i = 0
  for (const type of REPORT_TYPES) {
    options.onPart?.(++i, type)
    let text: string | null = null
    const current = await getReport(db, reportKey(data.vaultId, type, n))
    if (current && current.dataFingerprint === f) {
      text = current.markdown
    } else {
      const r = await generateReport(db, config, { data, type, windowDays: n, locale: options.locale, provider: options.provider, twin: options.twin, now: options.now })
      if (r.status === 'ok') text = r.record.markdown
      else if (r.status === 'insufficient') text = `_${labels.insufficient}_`
      else options.onError?.(r.error)
    }
    if (text != null) parts.push(`## ${labels.type(type)}\n\n${text}`)
  }
  if (parts.length === 0) return null
  const markdown = `# ${labels.title} · ${data.name}\n\n${parts.join('\n\n---\n\n')}`
  const record: AnalysisRecord = {
    key: reportKey(data.vaultId, 'complete', n),
    vaultId: data.vaultId,
    type: 'complete',
    windowDays: n,
    markdown,
    briefText: '',
    model: config.model ? config.model : null,
    generatedAt: (options.now?.() ?? new Date()).toISOString(),
    dataFingerprint: f,
  }
  await saveReport(db, record)
  return record
}
