// The text of a language-model failure as the coach reads it: a server that
// could not be reached names the address that was tried; any other failure
// keeps its own text (an HTTP status, a code of the client).
import { LLM_UNREACHABLE, type LlmConfig } from '../services/llm'

type Translate = (key: string, values: Record<string, unknown>) => string

export function llmFailureText(message: string, config: Pick<LlmConfig, 'baseUrl'>, t: Translate): string {
  if (message === LLM_UNREACHABLE) return t('settings.llmUnreachable', { address: String(config.baseUrl ?? '').trim() })
  return message
}
