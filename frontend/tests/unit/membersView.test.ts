// The members list mounted over a stand-in command hook: one search per
// pause in typing, the archived switch at once, filters without a reload.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import MembersView from '../../src/views/crm/MembersView.vue'
import { i18n } from '../../src/i18n'
import { subscription } from './fixtures'

const stub = { template: '<div />' }
const router = createRouter({
  history: createMemoryHistory(),
  routes: [
    { name: 'crm-members', path: '/crm/iscritti', component: stub },
    { name: 'crm-member-new', path: '/crm/iscritti/nuovo', component: stub },
    { name: 'crm-member', path: '/crm/iscritti/:id', component: stub },
  ],
})

const member = (id: number, last: string) => ({
  id, firstName: 'A', lastName: last, birthDate: null, taxCode: null, sex: null, email: null, phone: null, street: null,
  postalCode: null, city: null, province: null, notes: '', athleteKey: null, createdAt: '', archivedAt: null,
})
const rows = [
  { member: member(1, 'Alpha'), current: subscription({ status: 'active' }), certificate: null },
  { member: member(2, 'Beta'), current: subscription({ status: 'exhausted' }), certificate: null },
  { member: member(3, 'Gamma'), current: subscription({ status: 'cancelled' }), certificate: null },
]
let searches: Record<string, unknown>[] = []

beforeEach(() => {
  searches = []
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: { cmd: string; args: Record<string, unknown> }) => {
    if (p.cmd !== 'crm_member_search') throw new Error(p.cmd)
    searches.push(p.args)
    return rows
  }
  i18n.global.locale.value = 'en'
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  vi.useRealTimers()
})

describe('MembersView', () => {
  it('searches once on mount, once 200 ms after the last keystroke, at once on the switch', async () => {
    vi.useFakeTimers()
    const w = mount(MembersView, { global: { plugins: [i18n, router] } })
    await flushPromises()
    expect(searches).toHaveLength(1)
    const field = w.get('[data-testid="members-search"]')
    for (const text of ['r', 'ro', 'ros']) {
      await field.setValue(text)
      vi.advanceTimersByTime(150)
    }
    expect(searches).toHaveLength(1)
    vi.advanceTimersByTime(50)
    await flushPromises()
    expect(searches.map((a) => a.text)).toEqual(['', 'ros'])
    await w.get('[data-testid="members-archived"]').setValue(true)
    await flushPromises()
    expect(searches.at(-1)).toMatchObject({ text: 'ros', includeArchived: true })
    expect(searches).toHaveLength(3)
  })

  it('filters the loaded rows with their counts and no new request', async () => {
    const w = mount(MembersView, { global: { plugins: [i18n, router] } })
    await flushPromises()
    expect(w.get('[data-testid="filter-expired"]').text()).toContain('1')
    await w.get('[data-testid="filter-none"]').trigger('click')
    expect(w.findAll('[data-testid="member-row"]').map((r) => r.attributes('data-member-id'))).toEqual(['3'])
    await w.get('[data-testid="filter-expired"]').trigger('click')
    expect(w.findAll('[data-testid="member-row"]').map((r) => r.attributes('data-member-id'))).toEqual(['2'])
    await w.get('[data-testid="filter-all"]').trigger('click')
    expect(w.findAll('[data-testid="member-row"]')).toHaveLength(3)
    expect(w.get('[data-testid="member-cert"]').text()).toBe('Missing')
    // each name links to its member's page, as the router writes the address
    expect(w.findAll('[data-testid="member-row"] a').map((a) => a.attributes('href')))
      .toEqual(rows.map((r) => router.resolve({ name: 'crm-member', params: { id: r.member.id } }).href))
    expect(searches).toHaveLength(1)
  })
})
