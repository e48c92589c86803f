// The language-model client: one provider, "ollama", speaking the Ollama
// HTTP interface (version, model tags and streamed chat). Used by the
// written reports and by the settings card that tests the connection.

export interface LlmConfig {
  enabled: boolean
  provider: string
  baseUrl: string
  apiKey: string
  headers: Record<string, string>
  model: string
}

export const DEFAULT_LLM_CONFIG: Readonly<LlmConfig> = Object.freeze({
  enabled: false,
  provider: 'ollama',
  baseUrl: 'http://localhost:11434',
  apiKey: '',
  headers: Object.freeze({}) as Record<string, string>,
  model: '',
})

/** The stored value laid over the defaults, field by field (a field of the wrong type keeps its default). */
export function withLlmDefaults(stored: unknown): LlmConfig {
  const out: LlmConfig = { ...DEFAULT_LLM_CONFIG, headers: {} }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return out
  const s = stored as Record<string, unknown>
  if (typeof s.enabled === 'boolean') out.enabled = s.enabled
  if (typeof s.provider === 'string') out.provider = s.provider
  if (typeof s.baseUrl === 'string') out.baseUrl = s.baseUrl
  if (typeof s.apiKey === 'string') out.apiKey = s.apiKey
  if (typeof s.model === 'string') out.model = s.model
  if (s.headers && typeof s.headers === 'object' && !Array.isArray(s.headers)) {
    for (const [k, v] of Object.entries(s.headers as Record<string, unknown>)) if (typeof v === 'string') out.headers[k] = v
  }
  return out
}

/** Reports can be asked for when the model is enabled and has an address. */
export function isLlmConfigured(config: Pick<LlmConfig, 'enabled' | 'baseUrl'> | null | undefined): boolean {
  return !!config && config.enabled === true && typeof config.baseUrl === 'string' && config.baseUrl.trim() !== ''
}

/** Silence limits of a request: before the answer's first byte, and between two pieces of it. */
export interface LlmTimeouts {
  firstByteMs: number
  idleMs: number
}

export const DEFAULT_TIMEOUTS: Readonly<LlmTimeouts> = Object.freeze({ firstByteMs: 10 * 60_000, idleMs: 120_000 })

export interface RequestOptions {
  signal?: AbortSignal
  timeouts?: Partial<LlmTimeouts>
}

export interface GenerateOptions extends RequestOptions {
  system?: string
  prompt: string
  model?: string
  onToken?: (piece: string) => void
}

export type TestResult = { ok: true; version: string | null } | { ok: false; error: string }

export interface LlmProvider {
  testConnection(config: LlmConfig, options?: RequestOptions): Promise<TestResult>
  listModels(config: LlmConfig, options?: RequestOptions): Promise<string[]>
  generate(config: LlmConfig, options: GenerateOptions): Promise<string>
}

export const LLM_TIMEOUT = 'llm/timeout'
/** No answer at all from the server's address: refused, unknown host, no network. */
export const LLM_UNREACHABLE = 'llm/unreachable'

function baseOf(config: LlmConfig): string {
  const base = String(config.baseUrl ?? '').trim().replace(/\/+$/, '')
  if (!base) throw new Error('llm/no-base-url')
  return base
}

/** The headers of every request; an entry of `headers` replaces a header of the same name. */
export function requestHeaders(config: LlmConfig): Record<string, string> {
  const out: Record<string, string> = { 'Content-Type': 'application/json' }
  if (config.apiKey) out.Authorization = `Bearer ${config.apiKey}`
  for (const [name, value] of Object.entries(config.headers ?? {})) {
    for (const k of Object.keys(out)) if (k.toLowerCase() === name.toLowerCase()) delete out[k]
    out[name] = value
  }
  return out
}

/**
 * A watchdog over one request: it aborts the request with `llm/timeout` when
 * nothing arrives in time, and forwards the caller's own abort.
 */
class Watchdog {
  readonly controller = new AbortController()
  private timer: ReturnType<typeof setTimeout> | null = null
  timedOut = false
  private readonly onOuterAbort = () => this.controller.abort(this.outer?.reason)

  constructor(private readonly outer: AbortSignal | undefined, private readonly limits: LlmTimeouts) {
    if (outer) {
      if (outer.aborted) this.controller.abort(outer.reason)
      else outer.addEventListener('abort', this.onOuterAbort, { once: true })
    }
    this.arm(limits.firstByteMs)
  }

  arm(ms: number) {
    if (this.timer) clearTimeout(this.timer)
    this.timer = setTimeout(() => {
      this.timedOut = true
      this.controller.abort(new Error(LLM_TIMEOUT))
    }, ms)
  }

  /** Something arrived: the next piece has the idle limit. */
  tick() {
    this.arm(this.limits.idleMs)
  }

  stop() {
    if (this.timer) clearTimeout(this.timer)
    this.timer = null
    this.outer?.removeEventListener('abort', this.onOuterAbort)
  }

  /** The error to report for a failure during the request. */
  failure(e: unknown): Error {
    if (this.timedOut) return new Error(LLM_TIMEOUT)
    return e instanceof Error ? e : new Error(String(e))
  }

