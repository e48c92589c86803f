// The visits desk mounted over a stand-in command hook and a fake clock: what
// Enter does with a QR text, a PIN and a name, the dropped second Enter, the
// banner's notes and its four seconds, the undo and its confirmation, the
// search debounce and the refresh; and the banner rule alone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import VisitsView from '../../src/views/crm/VisitsView.vue'
import { bannerOf, enterAction, outcomeColors } from '../../src/views/crm/visits/visitsDesk'
import { useConfirm } from '../../src/composables/confirm'
import { i18n } from '../../src/i18n'

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let refuse: Record<string, { code: string } | undefined> = {}
let pinEnabled = true
let searchRows: any[] = []
let day: any = { visits: [], inside: [] }
let registration: (a: Record<string, any>) => any

const member = (id: number, firstName: string, lastName: string) => ({
  member: { id, firstName, lastName, phone: '333', email: null, archivedAt: null }, current: null, certificate: null,
})
const visit = (id: number, memberId: number, direction = 'in', at = '2026-03-02T09:15:00') =>
  ({ id, memberId, at, direction, source: 'reception', deviceId: null, warnings: [] })
const reg = (patch: Record<string, unknown> = {}) => ({
  visit: visit(1, 7), member: { id: 7, firstName: 'Ada', lastName: 'Rossi', phone: null }, direction: 'in', warnings: [], duplicate: false,
  ...patch,
})

const answers: Record<string, (a: Record<string, any>) => unknown> = {
  crm_settings_get: () => ({ enrollmentFeeCents: 0, checkinPinEnabled: pinEnabled, checkinTabletEnabled: false, checkinAttendanceEnabled: false, checkinPort: 8787 }),
  crm_visits_day: () => day,
  crm_member_search: () => searchRows,
  crm_visit_register: (a) => registration(a),
  crm_visit_delete: () => null,
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
  sent = []
  refuse = {}
  pinEnabled = true
  searchRows = [member(7, 'Ada', 'Rossi'), member(8, 'Ada', 'Bianchi')]
  day = { visits: [], inside: [] }
  registration = () => reg()
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    const r = refuse[p.cmd]
    if (r) throw { code: r.code, message: r.code }
    return answers[p.cmd](p.args)
  }
  i18n.global.locale.value = 'en'
})
afterEach(() => {
  vi.useRealTimers()
  delete (globalThis as any).__VT_INVOKE__
  document.body.innerHTML = ''
})

