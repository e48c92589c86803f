import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { createI18n } from 'vue-i18n'
import { locales } from '../i18n/catalogue'

type Mod = typeof import('./updateState')

const INFO = { versione: '1.2.0', attuale: '1.0.1', note: 'Correzioni', data: '2026-04-02' }

interface Fake {
  calls: Array<[string, unknown]>
  listeners: Array<[string, (e: { payload: unknown }) => void]>
}

// A desktop page whose commands and event subscriptions go to the test.
function desktop(answer: (cmd: string) => unknown, listenFails = false): Fake {
  const fake: Fake = { calls: [], listeners: [] }
  ;(globalThis as any).__VT_FORCE_SQLITE__ = true
  ;(globalThis as any).__VT_INVOKE__ = (cmd: string, args: unknown) => {
    fake.calls.push([cmd, args])
    try {
      return Promise.resolve(answer(cmd))
    } catch (e) {
      return Promise.reject(e)
    }
  }
  ;(globalThis as any).__VT_LISTEN__ = (event: string, handler: (e: { payload: unknown }) => void) => {
    if (listenFails) return Promise.reject(new Error('no events'))
    fake.listeners.push([event, handler])
    return Promise.resolve(() => {})
  }
  return fake
}

function i18n(locale = 'en') {
  return createI18n({
    legacy: false,
    locale,
    fallbackLocale: 'en',
    messages: { en: locales.en, it: locales.it } as any,
  })
}

async function fresh(): Promise<Mod> {
  vi.resetModules()
  return import('./updateState')
}

const never = () => new Promise(() => {})
const flush = () => new Promise((r) => setTimeout(r, 0))

beforeEach(() => vi.resetModules())
afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  delete (globalThis as any).__VT_LISTEN__
  vi.useRealTimers()
})

describe('checkForUpdate', () => {
  it('does nothing outside the desktop program', async () => {
    const m = await fresh()
    const sent: string[] = []
    ;(globalThis as any).__VT_FORCE_SQLITE__ = false
    ;(globalThis as any).__VT_INVOKE__ = (cmd: string) => (sent.push(cmd), Promise.resolve(INFO))
    await expect(m.checkForUpdate()).resolves.toBeNull()
    expect(sent).toEqual([])
    expect(m.updateState).toEqual({ fase: 'riposo', disponibile: null, progresso: null, errore: null })
  })

  it('moves through "controllo" to the answer', async () => {
    const m = await fresh()
    let resolve!: (v: unknown) => void
    const fake = desktop(() => new Promise((r) => (resolve = r)))
    const pending = m.checkForUpdate()
    expect(m.updateState.fase).toBe('controllo')
    expect(fake.calls).toEqual([['aggiornamento_controlla', {}]])
    resolve(INFO)
    await expect(pending).resolves.toEqual(INFO)
    expect(m.updateState).toEqual({ fase: 'disponibile', disponibile: INFO, progresso: null, errore: null })

    desktop(() => null)
    await expect(m.checkForUpdate()).resolves.toBeNull()
    expect(m.updateState).toEqual({ fase: 'aggiornato', disponibile: null, progresso: null, errore: null })
  })

  it.each([
    ['silent', true, { code: 'aggiornamento/rete', message: 'x' }, { fase: 'riposo', errore: null }],
    ['manual, coded', false, { code: 'aggiornamento/indirizzo', message: 'x' }, { fase: 'errore', errore: 'aggiornamento/indirizzo' }],
    ['manual, shell text', false, 'Command aggiornamento_controlla not found', { fase: 'errore', errore: 'aggiornamento/rete' }],
  ])('a failed %s check keeps the earlier fields', async (_name, silent, rejection, want) => {
    const m = await fresh()
    desktop(() => INFO)
    await m.checkForUpdate()
    desktop(() => {
      throw rejection
    })
    await expect(m.checkForUpdate({ silenzioso: silent })).resolves.toBeNull()
    expect(m.updateState).toEqual({ disponibile: INFO, progresso: null, ...want })
  })
})

