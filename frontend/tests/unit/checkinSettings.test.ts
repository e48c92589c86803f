// The check-in settings card and its server panel mounted over stand-ins for
// the shell's invoke and event hooks, with a fake clock: the switches, the
// port field and its confirmation, the drift's rounding, the pairing dialog's
// countdown and its ways of closing, the paired event, the root certificate.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import CheckinSettings from '../../src/views/settings/CheckinSettings.vue'
import { countdown, driftText, parsePort, portCanApply, secondsLeft, stampText } from '../../src/views/settings/checkinPanel'
import { useConfirm } from '../../src/composables/confirm'
import { useToasts } from '../../src/composables/toasts'
import { i18n } from '../../src/i18n'
import * as download from '../../src/platform/download'
import { toastTexts } from './viewHarness'

const status = (patch = {}) => ({
  attivo: true, porta: 8787, indirizzi: ['192.168.1.20', '10.0.0.5'], errore: null, tipoErrore: null, impronta: 'AB:CD',
  rifiuti: [], finestraAperta: false, scadenzaCertificato: '2027-03-01', scadenzaRadice: '2036-03-01', ...patch,
})
const device = (patch = {}) => ({
  id: 1, name: 'Tablet', pairedAt: '2026-03-01T08:00:00Z', lastSeenAt: null, revokedAt: null, clockSkewSeconds: 0,
  rejectedCount: 0, needsPairing: false, ip: null, ...patch,
})

type Call = { command: string; args: Record<string, any> }
let calls: Call[] = []
let refuse: Record<string, string> = {}
let settings: Record<string, any>
let stato: Record<string, any>
let devices: any[]
let handlers: Record<string, (e: any) => void> = {}
let unlistened: string[] = []

function answer(command: string, args: Record<string, any>): unknown {
  if (command === 'crm') {
    if (args.cmd === 'crm_settings_get') return settings
    if (args.cmd === 'crm_settings_set') return (settings = { ...args.args.settings })
    throw new Error(args.cmd)
  }
  switch (command) {
    case 'ingressi_stato': return stato
    case 'ingressi_imposta': return (stato = { ...stato, attivo: args.attivo })
    case 'ingressi_collega': return { url: 'https://192.168.1.20:8787/abbina#c=X', urls: ['https://192.168.1.20:8787/abbina#c=X', 'https://10.0.0.5:8787/abbina#c=X'], scade: Math.floor(Date.now() / 1000) + 600, impronta: 'AB:CD' }
    case 'ingressi_chiudi_collegamento': return null
    case 'ingressi_dispositivi': return devices
    case 'ingressi_scollega': devices = devices.filter((d) => d.id !== args.id); return null
    case 'ingressi_certificato': return { derBase64: 'MIIB', impronta: 'AB:CD', scadenza: '2036-03-01' }
    case 'ingressi_rigenera_certificato': case 'ingressi_rigenera_radice': return stato
  }
  throw new Error(command)
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
  vi.setSystemTime(new Date('2026-03-02T09:00:00Z'))
  calls = []
  refuse = {}
  settings = { enrollmentFeeCents: 0, checkinPinEnabled: false, checkinAttendanceEnabled: false, checkinTabletEnabled: true, checkinPort: 8787 }
  stato = status()
  devices = [device()]
  handlers = {}
  unlistened = []
  ;(globalThis as any).__VT_INVOKE__ = async (command: string, args: Record<string, any>) => {
    calls.push({ command, args })
    const key = command === 'crm' ? args.cmd : command
    if (refuse[key]) throw { code: refuse[key], message: '' }
    return answer(command, args)
  }
  ;(globalThis as any).__VT_LISTEN__ = async (event: string, h: (e: any) => void) => {
    handlers[event] = h
    return () => { unlistened.push(event); delete handlers[event] }
  }
  i18n.global.locale.value = 'en'
  useToasts().toasts.splice(0)
})
afterEach(() => {
  vi.useRealTimers()
  delete (globalThis as any).__VT_INVOKE__
  delete (globalThis as any).__VT_LISTEN__
  document.body.innerHTML = ''
})

