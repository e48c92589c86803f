import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { createFirstRunGuard } from '../../src/app/guards'
import { statoPrimoAvvio, type FirstRunState } from '../../src/app/firstRun'
import App from '../../src/app/App.vue'
import { routes } from '../../src/app/routes'
import { useWindowDrop } from '../../src/app/fileDrop'
import { isEntryActive, nameInitials } from '../../src/app/navigation'
import { useToasts } from '../../src/composables/toasts'
import { useConfirm } from '../../src/composables/confirm'
import { setPendingImport, takePendingImport } from '../../src/composables/pendingImport'
import ToastHost from '../../src/app/ToastHost.vue'
import ConfirmHost from '../../src/app/ConfirmHost.vue'
import { i18n } from '../../src/i18n'

afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  vi.restoreAllMocks()
  vi.useRealTimers()
})

function makeRouter(check?: Parameters<typeof createFirstRunGuard>[0]) {
  const router = createRouter({ history: createMemoryHistory(), routes })
  if (check) router.beforeEach(createFirstRunGuard(check))
  return router
}

describe('first-run check', () => {
  it.each([
    ['browser', undefined, undefined, { primoAvvio: false, incerto: false }, 0],
    ['desktop, empty store', true, async () => true, { primoAvvio: true, incerto: false }, 1],
    ['desktop, athletes stored', true, async () => false, { primoAvvio: false, incerto: false }, 1],
    ['desktop, command fails', true, async () => Promise.reject({ code: 'db/unavailable', message: 'x' }),
      { primoAvvio: false, incerto: true }, 1],
  ])('%s', async (_n, force, answer, expected, sent) => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    const calls: string[] = []
    if (force !== undefined) (globalThis as any).__VT_FORCE_SQLITE__ = force
    ;(globalThis as any).__VT_INVOKE__ = async (cmd: string, args: unknown) => {
      calls.push(cmd)
      expect(args).toEqual({})
      return answer!()
    }
    await expect(statoPrimoAvvio()).resolves.toEqual(expected)
    expect(calls).toEqual(Array(sent).fill('db_is_empty'))
    if (expected.incerto) expect(err.mock.calls[0][0]).toBe('[vt-studio] controllo del primo avvio fallito:')
  })
})

// These cases resolve real routes, whose first visit loads (and transforms) the view's module.
describe('first-run guard', { timeout: 30_000 }, () => {
  it('an empty store sends any address to import once, then navigation is free', async () => {
    const check = vi.fn(async () => ({ primoAvvio: true, incerto: false }))
    const router = makeRouter(check)
    await router.push('/a/x/cardio')
    expect(router.currentRoute.value.name).toBe('import')
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('app-settings')
    expect(check).toHaveBeenCalledTimes(1)
  })
  it('navigations to import pass unasked; a store with athletes passes', async () => {
    const check = vi.fn(async () => ({ primoAvvio: false, incerto: false }))
    const router = makeRouter(check)
    await router.push('/import')
    expect(check).not.toHaveBeenCalled()
    await router.push('/think')
    expect(router.currentRoute.value.name).toBe('think')
    await router.push('/')
    expect(check).toHaveBeenCalledTimes(1)
  })
  it('an uncertain answer passes and asks again', async () => {
    const answers = [{ primoAvvio: false, incerto: true }, { primoAvvio: true, incerto: false }]
    const check = vi.fn(async () => answers.shift()!)
    const router = makeRouter(check)
    await router.push('/think')
    expect(router.currentRoute.value.name).toBe('think')
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('import')
    expect(check).toHaveBeenCalledTimes(2)
  })
  it('an exception writes its line, passes and asks again', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    const check = vi.fn().mockRejectedValueOnce(new Error('boom')).mockResolvedValue({ primoAvvio: false, incerto: false })
    const router = makeRouter(check)
    await router.push('/think')
    expect(router.currentRoute.value.name).toBe('think')
    expect(err.mock.calls[0][0]).toBe('[vt-studio] guardia del primo avvio fallita:')
    await router.push('/settings')
    expect(check).toHaveBeenCalledTimes(2)
  })
})

