// @vitest-environment node
// The language-model client against the fake Ollama server on loopback.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
// @ts-expect-error plain ES module of the browser tests
import { byteChunks, ndjson, startFakeModelServer } from '../../browser/fakeModelServer.mjs'
import { DEFAULT_LLM_CONFIG, getProvider, requestHeaders, withLlmDefaults, type LlmConfig } from '../../../src/services/llm'

let fake: any
const cfg = (patch: Partial<LlmConfig> = {}): LlmConfig => ({ ...withLlmDefaults({}), enabled: true, baseUrl: fake.url, model: 'm1', ...patch })
const llm = getProvider('ollama')

beforeAll(async () => { fake = await startFakeModelServer() })
afterAll(async () => { await fake.close() })
beforeEach(() => {
  fake.requests.length = 0
  fake.chatCount = 0
  fake.versionStatus = 200
  fake.tagsStatus = 200
})

describe('provider and configuration', () => {
  it('names one provider and fails on others', () => {
    expect(getProvider()).toBe(llm)
    expect(getProvider('ollama')).toBe(llm)
    expect(() => getProvider('openai')).toThrow('llm/unknown-provider')
  })

  it('lays the stored value over the defaults field by field', () => {
    expect(withLlmDefaults(null)).toEqual({ ...DEFAULT_LLM_CONFIG, headers: {} })
    expect(withLlmDefaults({ enabled: true, model: 'x', baseUrl: 7, headers: { A: 'b', N: 3 } })).toEqual({
      ...DEFAULT_LLM_CONFIG, enabled: true, model: 'x', headers: { A: 'b' },
    })
  })

  it.each([
    [{ apiKey: '' }, { 'Content-Type': 'application/json' }],
    [{ apiKey: 'k1' }, { 'Content-Type': 'application/json', Authorization: 'Bearer k1' }],
    [{ apiKey: 'k1', headers: { authorization: 'Basic zz', 'X-Extra': 'v' } }, { 'Content-Type': 'application/json', authorization: 'Basic zz', 'X-Extra': 'v' }],
  ])('headers %#', (patch, want) => {
    expect(requestHeaders({ ...withLlmDefaults({}), ...patch })).toEqual(want)
  })
})

describe('testConnection and listModels', () => {
  it('reports the version, sends the key and strips trailing slashes', async () => {
    expect(await llm.testConnection(cfg({ baseUrl: fake.url + '//', apiKey: 'sekret' }))).toEqual({ ok: true, version: '0.5.7' })
    expect(fake.requests[0].path).toBe('/api/version')
    expect(fake.requests[0].headers.authorization).toBe('Bearer sekret')
  })

  it.each([
    [{ baseUrl: '   ' }, { ok: false, error: 'llm/no-base-url' }],
  ])('never fails: %#', async (patch, want) => {
    expect(await llm.testConnection(cfg(patch))).toEqual(want)
  })

  it('turns a refusal into HTTP <status> and an address nobody answers at into llm/unreachable', async () => {
    fake.versionStatus = 401
    expect(await llm.testConnection(cfg())).toEqual({ ok: false, error: 'HTTP 401' })
    const dead = cfg({ baseUrl: 'http://127.0.0.1:9' })
    expect(await llm.testConnection(dead)).toEqual({ ok: false, error: 'llm/unreachable' })
    await expect(llm.listModels(dead)).rejects.toThrow('llm/unreachable')
    await expect(llm.generate(dead, { prompt: 'P' })).rejects.toThrow('llm/unreachable')
  })

  it('lists the model names, failing with llm/http-<status>', async () => {
    expect(await llm.listModels(cfg())).toEqual(['llama3.1:8b', 'qwen2.5:7b'])
    fake.tagsStatus = 500
    await expect(llm.listModels(cfg())).rejects.toThrow('llm/http-500')
    await expect(llm.listModels(cfg({ baseUrl: '' }))).rejects.toThrow('llm/no-base-url')
  })
})

describe('generate', () => {
  const run = async (answer: any, patch: Partial<LlmConfig> = {}, extra: object = {}) => {
    fake.chat = () => answer
    const pieces: string[] = []
    const text = await llm.generate(cfg(patch), { system: 'SYS', prompt: 'PROMPT', onToken: (p) => pieces.push(p), ...extra })
    return { text, pieces }
  }

  it('sends the chat body and streams the pieces in order', async () => {
    const { text, pieces } = await run({ reply: 'Ciao atleta, bene così.', pieces: 3 })
    expect(text).toBe('Ciao atleta, bene così.')
    expect(pieces.length).toBe(3)
    expect(fake.requests[0].body).toEqual({
      model: 'm1', messages: [{ role: 'system', content: 'SYS' }, { role: 'user', content: 'PROMPT' }], stream: true,
    })
    expect(fake.requests[0].headers['content-type']).toBe('application/json')
  })

  it('completes a character split across chunks and skips blank and non-JSON lines', async () => {
    const body = '\n' + 'not json\n' + ndjson('Già più forte — Δ +2 kg 💪', { pieces: 4 }) + '   \n'
    const { text } = await run({ chunks: byteChunks(body, 5) })
    expect(text).toBe('Già più forte — Δ +2 kg 💪')
  })

  it.each([
    ['with a final line feed', true],
    ['without a final line feed', false],
  ])('keeps the last line %s and the content of the done line', async (_n, finalNewline) => {
    const lines = [
      JSON.stringify({ message: { content: 'Parte uno, ' }, done: false }),
      JSON.stringify({ message: { content: 'fine.' }, done: true }),
    ].join('\n') + (finalNewline ? '\n' : '')
    const { text } = await run({ chunks: [lines] })
    expect(text).toBe('Parte uno, fine.')
  })

  it('sends an empty model name as it is and fails on a refusal', async () => {
    await expect(run({ status: 401 }, { model: '' })).rejects.toThrow('llm/http-401')
    expect(fake.requests[0].body.model).toBe('')
    await expect(run({ status: 500 })).rejects.toThrow('llm/http-500')
    await expect(run({ reply: 'x' }, { baseUrl: ' ' })).rejects.toThrow('llm/no-base-url')
  })

  it('aborts a stream that stalls between answers, and one that never answers', async () => {
    const stalled = run({ reply: 'abc def', pieces: 2, stallAfter: 1, stallMs: 1500 }, {}, { timeouts: { idleMs: 200 } })
    await expect(stalled).rejects.toThrow('llm/timeout')
    fake.chat = () => new Promise((r) => setTimeout(() => r({ reply: 'late' }), 1500))
    await expect(llm.generate(cfg(), { prompt: 'p', timeouts: { firstByteMs: 200 } })).rejects.toThrow('llm/timeout')
  })

  it('stops when the caller aborts', async () => {
    const ctl = new AbortController()
    const p = run({ reply: 'abc def', pieces: 2, stallAfter: 1, stallMs: 1500 }, {}, { signal: ctl.signal })
    setTimeout(() => ctl.abort(), 100)
    await expect(p).rejects.toThrow()
  })
})
