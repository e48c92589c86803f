// Report generation against the fake model server, the full report, the
// analyses records (archive naming, listing, deletion), staleness, and the
// sealed credentials of the settings, over the page's IndexedDB store.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
// @ts-expect-error plain ES module of the browser tests
import { startFakeModelServer } from '../../browser/fakeModelServer.mjs'
import { STORES, getDb, getMeta, putEntries, resetDbHandle, setMeta, type StoreHandle } from '../../../src/db'
import { withLlmDefaults, type LlmConfig } from '../../../src/services/llm'
import { dataFingerprint } from '../../../src/think/briefs'
import { loadLlmConfig, saveLlmConfig } from '../../../src/think/llmConfig'
import { loadAthleteReportData } from '../../../src/think/reportData'
import { deleteReport, fullReport, generateReport, getReport, listReports, reportKey, saveReport, type AnalysisRecord } from '../../../src/think/reports'
import { forgetSealingKey } from '../../../src/think/secrets'
import { bareBundle, fixtureBundle } from './fixtureBundle'

let fake: any
let db: StoreHandle
let clock = 0
const now = () => new Date(Date.UTC(2025, 2, 31, 10, 0, clock++))
const cfg = (patch: Partial<LlmConfig> = {}): LlmConfig => ({ ...withLlmDefaults({}), enabled: true, baseUrl: fake.url, model: 'llama3.1:8b', ...patch })

beforeAll(async () => { fake = await startFakeModelServer() })
afterAll(async () => { await fake.close() })
beforeEach(async () => {
  ;(globalThis as any).indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  resetDbHandle()
  forgetSealingKey()
  db = await getDb()
  fake.requests.length = 0
  fake.chatCount = 0
  fake.chat = (_b: unknown, n: number) => ({ reply: `Risposta ${n + 1}.` })
})

describe('generateReport', () => {
  it('sends the exact prompt, streams, stores the record and archives the one it replaces', async () => {
    const data = await fixtureBundle()
    const pieces: string[] = []
    const r = await generateReport(db, cfg(), { data, type: 'summary', locale: 'it', onToken: (p) => pieces.push(p), now })
    expect(r.status).toBe('ok')
    const body = fake.chats()[0]
    expect(body.model).toBe('llama3.1:8b')
    expect(body.messages[0].content).toMatch(/^You are an experienced strength & conditioning coach\./)
    expect(body.messages[1].content.split('\n').slice(0, 6)).toEqual([
      'ATHLETE: Ada Rossi', 'PERIOD: last 28 days (2025-03-04 → 2025-03-31)', '', 'DATA:',
      'Sessioni nel periodo: 10 (cardio 6, forza 4).', 'Distanza cardio totale: 6.4 km.',
    ])
    expect(pieces.join('')).toBe('Risposta 1.')
    const first = (r as { record: AnalysisRecord }).record
    expect(first).toMatchObject({ key: 'vault-ada-0001::think::summary::28', markdown: 'Risposta 1.', model: 'llama3.1:8b', dataFingerprint: dataFingerprint(data, 28) })

    await generateReport(db, cfg(), { data, type: 'summary', locale: 'it', now })
    const list = await listReports(db, 'vault-ada-0001')
    expect(list.map((x) => [x.key, x.archived ?? false, x.markdown])).toEqual([
      ['vault-ada-0001::think::summary::28', false, 'Risposta 2.'],
      [`vault-ada-0001::think::arch::summary::28::${first.generatedAt}`, true, 'Risposta 1.'],
    ])
  })

  it.each([
    ['one session', ['2025-03-30'], 'insufficient', 0],
    ['two sessions', ['2025-03-30', '2025-03-29'], 'ok', 1],
  ])('%s: %s with %i requests', async (_n, days, status, requests) => {
    const r = await generateReport(db, cfg(), { data: bareBundle(days), type: 'session', now })
    expect(r.status).toBe(status)
    expect(fake.chats().length).toBe(requests)
  })

  it('a refusal or a stall stores nothing and keeps the previous report', async () => {
    const data = bareBundle(['2025-03-30', '2025-03-29'])
    await generateReport(db, cfg(), { data, type: 'summary', now })
    fake.chat = () => ({ status: 401 })
    expect(await generateReport(db, cfg({ model: '' }), { data, type: 'summary', now })).toEqual({ status: 'error', error: 'llm/http-401' })
    expect(fake.chats()[1].model).toBe('')
    expect((await listReports(db, 'v1')).map((x) => x.markdown)).toEqual(['Risposta 1.'])
  })

  it('a report goes stale after an import changes the data', async () => {
    await putEntries(db, 'v1', bareBundle(['2025-03-30', '2025-03-29']).entries)
    const before = await loadAthleteReportData(db, 'v1', '2025-03-31')
    const r = await generateReport(db, cfg(), { data: before, type: 'summary', now })
    const rec = (r as { record: AnalysisRecord }).record
    expect(rec.dataFingerprint).toBe(dataFingerprint(await loadAthleteReportData(db, 'v1', '2025-03-31'), 28))
    await putEntries(db, 'v1', bareBundle(['2025-03-31']).entries.map((e) => ({ ...e, id: 'new' })))
    const after = await loadAthleteReportData(db, 'v1', '2025-03-31')
    expect(rec.dataFingerprint).not.toBe(dataFingerprint(after, 28))
  })
})