describe('the shell before the first navigation', () => {
  const page = (id: string) => ({ template: `<p data-testid="${id}" />` })
  function start(at: string) {
    let answer: (s: FirstRunState) => void = () => {}
    const history = createMemoryHistory()
    history.replace(at)
    // the route table with a plain page for each view
    const table = routes.map((r) => ('component' in r ? { ...r, component: page(`view-${String(r.name)}`) } : r)) as typeof routes
    const router = createRouter({ history, routes: table })
    router.beforeEach(createFirstRunGuard(() => new Promise((res) => { answer = res })))
    const w = mount(App, { global: { plugins: [i18n, router] }, attachTo: document.body })
    return { w, router, answer: (s: FirstRunState) => answer(s) }
  }
  it.each([
    ['an empty store', true, 'import', 'view-import'],
    ['a store with athletes', false, 'roster', 'view-roster'],
  ])('%s: the shell is drawn while the store is asked, the page comes with the answer', async (_n, empty, name, shown) => {
    const { w, router, answer } = start('/')
    await flushPromises()
    expect(w.find('[data-testid="app-shell"]').exists()).toBe(true)
    expect(w.find('[data-testid="main-area"]').element.children).toHaveLength(0)
    answer({ primoAvvio: empty, incerto: false })
    await router.isReady()
    await flushPromises()
    expect(router.currentRoute.value.name).toBe(name)
    expect(w.find('[data-testid="main-area"]').findAll('[data-testid^="view-"]').map((e) => e.attributes('data-testid'))).toEqual([shown])
    w.unmount()
  })
  it('an address outside the table draws no shell, before or after the answer', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { w, router, answer } = start('/nowhere')
    await flushPromises()
    expect(w.find('[data-testid="app-shell"]').exists()).toBe(false)
    answer({ primoAvvio: false, incerto: false })
    await router.isReady()
    await flushPromises()
    expect(w.find('[data-testid="app-shell"]').exists()).toBe(false)
    w.unmount()
  })
})

describe('route table', { timeout: 30_000 }, () => {
  it.each([
    ['/a/x/records', '/a/x/load', undefined],
    ['/a/x/hrv', '/a/x/load', undefined],
    ['/a/x/vbt', '/a/x/video', 'vbt'],
    ['/a/x/formcheck', '/a/x/video', 'form'],
  ])('%s lands on %s', async (from, to, tab) => {
    const router = makeRouter()
    await router.push(from)
    expect(router.currentRoute.value.path).toBe(to)
    expect(router.currentRoute.value.query.tab).toBe(tab)
  })
  it('studio routes need the desktop; the fixed segment wins over the id', async () => {
    const router = makeRouter()
    for (const p of ['/crm', '/crm/iscritti/12', '/crm/agenda', '/crm/report']) {
      await router.push(p)
      expect(router.currentRoute.value.name).toBe('roster')
    }
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    await router.push('/crm/iscritti/nuovo')
    expect(router.currentRoute.value.name).toBe('crm-member-new')
    await router.push('/crm/iscritti/12')
    expect(router.currentRoute.value).toMatchObject({ name: 'crm-member', params: { id: '12' } })
  })
  it('has no catch-all route', () => {
    expect(makeRouter().resolve('/nowhere').matched).toHaveLength(0)
  })
})

describe('navigation helpers', () => {
  it.each([
    [{ to: '/', exact: true }, '/', true],
    [{ to: '/', exact: true }, '/think', false],
    [{ to: '/crm', exact: true }, '/crm/agenda', false],
    [{ to: '/crm/agenda' }, '/crm/agenda', true],
    [{ to: '/manuale' }, '/manuale/3', true],
  ])('%j active at %s: %s', (e, p, active) => {
    expect(isEntryActive(e, p)).toBe(active)
  })
  it.each([['Anna Maria Rossi', 'AM'], ['  luca ', 'L'], ['', '?']])('initials of %j', (n, i) => {
    expect(nameInitials(n)).toBe(i)
  })
})

