// The member page mounted over a stand-in command hook and the browser store:
// the create that replaces the address, the appointments that stay empty on a
// refusal, a deleted athlete, the certificate form and the deletion's return.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import MemberView from '../../src/views/crm/MemberView.vue'
import { useConfirm } from '../../src/composables/confirm'
import { useToasts } from '../../src/composables/toasts'
import { localToday } from '../../src/crm/api'
import { i18n } from '../../src/i18n'
import { plan, subscription } from './fixtures'
import { toastTexts } from './viewHarness'

const stub = { template: '<div />' }
const makeRouter = () => createRouter({
  history: createMemoryHistory(),
  routes: [
    { name: 'crm-members', path: '/crm/iscritti', component: stub },
    { name: 'crm-member-new', path: '/crm/iscritti/nuovo', component: MemberView },
    { name: 'crm-member', path: '/crm/iscritti/:id', component: MemberView },
    { name: 'crm-agenda', path: '/crm/agenda', component: stub },
    { name: 'overview', path: '/a/:vaultId', component: stub },
  ],
})
const App = { template: '<RouterView />' }

const member = (patch = {}) => ({
  id: 5, firstName: 'Ada', lastName: 'Rossi', birthDate: null, taxCode: null, sex: null, email: null, phone: '333',
  street: null, postalCode: null, city: null, province: null, notes: '', athleteKey: null, createdAt: '', archivedAt: null,
  ...patch,
})
type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let refuse: Record<string, string> = {}
let overviewMember = member()

const answers: Record<string, (a: Record<string, any>) => unknown> = {
  crm_member_create: (a) => ({ ...member(a.input), id: 5 }),
  crm_member_overview: () => ({ member: overviewMember, certificate: null, current: subscription(), history: [subscription()] }),
  crm_plan_list: () => [plan(1)],
  crm_settings_get: () => ({ enrollmentFeeCents: 2000, checkinPinEnabled: true, checkinTabletEnabled: false, checkinAttendanceEnabled: false, checkinPort: 8787 }),
  crm_member_appointments: () => [],
  crm_member_bookings: () => ({ upcoming: [], past: [] }),
  crm_certificate_add: (a) => ({ id: 1, memberId: a.memberId, ...a.input, createdAt: '' }),
  crm_member_delete: () => null,
  crm_member_checkin_get: () => ({ code: 'ABCDEFGHJKLMNPQRSTUV', pin: '123456' }),
  crm_member_visits: () => [],
}
// The check-in card's own calls, which its own tests follow.
const pageCalls = () => sent.filter((s) => !['crm_member_checkin_get', 'crm_member_visits'].includes(s.cmd))

beforeEach(() => {
  sent = []
  refuse = {}
  overviewMember = member()
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    if (refuse[p.cmd]) throw { code: refuse[p.cmd], message: refuse[p.cmd] }
    return answers[p.cmd](p.args)
  }
  i18n.global.locale.value = 'en'
  useToasts().toasts.splice(0)
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
})

async function open(path: string, from?: string) {
  const router = makeRouter()
  if (from) await router.push(from)
  await router.push(path)
  const w = mount(App, { global: { plugins: [i18n, router] }, attachTo: document.body })
  await flushPromises()
  return { w, router }
}

describe('MemberView', () => {
  it('a create replaces the new-member address with the member\'s page and loads it', async () => {
    const { w, router } = await open('/crm/iscritti/nuovo', '/crm/iscritti')
    await w.get('[data-testid="mf-firstName"]').setValue('Ada')
    await w.get('[data-testid="mf-lastName"]').setValue('Rossi')
    await w.get('[data-testid="member-form"]').trigger('submit')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/crm/iscritti/5')
    expect(w.get('[data-testid="member-title"]').text()).toBe('Rossi Ada')
    expect(pageCalls().map((s) => s.cmd)).toEqual(['crm_member_create', 'crm_member_overview', 'crm_plan_list', 'crm_settings_get', 'crm_member_appointments', 'crm_member_bookings'])
    // replaced, not pushed: going back returns to the list, not to the empty form
    router.back()
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/crm/iscritti'))
    w.unmount()
  })

  it('appointments not answered stay empty without a message', async () => {
    refuse.crm_member_appointments = 'crm/unknown-command'
    const { w } = await open('/crm/iscritti/5')
    expect(w.get('[data-testid="member-appointments"]').text()).toContain(i18n.global.t('crm.agenda.noUpcoming'))
    expect(toastTexts()).toEqual([])
    w.unmount()
  })

  it('a linked athlete that no longer exists is said so and can be unlinked', async () => {
    overviewMember = member({ athleteKey: 'gone' })
    answers.crm_member_link_athlete = () => member()
    const { w } = await open('/crm/iscritti/5')
    await vi.waitFor(() => expect(w.get('[data-testid="member-athlete"]').text()).toContain(i18n.global.t('crm.member.athleteMissing')))
    await w.get('[data-testid="athlete-unlink"]').trigger('click')
    await flushPromises()
    expect(sent.find((s) => s.cmd === 'crm_member_link_athlete')!.args).toEqual({ id: 5, athleteKey: null })
    w.unmount()
  })

  it('recording a certificate keeps the kind and empties the date', async () => {
    const { w } = await open('/crm/iscritti/5')
    await w.get('[data-testid="cert-kind"]').setValue('agonistico')
    const native = w.get('[data-testid="member-certificate"] .date-input-native')
    ;(native.element as HTMLInputElement).value = localToday()
    await native.trigger('change')
    await w.get('[data-testid="member-certificate"] form').trigger('submit')
    await flushPromises()
    expect(sent.find((s) => s.cmd === 'crm_certificate_add')!.args).toEqual({ memberId: 5, input: { kind: 'agonistico', expiresOn: localToday() } })
    expect((w.get('[data-testid="cert-kind"]').element as HTMLSelectElement).value).toBe('agonistico')
    expect(w.get('[data-testid="cert-add"]').attributes('disabled')).toBeDefined()
    expect(toastTexts()).toContain(`success: ${i18n.global.t('crm.member.certificateSaved')}`)
    w.unmount()
  })

  it('a refused archive toasts its error; a deletion returns to the list', async () => {
    refuse.crm_member_archive = 'crm/unknown-command'
    const { w, router } = await open('/crm/iscritti/5')
    await w.get('[data-testid="member-archive"]').trigger('click')
    await flushPromises()
    expect(toastTexts()).toEqual([`error: ${i18n.global.t('crm.errors.unknownCommand')}`])
    await w.get('[data-testid="member-delete"]').trigger('click')
    await flushPromises()
    expect(useConfirm().state.value?.message).toContain('Rossi Ada')
    useConfirm().accept()
    await flushPromises()
    expect(pageCalls().at(-1)!.cmd).toBe('crm_member_delete')
    expect(router.currentRoute.value.name).toBe('crm-members')
    w.unmount()
  })
})