describe('fullReport', () => {
  const labels = { type: (t: string) => `T:${t}`, title: 'Full report', insufficient: 'Insufficient data for a report.' }

  it('reuses the current parts and asks for the three others, counting 1 to 5', async () => {
    const data = await fixtureBundle()
    for (const type of ['summary', 'readiness'] as const) await generateReport(db, cfg(), { data, type, now })
    fake.requests.length = 0
    const parts: number[] = []
    const rec = await fullReport(db, cfg(), { data, windowDays: 28, labels, onPart: (n) => parts.push(n), now })
    expect(parts).toEqual([1, 2, 3, 4, 5])
    expect(fake.chats().length).toBe(3)
    expect(rec!.key).toBe('vault-ada-0001::think::complete::28')
    expect(rec!.markdown).toBe([
      '# Full report · Ada Rossi', '', '## T:summary', '', 'Risposta 1.', '', '---', '', '## T:readiness', '', 'Risposta 2.', '', '---', '',
      '## T:performance', '', 'Risposta 3.', '', '---', '', '## T:session', '', 'Risposta 4.', '', '---', '', '## T:progression', '', 'Risposta 5.',
    ].join('\n'))
  })

  it('a failed part leaves the others and reports its message; an insufficient one says so', async () => {
    const data = await fixtureBundle()
    fake.chat = (_b: unknown, n: number) => (n === 1 ? { status: 500 } : { reply: `R${n}` })
    const errors: string[] = []
    const rec = await fullReport(db, cfg(), { data, windowDays: 28, labels, onError: (m) => errors.push(m), now })
    expect(errors).toEqual(['llm/http-500'])
    expect(rec!.markdown).not.toContain('T:readiness')
    const thin = await fullReport(db, cfg(), { data: bareBundle(['2025-03-30']), windowDays: 28, labels, now })
    expect(thin!.markdown).toContain('## T:summary\n\n_Insufficient data for a report._')
  })
})

describe('records', () => {
  it('reads, lists by athlete newest first and deletes by key', async () => {
    const rec = (vaultId: string, type: string, at: string): AnalysisRecord => ({
      key: reportKey(vaultId, type, 28), vaultId, type: type as never, windowDays: 28, markdown: type, briefText: '', model: null, generatedAt: at, dataFingerprint: '',
    })
    await saveReport(db, rec('v1', 'summary', '2025-03-01T00:00:00.000Z'))
    await saveReport(db, rec('v1', 'session', '2025-03-02T00:00:00.000Z'))
    await saveReport(db, rec('v10', 'session', '2025-03-03T00:00:00.000Z'))
    expect((await listReports(db, 'v1')).map((r) => r.type)).toEqual(['session', 'summary'])
    await deleteReport(db, reportKey('v1', 'session', 28))
    expect(await getReport(db, reportKey('v1', 'session', 28))).toBeUndefined()
    expect((await listReports(db, 'v1')).length).toBe(1)
  })
})

describe('sealed credentials', () => {
  it('stores the key and credential headers sealed and reads them back in clear', async () => {
    // Secrets long enough that the sealed texts cannot hold them by chance.
    const config = cfg({ apiKey: 'sk-secret', headers: { 'X-Api-Key': 'key-of-the-header', 'X-Auth-Token': 'token-of-the-header', 'X-Trace': 'plain' } })
    await saveLlmConfig(db, config)
    const stored = await getMeta<LlmConfig>(db, 'llm_config')
    const text = JSON.stringify(stored)
    for (const secret of ['sk-secret', 'key-of-the-header', 'token-of-the-header']) expect(text).not.toContain(secret)
    expect(stored!.headers['X-Trace']).toBe('plain')
    forgetSealingKey()
    expect(await loadLlmConfig(db)).toEqual({ config, unreadable: [] })
  })

  it('reads a clear key of an older build and seals it at the next save', async () => {
    await setMeta(db, 'llm_config', { enabled: true, baseUrl: 'http://x', apiKey: 'old-clear' })
    const { config } = await loadLlmConfig(db)
    expect(config.apiKey).toBe('old-clear')
    await saveLlmConfig(db, config)
    expect(JSON.stringify(await getMeta(db, 'llm_config'))).not.toContain('old-clear')
  })

  it('a key sealed in another profile reads as empty and is reported', async () => {
    await saveLlmConfig(db, cfg({ apiKey: 'sk-secret', headers: { Authorization: 'Basic abc' } }))
    const stored = await getMeta(db, 'llm_config')
    ;(globalThis as any).indexedDB = new IDBFactory()
    forgetSealingKey()
    resetDbHandle()
    const other = await getDb()
    await setMeta(other, 'llm_config', stored)
    const { config, unreadable } = await loadLlmConfig(other)
    expect(config.apiKey).toBe('')
    expect(config.headers).toEqual({})
    expect(unreadable).toEqual(['apiKey', 'Authorization'])
  })
})