describe('installUpdate', () => {
  it('subscribes once, follows progress and reports a failure', async () => {
    const m = await fresh()
    let fail!: (e: unknown) => void
    const fake = desktop((cmd) => (cmd === 'aggiornamento_controlla' ? INFO : new Promise((_, rej) => (fail = rej))))
    await m.checkForUpdate()
    const done = m.installUpdate()
    await flush()
    expect(m.updateState).toMatchObject({ fase: 'installazione', progresso: 0, errore: null, disponibile: INFO })
    expect(fake.listeners.map(([name]) => name)).toEqual(['aggiornamento:progresso'])
    const send = fake.listeners[0][1]
    const seen: Array<number | null> = []
    for (const payload of [
      { scaricati: 420, totale: 1000 },
      { scaricati: 5, totale: 1000 }, // 0.5 rounds up
      { scaricati: 1200, totale: 1000 },
      { scaricati: 10, totale: null },
      { scaricati: 10, totale: 0 },
    ]) {
      send({ payload })
      seen.push(m.updateState.progresso)
    }
    expect(seen).toEqual([42, 1, 100, null, null])
    expect(m.updateState.fase).toBe('installazione')

    fail({ code: 'aggiornamento/installazione', message: 'firma' })
    await done
    expect(m.updateState).toMatchObject({ fase: 'errore', errore: 'aggiornamento/installazione', disponibile: INFO })

    desktop(() => Promise.reject('plain text'))
    await m.installUpdate()
    expect(m.updateState.errore).toBe('aggiornamento/installazione')
    expect(fake.listeners).toHaveLength(1)
  })

  it('goes on when the subscription fails, and stays pending on success', async () => {
    const m = await fresh()
    const fake = desktop((cmd) => (cmd === 'aggiornamento_installa' ? never() : INFO), true)
    await m.checkForUpdate()
    let settled = false
    void m.installUpdate().then(() => (settled = true))
    await flush()
    expect(fake.calls.map(([c]) => c)).toEqual(['aggiornamento_controlla', 'aggiornamento_installa'])
    expect(m.updateState.fase).toBe('installazione')
    expect(settled).toBe(false)
  })
})

describe('changelogUrl', () => {
  it.each([
    ['it', 'https://example.com/studio/novita/'],
    ['IT-ch', 'https://example.com/studio/novita/'],
    ['en', 'https://example.com/en/studio/changelog/'],
    ['pt-BR', 'https://example.com/pt/studio/changelog/'],
    ['', 'https://example.com/en/studio/changelog/'],
    ['-x', 'https://example.com/en/studio/changelog/'],
  ])('%s', async (code, want) => {
    const m = await fresh()
    expect(m.changelogUrl(code)).toBe(want)
  })
})

async function mountBanner(locale = 'en') {
  const m = await fresh()
  const Banner = (await import('./UpdateBanner.vue')).default
  const w = mount(Banner, { global: { plugins: [i18n(locale)] } })
  return { m, w }
}

describe('UpdateBanner', () => {
  it.each([
    ['riposo', null, false, false],
    ['controllo', INFO, false, false],
    ['aggiornato', null, false, false],
    ['disponibile', INFO, false, true],
    ['disponibile', INFO, true, false],
    ['installazione', INFO, false, true],
    ['errore', INFO, false, true],
    ['errore', null, false, false],
  ] as const)('phase %s with update %o, dismissed %s: shown %s', async (fase, disponibile, dismissed, shown) => {
    desktop(() => null)
    const { m, w } = await mountBanner()
    Object.assign(m.updateState, { fase, disponibile })
    m.updateBannerDismissed.value = dismissed
    await nextTick()
    expect(w.find('[data-testid="update-banner"]').exists()).toBe(shown)
  })

  it('offers the update, installs and shows the percentage', async () => {
    const fake = desktop((cmd) => (cmd === 'aggiornamento_installa' ? never() : INFO))
    const { m, w } = await mountBanner()
    await m.checkForUpdate()
    await nextTick()
    expect(w.text()).toContain('ventora Studio 1.2.0 is available.')
    const link = w.find('a')
    expect(link.attributes('href')).toBe('https://example.com/en/studio/changelog/')
    expect(link.attributes('target')).toBe('_blank')
    expect(w.find('[role="alert"]').exists()).toBe(false)

    await w.find('[data-testid="aggiorna"]').trigger('click')
    await flush()
    expect(fake.calls.at(-1)).toEqual(['aggiornamento_installa', {}])
    expect(w.text()).toContain('Downloading and installing version 1.2.0: the program will restart when it is done.')
    expect(w.find('[data-testid="update-progress"]').text()).toBe('0%')
    expect(w.find('button').exists()).toBe(false)
    fake.listeners[0][1]({ payload: { scaricati: 42, totale: 100 } })
    await nextTick()
    expect(w.find('[data-testid="update-progress"]').text()).toBe('42%')
    fake.listeners[0][1]({ payload: { scaricati: 50, totale: null } })
    await nextTick()
    expect(w.find('[data-testid="update-progress"]').exists()).toBe(false)
  })

  it('reports a failed install and can be closed', async () => {
    desktop((cmd) => {
      if (cmd === 'aggiornamento_installa') throw { code: 'aggiornamento/installazione', message: 'x' }
      return INFO
    })
    const { m, w } = await mountBanner('it')
    await m.checkForUpdate()
    await m.installUpdate()
    await nextTick()
    expect(w.find('[role="alert"]').text()).toBe("L'aggiornamento non è stato completato: riprova.")
    expect(w.find('a').attributes('href')).toBe('https://example.com/studio/novita/')
    const close = w.find('[data-testid="chiudi-avviso"]')
    expect(close.attributes('aria-label')).toBe('Chiudi')
    await close.trigger('click')
    expect(m.updateBannerDismissed.value).toBe(true)
    expect(w.find('[data-testid="update-banner"]').exists()).toBe(false)
  })
})

