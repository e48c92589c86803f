// Reading and writing the language-model settings (`meta` key "llm_config").
// The API key and every header that carries a credential are stored sealed
// (see secrets.ts); a value stored in clear by an older build is still used
// and is sealed at the next save. A sealed value that cannot be opened in
// this profile reads as empty and is reported, so the card asks for it again.
import { getMeta, setMeta, type StoreHandle } from '../db'
import { withLlmDefaults, type LlmConfig } from '../services/llm'
import { isSealed, seal, unseal } from './secrets'

export const LLM_CONFIG_KEY = 'llm_config'

/** Header names that carry a credential. */
export function isCredentialHeader(name: string): boolean {
  const n = name.toLowerCase()
  return n === 'authorization' || n === 'proxy-authorization' || n === 'x-api-key' || n.includes('token')
}

export interface LoadedLlmConfig {
  config: LlmConfig
  /** Credentials stored sealed that this profile cannot open: the key ("apiKey") and header names. */
  unreadable: string[]
}

/** The stored settings over the defaults, credentials in clear. */
export async function loadLlmConfig(db: StoreHandle): Promise<LoadedLlmConfig> {
  const config = withLlmDefaults(await getMeta(db, LLM_CONFIG_KEY))
  const unreadable: string[] = []
  if (config.apiKey) {
    const clear = await unseal(config.apiKey)
    if (clear == null) unreadable.push('apiKey')
    config.apiKey = clear ?? ''
  }
  for (const [name, value] of Object.entries(config.headers)) {
    if (!isSealed(value)) continue
    const clear = await unseal(value)
    if (clear == null) {
      unreadable.push(name)
      delete config.headers[name]
    } else config.headers[name] = clear
  }
  return { config, unreadable }
}

/** The record as it is stored: the credentials sealed. */
export async function protectedCopy(config: LlmConfig): Promise<LlmConfig> {
  const headers: Record<string, string> = {}
  for (const [name, value] of Object.entries(config.headers ?? {})) {
    headers[name] = isCredentialHeader(name) && value && !isSealed(value) ? await seal(value) : value
  }
  const apiKey = config.apiKey && !isSealed(config.apiKey) ? await seal(config.apiKey) : config.apiKey ?? ''
  return {
    enabled: !!config.enabled,
    provider: config.provider,
    baseUrl: config.baseUrl,
    apiKey,
    headers,
    model: config.model,
  }
}

export async function saveLlmConfig(db: StoreHandle, config: LlmConfig): Promise<void> {
  await setMeta(db, LLM_CONFIG_KEY, await protectedCopy(config))
}