  /**
   * The error to report when the request could not be sent: the web view's
   * transport failure (a TypeError whose text differs between engines, such as
   * "Load failed" or "Failed to fetch") becomes `llm/unreachable`.
   */
  sendFailure(e: unknown): Error {
    if (this.timedOut || this.controller.signal.aborted) return this.failure(e)
    return e instanceof TypeError ? new Error(LLM_UNREACHABLE) : this.failure(e)
  }
}

function limitsOf(options: RequestOptions | undefined): LlmTimeouts {
  return { ...DEFAULT_TIMEOUTS, ...(options?.timeouts ?? {}) }
}

async function request(url: string, init: RequestInit, options: RequestOptions | undefined): Promise<{ res: Response; dog: Watchdog }> {
  const dog = new Watchdog(options?.signal, limitsOf(options))
  try {
    const res = await fetch(url, { ...init, signal: dog.controller.signal })
    dog.tick()
    return { res, dog }
  } catch (e) {
    dog.stop()
    throw dog.sendFailure(e)
  }
}

async function readJson(res: Response, dog: Watchdog): Promise<unknown> {
  try {
    const text = await res.text()
    return JSON.parse(text)
  } catch (e) {
    throw dog.failure(e)
  } finally {
    dog.stop()
  }
}

const ok = (status: number) => status >= 200 && status < 300

async function testConnection(config: LlmConfig, options?: RequestOptions): Promise<TestResult> {
  try {
    const { res, dog } = await request(`${baseOf(config)}/api/version`, { method: 'GET', headers: requestHeaders(config) }, options)
    if (!ok(res.status)) {
      dog.stop()
      return { ok: false, error: `HTTP ${res.status}` }
    }
    let body: unknown = null
    try {
      body = await readJson(res, dog)
    } catch {
      body = null
    }
    const version = body && typeof body === 'object' && !Array.isArray(body) ? (body as { version?: unknown }).version : undefined
    return { ok: true, version: version == null ? null : String(version) }
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) }
  }
}

async function listModels(config: LlmConfig, options?: RequestOptions): Promise<string[]> {
  const { res, dog } = await request(`${baseOf(config)}/api/tags`, { method: 'GET', headers: requestHeaders(config) }, options)
  if (!ok(res.status)) {
    dog.stop()
    throw new Error(`llm/http-${res.status}`)
  }
  const body = await readJson(res, dog)
  const models = body && typeof body === 'object' ? (body as { models?: unknown }).models : null
  if (!Array.isArray(models)) return []
  const out: string[] = []
  for (const m of models) {
    const name = m && typeof m === 'object' ? (m as { name?: unknown }).name : null
    if (typeof name === 'string' && name !== '') out.push(name)
  }
  return out
}

/** The content piece of one streamed line, or '' for a blank, non-JSON or empty line. */
export function streamedPiece(line: string): string {
  const trimmed = line.trim()
  if (!trimmed) return ''
  let msg: unknown
  try {
    msg = JSON.parse(trimmed)
  } catch {
    return ''
  }
  const content = msg && typeof msg === 'object' ? (msg as { message?: { content?: unknown } }).message?.content : undefined
  return typeof content === 'string' ? content : ''
}

async function generate(config: LlmConfig, options: GenerateOptions): Promise<string> {
  const base = baseOf(config)
  const messages: Array<{ role: string; content: string }> = []
  if (options.system) messages.push({ role: 'system', content: options.system })
  messages.push({ role: 'user', content: options.prompt })
  const body = JSON.stringify({ model: options.model || config.model, messages, stream: true })
  const { res, dog } = await request(`${base}/api/chat`, { method: 'POST', headers: requestHeaders(config), body }, options)
  if (!ok(res.status) || !res.body) {
    dog.stop()
    throw new Error(`llm/http-${res.status}`)
  }
  const reader = res.body.getReader()
  const decoder = new TextDecoder('utf-8')
  let buffer = ''
  let answer = ''
  const take = (line: string) => {
    const piece = streamedPiece(line)
    if (!piece) return
    answer += piece
    options.onToken?.(piece)
  }
  try {
    for (;;) {
      const { value, done } = await reader.read()
      if (done) break
      dog.tick()
      buffer += decoder.decode(value, { stream: true })
      let nl = buffer.indexOf('\n')
      while (nl >= 0) {
        take(buffer.slice(0, nl))
        buffer = buffer.slice(nl + 1)
        nl = buffer.indexOf('\n')
      }
    }
    // The stream closed: what the decoder still holds and a last line without
    // its line feed belong to the answer too.
    buffer += decoder.decode()
    for (const line of buffer.split('\n')) take(line)
  } catch (e) {
    try { reader.cancel().catch(() => {}) } catch { /* already closed */ }
    throw dog.failure(e)
  } finally {
    dog.stop()
  }
  return answer
}

const OLLAMA: LlmProvider = Object.freeze({ testConnection, listModels, generate })

export function getProvider(name?: string | null): LlmProvider {
  if (name == null || name === '' || name === 'ollama') return OLLAMA
  throw new Error('llm/unknown-provider')
}

export { testConnection, listModels, generate }