describe('UpdateSettings', () => {
  async function mountSettings() {
    const m = await fresh()
    const Settings = (await import('./UpdateSettings.vue')).default
    const w = mount(Settings, { global: { plugins: [i18n()] } })
    return { m, w }
  }

  it('is absent outside the desktop program', async () => {
    ;(globalThis as any).__VT_FORCE_SQLITE__ = false
    const { w } = await mountSettings()
    expect(w.find('[data-testid="update-settings"]').exists()).toBe(false)
  })

  it('shows each phase with its text and button', async () => {
    desktop(() => null)
    const { m, w } = await mountSettings()
    expect(w.text()).toContain('Installed version: 1.0.1')
    const cases = [
      { fase: 'riposo', text: null, button: 'Check for updates', disabled: false },
      { fase: 'aggiornato', text: 'You already have the latest version.', button: 'Check for updates', disabled: false },
      { fase: 'controllo', text: null, button: 'Checking…', disabled: true },
      { fase: 'installazione', text: null, button: 'Check for updates', disabled: true },
      { fase: 'errore', text: "I can't check for updates. Check your connection and try again.", button: 'Check for updates', disabled: false },
    ] as const
    for (const c of cases) {
      m.updateState.fase = c.fase
      await nextTick()
      const button = w.find('[data-testid="cerca-aggiornamenti"]')
      expect(button.text(), c.fase).toBe(c.button)
      expect(button.attributes('disabled') !== undefined, c.fase).toBe(c.disabled)
      if (c.text) expect(w.text()).toContain(c.text)
      expect(w.find('[data-testid="aggiorna-ora"]').exists()).toBe(false)
    }
    Object.assign(m.updateState, { fase: 'disponibile', disponibile: INFO })
    await nextTick()
    expect(w.text()).toContain('ventora Studio 1.2.0 is available.')
    expect(w.find('[data-testid="cerca-aggiornamenti"]').exists()).toBe(false)
    expect(w.find('[data-testid="aggiorna-ora"]').text()).toBe('Update now')
  })

  it('the check button brings the banner back and checks aloud', async () => {
    const fake = desktop(() => {
      throw { code: 'aggiornamento/rete', message: 'x' }
    })
    const { m, w } = await mountSettings()
    m.updateBannerDismissed.value = true
    await w.find('[data-testid="cerca-aggiornamenti"]').trigger('click')
    expect(m.updateBannerDismissed.value).toBe(false)
    await flush()
    expect(fake.calls).toEqual([['aggiornamento_controlla', {}]])
    expect(m.updateState).toMatchObject({ fase: 'errore', errore: 'aggiornamento/rete' })
    await nextTick()
    expect(w.find('[role="alert"]').exists()).toBe(true)
  })
})

describe('start-up', () => {
  it('checks silently 5 seconds after the shell mounts', async () => {
    vi.useFakeTimers()
    const fake = desktop(() => {
      throw { code: 'aggiornamento/rete', message: 'x' }
    })
    const { composeStartup, UPDATE_CHECK_DELAY_MS } = await import('../app/startup')
    const m = await import('./updateState')
    expect(UPDATE_CHECK_DELAY_MS).toBe(5000)
    const stop = composeStartup()
    await vi.advanceTimersByTimeAsync(4999)
    expect(fake.calls.filter(([c]) => c === 'aggiornamento_controlla')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(fake.calls.filter(([c]) => c === 'aggiornamento_controlla')).toHaveLength(1)
    await vi.runOnlyPendingTimersAsync()
    expect(m.updateState.fase).toBe('riposo')
    stop()
  })
})
