// The members list mounted over a stand-in command hook: one search per
// pause in typing, the archived switch at once, filters without a reload.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import MembersView from '../../src/views/crm/MembersView.vue'
import MemberAvatar from '../../src/components/MemberAvatar.vue'
import StatusBadge from '../../src/views/crm/members/StatusBadge.vue'
import { themeChoice } from '../../src/composables/theme'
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
  themeChoice.value = 'dark'
})

// A colour as the page's style reads it back, so that two spellings compare.
function colour(text: string) {
  const e = document.createElement('i')
  e.style.color = text
  return e.style.color
}
// The colours a tint name stands for, as the list's table carries them.
function tintOf(table: HTMLElement, name: string) {
  const v = (p: string) => colour(table.style.getPropertyValue(`--${name}${p}`))
  return { line: v(''), background: v('-bg'), border: v('-bd'), text: v('-fg') }
}
// The colours of a style text (as the status pill and the avatar write them).
function colours(style: string) {
  const e = document.createElement('i')
  e.setAttribute('style', style)
  return { background: colour(e.style.background), border: colour(e.style.borderColor), text: colour(e.style.color) }
}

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

  it('opens a member on a plain click of the name, leaves a click with a modifier to the browser', async () => {
    const w = mount(MembersView, { global: { plugins: [i18n, router] } })
    await flushPromises()
    await router.push('/crm/iscritti')
    const link = () => w.findAll('[data-testid="member-row"] a')[1]
    const cases: [Record<string, unknown>, string][] = [
      [{ ctrlKey: true }, '/crm/iscritti'],
      [{ shiftKey: true }, '/crm/iscritti'],
      [{ button: 1 }, '/crm/iscritti'],
      [{}, '/crm/iscritti/2'],
    ]
    for (const [options, path] of cases) {
      await link().trigger('click', options)
      await flushPromises()
      expect(router.currentRoute.value.path, JSON.stringify(options)).toBe(path)
    }
  })

  it('draws each status and avatar in the colours of the status pill and the avatar, in either theme', async () => {
    const w = mount(MembersView, { global: { plugins: [i18n, router] } })
    await flushPromises()
    for (const theme of ['dark', 'light'] as const) {
      themeChoice.value = theme
      await flushPromises()
      const table = w.get('[role="table"]').element as HTMLElement
      for (const r of w.findAll('[data-testid="member-row"]')) {
        const row = rows.find((x) => String(x.member.id) === r.attributes('data-member-id'))!
        const status = row.current.status
        expect(r.attributes('data-tint')).toBe(status)
        const pill = mount(StatusBadge, { props: { status }, global: { plugins: [i18n] } })
        const { line, ...shades } = tintOf(table, `tint-${status}`)
        expect(shades, `${theme} ${status}`).toEqual(colours(pill.get('.status-badge').attributes('style')!))
        expect(line).toBe(colours(pill.get('.status-dot').attributes('style')!).background)
        const avatar = mount(MemberAvatar, { props: { id: row.member.id, first: 'A', last: row.member.lastName } })
        const a = r.get('.avatar')
        expect(a.text()).toBe(avatar.text())
        const { line: _, ...avatarShades } = tintOf(table, a.attributes('data-tint')!)
        expect(avatarShades, `${theme} avatar ${row.member.id}`).toEqual(colours(avatar.attributes('style')!))
      }
    }
  })
})
