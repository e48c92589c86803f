// The member's check-in card: its rules (file name, share message and links,
// the printed document) and the card mounted over a stand-in command hook:
// codes made on opening, the PIN form, the regeneration, printing through a
// frame with the print service spied on, the ten newest passes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import MemberCheckin from '../../src/views/crm/checkin/MemberCheckin.vue'
import {
  dataUrlBlob, escapeHtml, imageFileName, mailLink, printDocument, qrDataUrl, shareMessage, whatsappDigits, whatsappLink,
} from '../../src/views/crm/checkin/checkinCard'
import { useConfirm } from '../../src/composables/confirm'
import { useToasts } from '../../src/composables/toasts'
import { i18n } from '../../src/i18n'
import { toastTexts } from './viewHarness'

const t = (k: string, v?: Record<string, unknown>) => i18n.global.t(k, v ?? {})

describe('card rules', () => {
  beforeEach(() => { i18n.global.locale.value = 'en' })
  it.each([
    [{ firstName: 'Ada', lastName: 'Rossi' }, 'qr-rossi-ada.png'],
    [{ firstName: 'Maria  Luisa', lastName: 'De Santis' }, 'qr-de-santis-maria-luisa.png'],
    [{ firstName: 'Ada' }, 'qr--ada.png'],
  ])('file name of %j', (m, name) => expect(imageFileName(m)).toBe(name))

  it.each([
    ['0039 333 123 4567', '393331234567'],
    ['+39 333 123 4567', '393331234567'],
    [' (333) 12-34 ', '3331234'],
    ['n/a', ''],
    [null, ''],
  ])('WhatsApp digits of %s', (phone, digits) => expect(whatsappDigits(phone)).toBe(digits))

  it('the share message carries the PIN only with PINs on and a PIN', () => {
    expect(shareMessage({ firstName: 'Ada' }, '123456', true, t))
      .toBe('Hi Ada, this is your code to enter the gym: show it to the tablet at the entrance.\nYour PIN: 123456')
    expect(shareMessage({ firstName: 'Ada' }, '123456', false, t)).not.toContain('PIN')
    expect(shareMessage({ firstName: 'Ada' }, null, true, t)).not.toContain('PIN')
  })

  it('links: no digits means no WhatsApp link; the e-mail address is percent-encoded', () => {
    expect(whatsappLink('+39 333', 'a b&c')).toBe('https://wa.me/39333?text=a%20b%26c')
    expect(whatsappLink('---', 'x')).toBeNull()
    expect(mailLink('  ', 's', 'b')).toBeNull()
    const link = mailLink('ada@x.it?cc=eve@y.it&body=hi', 'Your gym entry code', 'Hi\nAda')!
    expect(link).toBe('mailto:ada%40x.it%3Fcc%3Deve%40y.it%26body%3Dhi?subject=Your%20gym%20entry%20code&body=Hi%0AAda')
    expect(new URL(link).searchParams.getAll('body')).toEqual(['Hi\nAda'])
  })

  it('the printed card escapes every text and holds the PIN only with PINs on', () => {
    expect(escapeHtml(`<a href="x">'&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;')
    const doc = printDocument('Ada <Rossi> & Co', 'data:image/png;base64,AAA', 'PIN', '123456', true)
    const parsed = new DOMParser().parseFromString(doc, 'text/html')
    expect(parsed.title).toBe('Ada <Rossi> & Co')
    expect(parsed.querySelector('h1')!.textContent).toBe('Ada <Rossi> & Co')
    expect(parsed.querySelector('img')!.getAttribute('alt')).toBe('QR')
    expect(parsed.querySelector('img')!.getAttribute('width')).toBe('260')
    expect(parsed.querySelector('p')!.textContent).toBe('PIN: 123456')
    expect(new DOMParser().parseFromString(printDocument('A', 'x', 'PIN', '123456', false), 'text/html').querySelector('p')).toBeNull()
  })

  it('the QR image is a PNG data URL that saves as a PNG blob', async () => {
    const url = await qrDataUrl('vtz1:ABCDEFGHJKLMNPQRSTUV')
    expect(url.startsWith('data:image/png;base64,')).toBe(true)
    const blob = dataUrlBlob(url)
    expect(blob.type).toBe('image/png')
    const head = new Uint8Array(await new Promise<ArrayBuffer>((resolve) => { const r = new FileReader(); r.onload = () => resolve(r.result as ArrayBuffer); r.readAsArrayBuffer(blob) })).slice(0, 4)
    expect([...head]).toEqual([0x89, 0x50, 0x4e, 0x47])
  })
})

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let refuse: Record<string, string> = {}
let stored: { code: string; pin: string | null } | null = null
let passes: any[] = []
const answers: Record<string, (a: Record<string, any>) => unknown> = {
  crm_member_checkin_get: () => (stored && stored.pin ? stored : null),
  crm_member_checkin_codes: () => (stored = { code: stored?.code ?? 'ABCDEFGHJKLMNPQRSTUV', pin: stored?.pin ?? '111111' }),
  crm_member_set_pin: (a) => (stored = { ...stored!, pin: a.pin }),
  crm_member_regenerate_code: () => (stored = { ...stored!, code: 'ZZZZZZZZZZZZZZZZZZZZ' }),
  crm_member_visits: () => passes,
}
const adaMember = { firstName: 'Ada', lastName: 'Rossi & <Co>', phone: '0039 333 1234567', email: 'ada@x.it' }

beforeEach(() => {
  sent = []
  refuse = {}
  stored = null
  passes = []
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    if (refuse[p.cmd]) throw { code: refuse[p.cmd], message: '' }
    return answers[p.cmd](p.args)
  }
  i18n.global.locale.value = 'en'
  useToasts().toasts.splice(0)
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function card(pinEnabled = true, member: Record<string, unknown> = adaMember) {
  const w = mount(MemberCheckin, { props: { memberId: 5, member, pinEnabled }, global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  await vi.waitFor(() => { if (!w.find('[data-testid="checkin-codes"]').exists() && !w.find('[data-testid="checkin-no-codes"]').exists()) throw new Error('loading') })
  return w
}

describe('MemberCheckin', () => {
  it('a member without codes gets both on opening (one codes call) and shows the QR and the links', async () => {
    const w = await card()
    expect(sent.filter((s) => s.cmd === 'crm_member_checkin_codes')).toHaveLength(1)
    expect(w.get('[data-testid="checkin-qr"]').attributes('src')).toMatch(/^data:image\/png;base64,/)
    expect(w.get('[data-testid="checkin-pin"]').text()).toContain('111111')
    expect(w.get('[data-testid="checkin-save"]').attributes('download')).toBe('qr-rossi-&-co-ada.png')
    expect(w.get('[data-testid="checkin-whatsapp"]').attributes('href')).toMatch(/^https:\/\/wa\.me\/393331234567\?text=Hi%20Ada/)
    expect(w.get('[data-testid="checkin-whatsapp"]').attributes('rel')).toContain('noopener')
    expect(w.get('[data-testid="checkin-email"]').attributes('href')).toMatch(/^mailto:ada%40x\.it\?subject=Your%20gym%20entry%20code&body=/)
  })

  it('with PINs off there is no PIN line, no PIN form, and the QR and regenerate button stay', async () => {
    stored = { code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }
    const w = await card(false, { firstName: 'Ada', lastName: 'Rossi', phone: 'none', email: '' })
    expect(w.find('[data-testid="checkin-pin"]').exists()).toBe(false)
    expect(w.find('[data-testid="checkin-pin-input"]').exists()).toBe(false)
    expect(w.find('[data-testid="checkin-whatsapp"]').exists()).toBe(false)
    expect(w.find('[data-testid="checkin-email"]').exists()).toBe(false)
    expect(w.find('[data-testid="checkin-qr"]').exists()).toBe(true)
    expect(w.find('[data-testid="checkin-regenerate"]').exists()).toBe(true)
    expect(sent.filter((s) => s.cmd === 'crm_member_checkin_codes')).toHaveLength(0)
  })

  it('the PIN button wants six ASCII digits; a taken PIN shows its error under the field and keeps the old PIN', async () => {
    stored = { code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }
    const w = await card()
    const input = w.get('[data-testid="checkin-pin-input"]')
    const button = w.get('[data-testid="checkin-pin-save"]')
    expect(input.attributes('maxlength')).toBe('6')
    for (const text of ['12345', '12345a', '١٢٣٤٥٦']) {
      await input.setValue(text)
      expect(button.attributes('disabled'), text).toBeDefined()
    }
    refuse.crm_member_set_pin = 'crm/pin-taken'
    await input.setValue('222222')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="checkin-pin-error"]').text()).toBe('PIN already used by another member.')
    expect(w.get('[data-testid="checkin-pin"]').text()).toContain('123456')
    delete refuse.crm_member_set_pin
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="checkin-pin"]').text()).toContain('222222')
    expect((input.element as HTMLInputElement).value).toBe('')
    expect(toastTexts()).toContain('success: PIN saved.')
  })

  it('regenerating asks first; confirmed, the code and the image change', async () => {
    stored = { code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }
    const w = await card()
    const before = w.get('[data-testid="checkin-qr"]').attributes('src')
    const { state, cancel, accept } = useConfirm()
    await w.get('[data-testid="checkin-regenerate"]').trigger('click')
    expect(state.value!.title).toBe('Regenerate the QR?')
    cancel()
    await flushPromises()
    expect(sent.some((s) => s.cmd === 'crm_member_regenerate_code')).toBe(false)
    await w.get('[data-testid="checkin-regenerate"]').trigger('click')
    accept()
    await flushPromises()
    await vi.waitFor(() => expect(w.get('[data-testid="checkin-qr"]').attributes('src')).not.toBe(before))
    expect(toastTexts()).toContain('success: New QR created.')
  })

  it('prints the card through a hidden frame: the print service is called, the frame goes 1 s later', async () => {
    stored = { code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }
    const w = await card()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const printed: string[] = []
    const realCreate = document.createElement.bind(document)
    const spy = vi.spyOn(document, 'createElement').mockImplementation((tag: string, o?: any) => {
      const el = realCreate(tag, o)
      if (tag === 'iframe') {
        const frame = el as HTMLIFrameElement
        Object.defineProperty(frame, 'srcdoc', {
          set(v: string) {
            // the page's own frame loads once it is in the page (jsdom fires its load)
            Object.defineProperty(frame, 'contentWindow', { value: { focus() {}, print: () => printed.push(v) } })
          },
        })
      }
      return el
    })
    await w.get('[data-testid="checkin-print"]').trigger('click')
    for (let i = 0; i < 20 && printed.length === 0; i++) await flushPromises()
    spy.mockRestore()
    expect(printed).toHaveLength(1)
    const doc = new DOMParser().parseFromString(printed[0], 'text/html')
    expect(doc.querySelector('h1')!.textContent).toBe('Ada Rossi & <Co>')
    expect(doc.querySelector('p')!.textContent).toBe('PIN: 123456')
    const frame = document.querySelector('iframe')!
    expect(frame.style.visibility).toBe('hidden')
    vi.advanceTimersByTime(999)
    expect(document.querySelector('iframe')).not.toBeNull()
    vi.advanceTimersByTime(1)
    expect(document.querySelector('iframe')).toBeNull()
  })

  it('lists only the ten newest passes; a failed load of the credentials shows the no-codes line and a toast', async () => {
    stored = { code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }
    passes = Array.from({ length: 12 }, (_, i) => ({ id: 20 - i, memberId: 5, at: `2026-03-${String(20 - i).padStart(2, '0')}T09:00:00`, direction: i % 2 ? 'out' : 'in', source: 'qr', deviceId: null, warnings: [] }))
    const w = await card()
    expect(w.findAll('[data-testid="checkin-recent-row"]')).toHaveLength(10)
    w.unmount()
    refuse.crm_member_checkin_get = 'crm/member-not-found'
    const w2 = await card(false)
    expect(w2.get('[data-testid="checkin-no-codes"]').text()).toBe('No codes yet.')
    expect(toastTexts()).toContain('error: Member not found.')
  })
})
