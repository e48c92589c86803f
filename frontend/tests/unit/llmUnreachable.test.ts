import 'fake-indexeddb/auto'
import { createServer } from 'node:net'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import LlmSettingsCard from '../../src/think/LlmSettingsCard.vue'
import { getDb } from '../../src/db'
import { saveLlmConfig } from '../../src/think/llmConfig'
import { withLlmDefaults } from '../../src/services/llm'
import { i18n } from '../../src/i18n'
import { useFreshStore } from './viewHarness'


/** A loopback address that nothing listens on: a port taken from the system, then given back. */
async function deadAddress(): Promise<string> {
  const server = createServer()
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r))
  const { port } = server.address() as { port: number }
  await new Promise<void>((r) => server.close(() => r()))
  return `http://127.0.0.1:${port}`
}

useFreshStore()

describe('a language-model server that cannot be reached', { timeout: 30_000 }, () => {
  it('Test connection names the address it could not reach', async () => {
    const address = await deadAddress()
    await saveLlmConfig(await getDb(), { ...withLlmDefaults({}), enabled: true, baseUrl: address })
    const w = mount(LlmSettingsCard, { global: { plugins: [i18n] } })
    await vi.waitFor(() => expect((w.get('[data-testid="llm-base-url"]').element as HTMLInputElement).value).toBe(address))
    await w.get('[data-testid="llm-test"]').trigger('click')
    await vi.waitFor(() => expect(w.find('[data-testid="llm-result"]').exists()).toBe(true), { timeout: 10_000 })
    expect(w.get('[data-testid="llm-result"]').text()).toBe(`Error: the server's address ${address} could not be reached`)
    i18n.global.locale.value = 'it'
    await w.get('[data-testid="llm-test"]').trigger('click')
    await vi.waitFor(() => expect(w.get('[data-testid="llm-result"]').text()).toBe(`Errore: l'indirizzo del server ${address} non è raggiungibile`), { timeout: 10_000 })
    w.unmount()
  })
})