describe('toasts', () => {
  it('numbers toasts, times them by type and shows text only', async () => {
    vi.useFakeTimers()
    const { toasts, toast, dismiss } = useToasts()
    toasts.splice(0)
    const a = toast.success('ok')
    const b = toast.error('<b>bad</b>')
    const c = toast.info({ toString: () => 'obj' }, { timeout: 0 })
    expect([b - a, c - b]).toEqual([1, 1])
    const w = mount(ToastHost, { global: { plugins: [i18n] } })
    await nextTick()
    expect(w.find('b').exists()).toBe(false)
    expect(w.text()).toContain('<b>bad</b>')
    vi.advanceTimersByTime(3500)
    expect(toasts.map((t) => t.id)).toEqual([b, c])
    vi.advanceTimersByTime(2500)
    expect(toasts.map((t) => t.id)).toEqual([c])
    vi.advanceTimersByTime(60000)
    expect(toasts.map((t) => t.message)).toEqual(['obj'])
    dismiss(12345)
    dismiss(c)
    expect(toasts).toHaveLength(0)
    w.unmount()
  })
})

describe('confirmation', () => {
  it('a replaced request answers false; Escape cancels and Enter accepts', async () => {
    const { confirm, state } = useConfirm()
    const w = mount(ConfirmHost, { global: { plugins: [i18n] }, attachTo: document.body })
    const first = confirm({ title: 'One', message: 'm' })
    const second = confirm({ message: 'Two', danger: true })
    await expect(first).resolves.toBe(false)
    await nextTick()
    expect(document.body.textContent).toContain('Two')
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await expect(second).resolves.toBe(false)
    expect(state.value).toBeNull()
    const third = confirm({ message: 'Three' })
    await nextTick()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await expect(third).resolves.toBe(true)
    w.unmount()
  })
})

describe('window drop and pending import', () => {
  const drag = (types: string[], files: File[] = []) =>
    ({ dataTransfer: { types, files }, preventDefault: () => {} }) as unknown as DragEvent
  it('counts file drags, ignores text drags and hands over the first file', () => {
    const got: File[] = []
    const { visible, target } = useWindowDrop((f) => got.push(f))
    target.onDragEnter(drag(['text/plain']))
    expect(visible.value).toBe(false)
    target.onDragEnter(drag(['Files']))
    target.onDragEnter(drag(['Files']))
    target.onDragLeave(drag(['Files']))
    expect(visible.value).toBe(true)
    target.onDragLeave(drag(['Files']))
    target.onDragLeave(drag(['Files']))
    expect(visible.value).toBe(false)
    target.onDragEnter(drag(['Files']))
    const files = [new File(['1'], 'one.vtbackup'), new File(['2'], 'two.vtbackup')]
    target.onDrop(drag(['Files'], files))
    expect(visible.value).toBe(false)
    expect(got).toEqual([files[0]])
  })
  it('a drop taken by a zone of the page still ends the drag', () => {
    const got: File[] = []
    const { visible, target } = useWindowDrop((f) => got.push(f))
    target.onDragEnter(drag(['Files']))
    target.onDragEnter(drag(['Files']))
    expect(visible.value).toBe(true)
    target.onDropCapture(drag(['Files'], [new File(['1'], 'one.vtbackup')]))
    expect(visible.value).toBe(false)
    expect(got).toEqual([])
    target.onDragEnter(drag(['Files']))
    target.onDragLeave(drag(['Files']))
    expect(visible.value).toBe(false)
  })
  it('the pending slot empties when taken', () => {
    const f = new File(['x'], 'x')
    setPendingImport(f, 'v1')
    expect(takePendingImport()).toEqual({ file: f, vaultId: 'v1' })
    expect(takePendingImport()).toEqual({ file: null, vaultId: null })
  })
})