async function open() {
  const w = mount(CheckinSettings, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  return w
}
const named = (c: string) => calls.filter((x) => (x.command === 'crm' ? x.args.cmd : x.command) === c)
const $ = (sel: string) => document.querySelector(`[data-testid="${sel}"]`)

describe('panel rules', () => {
  it.each([['80', null], ['1023', null], ['1024', 1024], [' 8787 ', 8787], ['65535', 65535], ['65536', null], ['8a87', null], ['', null]])(
    'port %j', (text, port) => expect(parsePort(text)).toBe(port))
  it('a port applies when it changes, or unchanged after a failed start', () => {
    expect(portCanApply('8787', 8787, status() as any)).toBe(false)
    expect(portCanApply('8787', 8787, status({ errore: 'x' }) as any)).toBe(true)
    expect(portCanApply('9000', 8787, null)).toBe(true)
  })
  it.each([[121, 'clockBehind', 2], [120, null, 0], [-600, 'clockAhead', 10], [-121, 'clockAhead', 2], [null, null, 0]])(
    'a skew of %s s', (skew, key, n) => {
      const t = (k: string, v?: Record<string, unknown>) => `${k}:${v?.n}:${v?.nome}`
      expect(driftText({ name: 'Tab', clockSkewSeconds: skew as any }, t)).toBe(key ? `crm.checkinSettings.${key}:${n}:Tab` : null)
    })
  it('countdown and stamps', () => {
    expect([countdown(600), countdown(59), countdown(0), countdown(-3)]).toEqual(['10:00', '0:59', '0:00', '0:00'])
    expect(secondsLeft(1000, 999_500)).toBe(1)
    expect(stampText('')).toBe('—')
    expect(stampText('garbage')).toBe('—')
    expect(stampText('2026-03-01T08:00:00Z')).toMatch(/\d/)
  })
})

describe('CheckinSettings', () => {
  it('the switches save their setting; the tablet switch goes through the server command', async () => {
    const w = await open()
    await w.get('[data-testid="checkin-switch-attendance"]').trigger('click')
    await flushPromises()
    expect(named('crm_settings_set')[0].args.args.settings.checkinAttendanceEnabled).toBe(true)
    expect(w.get('[data-testid="checkin-switch-attendance"]').attributes('aria-checked')).toBe('true')
    await w.get('[data-testid="checkin-switch-tablet"]').trigger('click')
    await flushPromises()
    expect(named('ingressi_imposta')[0].args).toEqual({ attivo: false })
    expect(named('crm_settings_set')).toHaveLength(1)
    expect(w.get('[data-testid="checkin-switch-tablet"]').attributes('aria-checked')).toBe('false')
    refuse.crm_settings_set = 'crm/checkin-server'
    await w.get('[data-testid="checkin-switch-pin"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="checkin-switch-pin"]').attributes('aria-checked')).toBe('false')
    expect(toastTexts()).toContain('error: The check-in server operation failed.')
  })

  it('unreadable settings leave the switches disabled and no panel', async () => {
    refuse.crm_settings_get = 'crm/unknown-command'
    const w = await open()
    expect(w.get('[data-testid="checkin-switch-pin"]').attributes('disabled')).toBeDefined()
    expect(w.find('[data-testid="checkin-tablet"]').exists()).toBe(false)
  })

  it('the port field: 80 is invalid, the same port is refused while running, a new port asks first', async () => {
    const w = await open()
    const field = w.get('[data-testid="checkin-port"]')
    const button = w.get('[data-testid="checkin-port-save"]')
    await field.setValue('80')
    expect(w.find('[data-testid="checkin-port-invalid"]').exists()).toBe(true)
    expect(button.attributes('disabled')).toBeDefined()
    await field.setValue('8787')
    expect(button.attributes('disabled')).toBeDefined()
    await field.setValue('9000')
    const { state, cancel, accept } = useConfirm()
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(state.value!.message).toContain('port 9000')
    cancel()
    await flushPromises()
    expect(named('crm_settings_set')).toHaveLength(0)
    expect(named('ingressi_imposta')).toHaveLength(0)
    await w.get('form').trigger('submit')
    accept()
    await flushPromises()
    expect(named('crm_settings_set')[0].args.args.settings.checkinPort).toBe(9000)
    expect(named('ingressi_imposta')[0].args).toEqual({ attivo: true })
    expect(toastTexts()).toContain('success: Port changed: the server has restarted. Connect the tablets again.')
  })

  it('after a failed start the same port applies without confirmation; the alert explains the error', async () => {
    stato = status({ attivo: false, errore: 'bind: address in use', tipoErrore: 'portBusy' })
    const w = await open()
    expect(w.get('[data-testid="checkin-server-error"]').text()).toBe(
      'The server did not start on port 8787: the port is already used by another program. Choose another one below.')
    expect(w.get('[data-testid="checkin-port-save"]').attributes('disabled')).toBeUndefined()
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(useConfirm().state.value).toBeNull()
    expect(named('ingressi_imposta')).toHaveLength(1)
  })

  it('lists active devices with drift, two addresses and the certificate address of the first', async () => {
    devices = [device({ clockSkewSeconds: 121 }), device({ id: 2, name: 'Old', revokedAt: '2026-03-01T10:00:00Z' }), device({ id: 3, name: 'Ahead', clockSkewSeconds: -600, rejectedCount: 2 })]
    const w = await open()
    expect(w.findAll('[data-testid="checkin-device"]').map((d) => d.attributes('data-device-id'))).toEqual(['1', '3'])
    expect(w.findAll('[data-testid="checkin-device-drift"]').map((d) => d.text())).toEqual(["Tablet's clock is 2 minutes behind", "Ahead's clock is 10 minutes ahead"])
    expect(w.get('[data-testid="checkin-device-rejected"]').text()).toContain('2 check-ins refused')
    expect(w.findAll('[data-testid="checkin-address"]').map((a) => a.text())).toEqual(['https://192.168.1.20:8787', 'https://10.0.0.5:8787'])
    expect(w.get('[data-testid="checkin-cert-url"]').text()).toBe('https://192.168.1.20:8787/certificato')
  })

  it('a pairing counts down to 0:00, then closes with the expiry toast and closes the window on the server', async () => {
    const w = await open()
    await w.get('[data-testid="checkin-connect"]').trigger('click')
    await flushPromises()
    expect($('checkin-pairing-countdown')!.textContent).toBe('The code expires in 10:00')
    expect(document.querySelectorAll('[data-testid="checkin-pairing-host"]')).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(541_000)
    expect($('checkin-pairing-countdown')!.textContent).toBe('The code expires in 0:59')
    await vi.advanceTimersByTimeAsync(59_000)
    expect($('checkin-pairing')).toBeNull()
    expect(toastTexts()).toContain('info: The connection code has expired.')
    expect(named('ingressi_chiudi_collegamento')).toHaveLength(1)
    w.unmount()
  })

  it.each(['escape', 'backdrop', 'leave', 'switch off'])('closing the pairing by %s closes the window on the server', async (how) => {
    const w = await open()
    await w.get('[data-testid="checkin-connect"]').trigger('click')
    await flushPromises()
    expect($('checkin-pairing')).not.toBeNull()
    if (how === 'escape') window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    if (how === 'backdrop') ($('checkin-pairing-backdrop') as HTMLElement).click()
    if (how === 'leave') w.unmount()
    if (how === 'switch off') await w.get('[data-testid="checkin-switch-tablet"]').trigger('click')
    await flushPromises()
    expect($('checkin-pairing')).toBeNull()
    expect(named('ingressi_chiudi_collegamento')).toHaveLength(1)
    if (how === 'leave') expect(unlistened).toEqual(['ingressi-abbinato'])
    if (how === 'switch off') expect(w.findAll('[data-testid="checkin-device"]')).toHaveLength(1)
  })

  it('a window left open on the server is closed on opening', async () => {
    stato = status({ finestraAperta: true })
    await open()
    expect(named('ingressi_chiudi_collegamento')).toHaveLength(1)
  })

  it('a paired tablet closes the dialog, toasts its name and lists it', async () => {
    const w = await open()
    await w.get('[data-testid="checkin-connect"]').trigger('click')
    await flushPromises()
    devices = [device(), device({ id: 4, name: 'Ingresso' })]
    handlers['ingressi-abbinato']({ event: 'ingressi-abbinato', payload: { name: 'Ingresso' } })
    await flushPromises()
    expect($('checkin-pairing')).toBeNull()
    expect(toastTexts()).toContain('success: New device connected: Ingresso')
    expect(w.findAll('[data-testid="checkin-device"]')).toHaveLength(2)
  })

  it('pairing with the server off toasts its error; disconnecting asks first', async () => {
    refuse.ingressi_collega = 'crm/checkin-server-off'
    const w = await open()
    await w.get('[data-testid="checkin-connect"]').trigger('click')
    await flushPromises()
    expect(toastTexts()).toContain('error: Turn on «Tablet at the entrance» to connect a device.')
    await w.get('[data-testid="checkin-device-disconnect"]').trigger('click')
    expect(useConfirm().state.value!.title).toBe('Disconnect Tablet?')
    useConfirm().accept()
    await flushPromises()
    expect(named('ingressi_scollega')[0].args).toEqual({ id: 1 })
    expect(w.text()).toContain('No devices connected.')
  })

  it('the root certificate is saved as ventora-studio.crt with its decoded bytes', async () => {
    const spy = vi.spyOn(download, 'downloadBlob').mockImplementation(() => {})
    const w = await open()
    await w.get('[data-testid="checkin-root-download"]').trigger('click')
    await flushPromises()
    expect(spy).toHaveBeenCalledTimes(1)
    const [blob, name] = spy.mock.calls[0]
    expect(name).toBe('ventora-studio.crt')
    expect(blob.type).toBe('application/x-x509-ca-cert')
    expect(blob.size).toBe(3)
    expect(toastTexts()).toContain('success: Certificate saved: ventora-studio.crt')
    spy.mockRestore()
  })
})