async function open() {
  const w = mount(VisitsView, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  return w
}
const cmds = (name: string) => sent.filter((s) => s.cmd === name)
async function type(w: Awaited<ReturnType<typeof open>>, text: string) {
  await w.get('[data-testid="visits-input"]').setValue(text)
}
async function enter(w: Awaited<ReturnType<typeof open>>) {
  await w.get('[data-testid="visits-input"]').trigger('keydown', { key: 'Enter' })
  await flushPromises()
}

describe('what Enter does', () => {
  it.each([
    ['vtz1:ABCDEFGHJKLMNPQRSTUV', true, { kind: 'code', code: 'vtz1:ABCDEFGHJKLMNPQRSTUV' }],
    ['123456', true, { kind: 'pin', pin: '123456' }],
    ['123456', false, { kind: 'search', text: '123456' }],
    ['12345', true, { kind: 'search', text: '12345' }],
    ['١٢٣٤٥٦', true, { kind: 'search', text: '١٢٣٤٥٦' }],
    ['Rossi', true, { kind: 'search', text: 'Rossi' }],
  ])('%s with PINs %s', (text, pins, action) => {
    expect(enterAction(text, pins)).toEqual(action)
  })

  it('a QR text never searches, even after 150 ms, and Enter sends it whole as a code', async () => {
    const w = await open()
    await type(w, '  vtz1:ABCDEFGHJKLMNPQRSTUV ')
    await vi.advanceTimersByTimeAsync(500)
    expect(cmds('crm_member_search')).toHaveLength(0)
    await enter(w)
    expect(cmds('crm_member_search')).toHaveLength(0)
    const args = cmds('crm_visit_register')[0].args
    expect(args).toMatchObject({ code: 'vtz1:ABCDEFGHJKLMNPQRSTUV', source: 'qr' })
    expect(Object.keys(args).sort()).toEqual(['at', 'code', 'source'])
    expect(args.at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/)
    expect((w.get('[data-testid="visits-input"]').element as HTMLInputElement).value).toBe('')
  })

  it('with PINs on, six digits register the PIN from the front desk; an unknown PIN falls back to the search', async () => {
    const w = await open()
    await type(w, '123456')
    await enter(w)
    expect(cmds('crm_visit_register')[0].args).toMatchObject({ pin: '123456', source: 'reception' })
    registration = (a) => {
      if (a.pin === '654321') throw { code: 'crm/checkin-unknown', message: '' }
      return reg()
    }
    await type(w, '654321')
    await enter(w)
    expect(cmds('crm_member_search').at(-1)!.args.text).toBe('654321')
    expect(cmds('crm_visit_register').at(-1)!.args).toMatchObject({ memberId: 7, source: 'reception' })
    expect(w.find('[data-testid="visits-error"]').exists()).toBe(false)
    refuse.crm_visit_register = { code: 'crm/member-archived' }
    await type(w, '111111')
    await enter(w)
    expect(cmds('crm_member_search').at(-1)!.args.text).toBe('654321')
    expect(w.get('[data-testid="visits-error"]').text()).toBe(i18n.global.t('crm.errors.memberArchived'))
  })

  it('an unknown PIN with a search that finds nobody shows the no-results line and registers nothing', async () => {
    let first = true
    registration = () => {
      if (first) { first = false; throw { code: 'crm/checkin-unknown', message: '' } }
      return reg()
    }
    searchRows = []
    const w = await open()
    await type(w, '999999')
    await enter(w)
    expect(cmds('crm_visit_register')).toHaveLength(1)
    expect(w.get('[data-testid="visits-no-results"]').text()).toBe('No member found.')
    expect(w.find('[data-testid="visits-error"]').exists()).toBe(false)
  })

  it('with PINs off (or unreadable settings), six digits are searched and the first row registered', async () => {
    refuse.crm_settings_get = { code: 'crm/unknown-command' }
    const w = await open()
    await type(w, '123456')
    await enter(w)
    expect(cmds('crm_visit_register')[0].args).toMatchObject({ memberId: 7, source: 'reception' })
    expect(cmds('crm_visit_register')[0].args.pin).toBeUndefined()
  })

  it('a name registers the first row on Enter; a click registers the row clicked', async () => {
    const w = await open()
    await type(w, 'Ada')
    await vi.advanceTimersByTimeAsync(150)
    await flushPromises()
    expect(w.findAll('[data-testid="visits-result"]')).toHaveLength(2)
    await w.findAll('[data-testid="visits-result"]')[1].trigger('click')
    await flushPromises()
    expect(cmds('crm_visit_register')[0].args).toMatchObject({ memberId: 8, source: 'reception' })
    expect(w.findAll('[data-testid="visits-result"]')).toHaveLength(0)
    await type(w, 'Ada')
    await enter(w)
    expect(cmds('crm_visit_register')[1].args).toMatchObject({ memberId: 7 })
  })

  it('a second Enter while the first registration runs is dropped', async () => {
    let release!: () => void
    registration = () => new Promise((r) => { release = () => r(reg()) })
    const w = await open()
    await type(w, 'vtz1:ABCDEFGHJKLMNPQRSTUV')
    await w.get('[data-testid="visits-input"]').trigger('keydown', { key: 'Enter' })
    await w.get('[data-testid="visits-input"]').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    release()
    await flushPromises()
    expect(cmds('crm_visit_register')).toHaveLength(1)
  })

  it('typing with less than 150 ms between keys searches once, for the final text', async () => {
    const w = await open()
    for (const text of ['A', 'Ad', 'Ada', 'Ada R']) {
      await type(w, text)
      await vi.advanceTimersByTimeAsync(100)
    }
    await vi.advanceTimersByTimeAsync(150)
    expect(cmds('crm_member_search').map((s) => s.args.text)).toEqual(['Ada R'])
  })
})

describe('the banner', () => {
  const t = (k: string) => k
  it.each([
    [reg(), false, outcomeColors.in, 'login', null],
    [reg({ direction: 'out' }), false, outcomeColors.out, 'logout', null],
    [reg({ warnings: ['subscription', 'certificate'] }), false, outcomeColors.warning, 'warning', null],
    [reg({ duplicate: true }), true, outcomeColors.in, 'login', 'crm.visits.exitTooSoon'],
    [reg({ duplicate: true }), false, outcomeColors.in, 'login', 'crm.visits.duplicate'],
    [reg({ duplicate: true, direction: 'out' }), true, outcomeColors.out, 'logout', 'crm.visits.duplicate'],
  ])('%#: colour, icon and note', (r, exit, color, icon, note) => {
    const b = bannerOf(r as any, exit, t)
    expect([b.color, b.icon, b.note]).toEqual([color, icon, note])
  })

  it('shows the name, the direction and one line per warning, and goes 4 s after the last registration', async () => {
    registration = () => reg({ warnings: ['subscription', 'certificate'] })
    const w = await open()
    await type(w, 'vtz1:ABCDEFGHJKLMNPQRSTUV')
    await enter(w)
    expect(w.get('[data-testid="visits-banner-name"]').text()).toBe('Ada Rossi')
    expect(w.get('[data-testid="visits-banner-label"]').text()).toBe('Check-in')
    expect(w.findAll('[data-testid="visits-banner-warning"]').map((x) => x.text())).toEqual(['Subscription not valid', 'Certificate expired or missing'])
    await vi.advanceTimersByTimeAsync(3000)
    await type(w, 'vtz1:ABCDEFGHJKLMNPQRSTUV')
    await enter(w)
    await vi.advanceTimersByTimeAsync(3000)
    expect(w.find('[data-testid="visits-banner"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(1000)
    expect(w.find('[data-testid="visits-banner"]').exists()).toBe(false)
  })

  it('the exit of a member who entered less than a minute ago shows the in banner with the exit-too-soon note', async () => {
    day = { visits: [{ visit: visit(1, 7), memberName: 'Ada Rossi', phone: null }], inside: [{ visit: visit(1, 7), memberName: 'Ada Rossi', phone: null }] }
    registration = () => reg({ duplicate: true })
    const w = await open()
    expect(w.get('[data-testid="visits-inside-count"]').text()).toBe('1')
    await w.get('[data-testid="visits-exit"]').trigger('click')
    await flushPromises()
    expect(cmds('crm_visit_register')[0].args).toMatchObject({ memberId: 7, source: 'reception' })
    expect(w.get('[data-testid="visits-banner-label"]').text()).toBe('Check-in')
    expect(w.get('[data-testid="visits-banner-note"]').text()).toBe('Entered less than a minute ago: the exit can be recorded after one minute.')
  })
})

describe('the lists', () => {
  const row = { visit: visit(3, 7), memberName: 'Ada Rossi', phone: null }
  it('cancelling the undo changes nothing; confirming deletes the pass; a pass already gone shows its error', async () => {
    day = { visits: [row], inside: [row] }
    const w = await open()
    const { state, cancel, accept } = useConfirm()
    await w.get('[data-testid="visits-undo"]').trigger('click')
    expect(state.value!.message).toBe("Ada Rossi's pass will be removed from today's log.")
    expect(state.value!.danger).toBe(true)
    cancel()
    await flushPromises()
    expect(cmds('crm_visit_delete')).toHaveLength(0)
    await w.get('[data-testid="visits-undo"]').trigger('click')
    accept()
    await flushPromises()
    expect(cmds('crm_visit_delete')[0].args).toEqual({ id: 3 })
    refuse.crm_visit_delete = { code: 'crm/visit-not-found' }
    await w.get('[data-testid="visits-undo"]').trigger('click')
    accept()
    await flushPromises()
    expect(w.get('[data-testid="visits-error"]').text()).toBe('Visit not found.')
  })

  it('refreshes every 30 s; a failed refresh keeps the lists and shows its error', async () => {
    const w = await open()
    const before = cmds('crm_visits_day').length
    day = { visits: [row], inside: [] }
    await vi.advanceTimersByTimeAsync(30_000)
    expect(cmds('crm_visits_day').length).toBe(before + 1)
    expect(w.findAll('[data-testid="visits-today-row"]')).toHaveLength(1)
    refuse.crm_visits_day = { code: 'crm/range-too-wide' }
    await vi.advanceTimersByTimeAsync(30_000)
    expect(w.findAll('[data-testid="visits-today-row"]')).toHaveLength(1)
    expect(w.get('[data-testid="visits-error"]').text()).toBe(i18n.global.t('crm.errors.rangeTooWide'))
    w.unmount()
    const n = cmds('crm_visits_day').length
    await vi.advanceTimersByTimeAsync(60_000)
    expect(cmds('crm_visits_day').length).toBe(n)
  })
})
