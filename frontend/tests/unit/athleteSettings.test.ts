// The athlete settings page and its parts over the browser store and a
// stand-in CRM: the member link's candidates and error texts, the name split
// of a new member, the anchors, the muscle-group paging, the deletion; the
// typed-code dialog and the QR panel against a fake peer pair and a
// scripted phone.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import AthleteSettings from '../../src/views/athletes/AthleteSettings.vue'
import SyncReceiveModal from '../../src/views/athletes/sync/SyncReceiveModal.vue'
import { dumpStore, refuseWrite } from './refusingStore'
import SyncQrLink from '../../src/views/athletes/sync/SyncQrLink.vue'
import AthleteMemberLink from '../../src/components/AthleteMemberLink.vue'
import CreateMemberPrompt from '../../src/components/CreateMemberPrompt.vue'
import { splitDisplayName, unlinkedCandidates } from '../../src/components/athleteMember'
import { anchorChange, clampPage, pageItems, strengthExerciseNames } from '../../src/views/athletes/athleteSettingsRules'
import { useToasts } from '../../src/composables/toasts'
import { STORES, getAthlete, getDb, getEntries, putEntries, upsertAthlete, type TrainingEntry } from '../../src/db'
import { i18n } from '../../src/i18n'
import { FIXTURE_ATHLETES, fixtureVaultBytes } from '../fixtures/vaultFixture'
import { FakeNetwork, scriptedPhone } from '../fixtures/syncPhone'
import { blankPage, memoryRouter, toastTexts, useFreshStore, usePlatformBlobs } from './viewHarness'

usePlatformBlobs()

const makeRouter = () => memoryRouter([
  { path: '/', component: blankPage },
  { path: '/import', component: blankPage },
  { path: '/crm/iscritti/:id', component: blankPage },
  { path: '/a/:vaultId/settings', component: AthleteSettings },
])
const member = (id: number, patch: Record<string, unknown> = {}) => ({
  id, firstName: `F${id}`, lastName: `L${id}`, taxCode: id % 2 ? `TX${id}` : null, athleteKey: null, ...patch,
})

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let answers: Record<string, (a: any) => unknown> = {}
useFreshStore()
beforeEach(() => {
  useToasts().toasts.splice(0)
  sent = []
  answers = {}
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    const a = answers[p.cmd]
    if (!a) throw new Error('unexpected ' + p.cmd)
    return a(p.args)
  }
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  vi.useRealTimers()
  document.body.innerHTML = ''
})

async function mountWith(component: any, props: Record<string, unknown>) {
  const router = makeRouter()
  await router.push('/')
  const w = mount(component, { props, global: { plugins: [i18n, router] }, attachTo: document.body })
  await flushPromises()
  return { w, router }
}
const until = (f: () => void) => vi.waitFor(async () => {
  await flushPromises()
  f()
}, { timeout: 10_000, interval: 20 })

describe('rules', () => {
  it.each([
    ['Ada Maria  Rossi ', 'Ada', 'Maria Rossi'],
    ['  ', '', ''],
    ['Zed', 'Zed', ''],
  ])('splits %j into %j and %j', (name, first, last) => {
    expect(splitDisplayName(name)).toEqual({ firstName: first, lastName: last })
  })

  it('offers the first 20 unlinked members in the order of the answer', () => {
    const rows = Array.from({ length: 30 }, (_, i) => ({ member: member(i + 1, { athleteKey: i % 3 === 0 ? 'vault-x' : null }) as any }))
    const out = unlinkedCandidates(rows)
    expect(out).toHaveLength(20)
    expect(out.every((m) => !m.athleteKey)).toBe(true)
    expect(out.slice(0, 3).map((m) => m.id)).toEqual([2, 3, 5])
  })

  it.each([
    ['', { kind: 'auto' }],
    [' 185 ', { kind: 'manual', value: 185 }],
    ['4.5', { kind: 'manual', value: 4.5 }],
    ['abc', { kind: 'unchanged' }],
    ['Infinity', { kind: 'unchanged' }],
  ])('an anchor typed as %j: %j', (text, change) => {
    expect(anchorChange(text)).toEqual(change)
  })

  it('pages 15 names at a time and keeps the page in range when pages shrink', () => {
    const names = Array.from({ length: 16 }, (_, i) => `n${i}`)
    expect(pageItems(names, 1)).toEqual(['n15'])
    expect(clampPage(1, 15)).toBe(0)
    const strength = (names: string[]) => ({ kind: 'strength', payload: { exercises: names.map((name) => ({ name })) } }) as unknown as TrainingEntry
    expect(strengthExerciseNames([strength(['squat', 'Bench']), strength(['squat', 'curl']), { kind: 'cardio', payload: {} } as any])).toEqual(['Bench', 'curl', 'squat'])
  })
})

describe('AthleteMemberLink', () => {
  it('holds the place of its unlinked state, hidden and without controls, until the link is known', async () => {
    let answer: (m: unknown) => void = () => {}
    answers.crm_member_find_by_athlete = () => new Promise((r) => { answer = r })
    const { w } = await mountWith(AthleteMemberLink, { athleteKey: 'vault-a', displayName: 'Ada' })
    const pending = w.get('.ml-pending')
    expect(pending.attributes('aria-hidden')).toBe('true')
    expect(pending.classes()).toContain('ml-unlinked')
    expect(pending.findAll('button, a, [data-testid]')).toHaveLength(0)
    expect(w.find('[data-testid="ml-unlinked"]').exists()).toBe(false)
    answer(null)
    await until(() => expect(w.find('[data-testid="ml-unlinked"]').exists()).toBe(true))
    expect(w.find('.ml-pending').exists()).toBe(false)
  })

  it('links to an unlinked member found by the search, then removes the link', async () => {
    answers.crm_member_find_by_athlete = () => null
    answers.crm_member_search = (a) => (a.text === 'L3' ? [{ member: member(3) }] : Array.from({ length: 25 }, (_, i) => ({ member: member(i + 1, { athleteKey: i === 0 ? 'other' : null }) })))
    answers.crm_member_link_athlete = (a) => member(a.id, { athleteKey: a.athleteKey })
    const { w } = await mountWith(AthleteMemberLink, { athleteKey: 'vault-a', displayName: 'Ada' })
    expect(w.get('[data-testid="ml-unlinked"]').text()).toContain('This athlete is not linked to any member.')
    await w.get('[data-testid="ml-link"]').trigger('click')
    await until(() => expect(w.findAll('[data-testid="ml-candidates"] li')).toHaveLength(20))
    expect(w.find('[data-testid="ml-candidate-1"]').exists()).toBe(false)
    expect(w.get('[data-testid="ml-candidate-3"]').text()).toBe('L3 F3 · TX3')
    expect(w.get('[data-testid="ml-candidate-2"]').text()).toBe('L2 F2')
    await w.get('[data-testid="ml-search"]').setValue('L3')
    await until(() => expect(w.findAll('[data-testid="ml-candidates"] li')).toHaveLength(1))
    await w.get('[data-testid="ml-candidate-3"]').trigger('click')
    await until(() => expect(w.get('[data-testid="ml-member"]').text()).toBe('L3 F3'))
    expect(w.get('[data-testid="ml-member"]').attributes('href')).toBe('/crm/iscritti/3')
    await w.get('[data-testid="ml-unlink"]').trigger('click')
    await until(() => expect(w.find('[data-testid="ml-unlinked"]').exists()).toBe(true))
    expect(sent.filter((s) => s.cmd === 'crm_member_link_athlete').map((s) => s.args)).toEqual([{ id: 3, athleteKey: 'vault-a' }, { id: 3, athleteKey: null }])
    expect(sent.find((s) => s.cmd === 'crm_member_search')!.args).toMatchObject({ text: '', includeArchived: false })
  })

  it.each([
    ['crm/athlete-linked', 'This athlete is already linked to another member.'],
    ['crm/member-not-found', 'Member not found.'],
    ['crm/never-heard-of', 'Something went wrong.'],
  ])('a refusal %s shows %j', async (code, text) => {
    answers.crm_member_find_by_athlete = () => null
    answers.crm_member_search = () => [{ member: member(2) }]
    answers.crm_member_link_athlete = () => { throw { code, message: code } }
    const { w } = await mountWith(AthleteMemberLink, { athleteKey: 'vault-a' })
    await w.get('[data-testid="ml-link"]').trigger('click')
    await until(() => expect(w.find('[data-testid="ml-candidate-2"]').exists()).toBe(true))
    await w.get('[data-testid="ml-candidate-2"]').trigger('click')
    await until(() => expect(toastTexts()).toEqual([`error: ${text}`]))
  })

  it('shows no candidates when every member is linked', async () => {
    answers.crm_member_find_by_athlete = () => null
    answers.crm_member_search = () => [{ member: member(2, { athleteKey: 'x' }) }]
    const { w } = await mountWith(AthleteMemberLink, { athleteKey: 'vault-a' })
    await w.get('[data-testid="ml-link"]').trigger('click')
    await until(() => expect(w.get('[data-testid="ml-none"]').text()).toBe('No unlinked members found.'))
  })
})

describe('CreateMemberPrompt', () => {
  it('asks first, pre-fills the split name and creates a linked member', async () => {
    answers.crm_member_create = (a) => ({ ...member(9), ...a.input })
    const { w } = await mountWith(CreateMemberPrompt, { athleteKey: 'vault-a', displayName: ' Ada  Maria Rossi' })
    await w.get('[data-testid="cm-yes"]').trigger('click')
    expect((w.get('[data-testid="mf-firstName"]').element as HTMLInputElement).value).toBe('Ada')
    expect((w.get('[data-testid="mf-lastName"]').element as HTMLInputElement).value).toBe('Maria Rossi')
    await w.get('[data-testid="member-form"]').trigger('submit')
    await until(() => expect(w.emitted('created')).toHaveLength(1))
    expect(sent[0].args.input).toMatchObject({ firstName: 'Ada', lastName: 'Maria Rossi', athleteKey: 'vault-a' })
    expect(toastTexts()).toEqual(['success: Member created and linked'])
  })

  it('keeps the form with the CRM text under it when the create fails', async () => {
    answers.crm_member_create = () => { throw { code: 'crm/tax-code-taken', message: 'x' } }
    const { w } = await mountWith(CreateMemberPrompt, { athleteKey: 'vault-a', displayName: 'Ada Rossi', skipQuestion: true })
    await w.get('[data-testid="member-form"]').trigger('submit')
    await until(() => expect(w.get('[data-testid="cm-error"]').text()).toBe('This tax code is already registered.'))
    expect(w.find('[data-testid="member-form"]').exists()).toBe(true)
  })
})

describe('AthleteSettings', () => {
  const strengthEntry = (i: number, names: string[]): TrainingEntry => ({
    kind: 'strength', id: `s${i}`, storageKey: `diary-s${i}`, startedAt: `2025-01-0${i + 1}T10:00:00.000Z`, endedAt: null, updatedAt: null, deletedAt: null,
    hash: `h${i}`, payload: { exercises: names.map((name) => ({ name })) },
  })
  async function openPage(names: string[] = []) {
    const db = await getDb()
    await upsertAthlete(db, 'vault-a', { displayName: 'Ada' })
    if (names.length) await putEntries(db, 'vault-a', [strengthEntry(0, names)])
    const router = makeRouter()
    await router.push('/a/vault-a/settings')
    const w = mount({ template: '<RouterView />' }, { global: { plugins: [i18n, router] }, attachTo: document.body })
    await until(() => expect(w.find('[data-testid="as-name"]').exists()).toBe(true))
    return { w, router, db }
  }

  it('pages 16 exercises on two pages; no card without strength; no member link in the browser', async () => {
    const { w } = await openPage(Array.from({ length: 16 }, (_, i) => `Esercizio ${String(i).padStart(2, '0')}`))
    await until(() => expect(w.findAll('[data-testid="as-exercise"]')).toHaveLength(15))
    expect(w.get('[data-testid="as-page"]').text()).toBe('1 / 2')
    await w.get('[data-testid="as-next"]').trigger('click')
    expect(w.findAll('[data-testid="as-exercise"]')).toHaveLength(1)
    expect(w.get('[data-testid="as-page"]').text()).toBe('2 / 2')
    expect(w.find('[data-testid="athlete-member-link"]').exists()).toBe(false)
    expect(w.text()).toContain('Settings — Ada')
    expect(w.get('[data-testid="as-export-anchors-note"]').text()).toBe('Thresholds typed by hand (anchors) are not in this backup: its format has no place for them. The full dashboard backup in Settings keeps them.')
    w.unmount()
    const other = await openPage()
    await flushPromises()
    expect(other.w.find('[data-testid="as-anchors"]').exists()).toBe(true)
    expect(other.w.find('[data-testid="as-muscles"]').exists()).toBe(false)
  })

  it('stores a typed anchor, leaves it for text that is no number, and re-estimates', async () => {
    const { w, db } = await openPage()
    const input = w.get('[data-testid="as-anchor-input-hrMax"]')
    await input.setValue('185')
    await input.trigger('change')
    await until(() => expect(w.get('[data-testid="as-anchor-tag-hrMax"]').text()).toBe('manual'))
    expect((await getAthlete(db, 'vault-a'))!.anchors.hrMax).toEqual({ value: 185, source: 'manual' })
    await input.setValue('abc')
    await input.trigger('change')
    await flushPromises()
    expect((await getAthlete(db, 'vault-a'))!.anchors.hrMax).toEqual({ value: 185, source: 'manual' })
    expect((input.element as HTMLInputElement).value).toBe('185')
    await w.get('[data-testid="as-anchor-reestimate-hrMax"]').trigger('click')
    await until(() => expect(w.get('[data-testid="as-anchor-tag-hrMax"]').text()).toBe('auto'))
    expect((await getAthlete(db, 'vault-a'))!.anchors).toEqual({})
    await input.setValue('170')
    await input.trigger('change')
    await until(() => expect(w.get('[data-testid="as-anchor-tag-hrMax"]').text()).toBe('manual'))
    await input.setValue('')
    await input.trigger('change')
    await until(() => expect(w.get('[data-testid="as-anchor-tag-hrMax"]').text()).toBe('auto'))
    expect((await getAthlete(db, 'vault-a'))!.anchors.hrMax).toEqual({ value: null, source: 'auto' })
  })

  it.each([
    ['hrMax', '172190', '30 to 240 bpm'],
    ['hrMax', '0', '30 to 240 bpm'],
    ['hrRest', '-50', '30 to 240 bpm'],
    ['lthr', '241', '30 to 240 bpm'],
    ['thresholdPaceSec', '60', '120 to 900 s/km'],
    ['thresholdPaceSec', '1200', '120 to 900 s/km'],
  ] as const)('refuses %s typed as %s with a message on the field, keeping the stored value', async (key, text, range) => {
    const { w, db } = await openPage()
    const input = w.get(`[data-testid="as-anchor-input-${key}"]`)
    const good = key === 'thresholdPaceSec' ? '270' : '150'
    await input.setValue(good) // (setValue also sends the change event)
    await until(() => expect(w.get(`[data-testid="as-anchor-tag-${key}"]`).text()).toBe('manual'))
    await input.setValue(text)
    await flushPromises()
    expect((await getAthlete(db, 'vault-a'))!.anchors[key]).toEqual({ value: Number(good), source: 'manual' })
    expect((input.element as HTMLInputElement).value).toBe(good)
    expect(input.attributes('aria-invalid')).toBe('true')
    expect(w.get(`[data-testid="as-anchor-error-${key}"]`).text()).toBe(`Enter a number from ${range}; the stored value is kept.`)
    // A plausible value (a bound itself) is stored and the message goes.
    const edge = key === 'thresholdPaceSec' ? '900' : '240'
    await input.setValue(edge)
    await vi.waitFor(async () => expect((await getAthlete(db, 'vault-a'))!.anchors[key]).toEqual({ value: Number(edge), source: 'manual' }))
    await flushPromises()
    expect(w.find(`[data-testid="as-anchor-error-${key}"]`).exists()).toBe(false)
  })

  it('restores the stored name for blanks, and renames otherwise', async () => {
    const { w, db } = await openPage()
    await w.get('[data-testid="as-name"]').setValue('   ')
    await w.get('[data-testid="as-name"]').trigger('change')
    await flushPromises()
    expect((w.get('[data-testid="as-name"]').element as HTMLInputElement).value).toBe('Ada')
    await w.get('[data-testid="as-name"]').setValue(' Ada L ')
    await w.get('[data-testid="as-name"]').trigger('change')
    await until(async () => expect((await getAthlete(db, 'vault-a'))!.displayName).toBe('Ada L'))
  })

  it('an export that fails says so and can be run again', async () => {
    const { w, db } = await openPage(['Squat'])
    const realGet = db.getAllFromIndex.bind(db)
    ;(db as any).getAllFromIndex = () => Promise.reject(new Error('disk'))
    await w.get('[data-testid="as-export-button"]').trigger('click')
    await until(() => expect(toastTexts()).toEqual([`error: ${i18n.global.t('settings.exportError')}`]))
    expect(w.get('[data-testid="as-export-button"]').attributes('disabled')).toBeUndefined()
    ;(db as any).getAllFromIndex = realGet
  })

  it('a failed deletion shows the error toast and stays; a full one says so and goes home', async () => {
    const { w, router, db } = await openPage(['Squat'])
    const realDelete = db.delete.bind(db)
    let fail = true
    ;(db as any).delete = (store: string, key: any) => (fail && store === STORES.athletes ? Promise.reject(new Error('disk')) : realDelete(store, key))
    await w.get('[data-testid="as-delete-button"]').trigger('click')
    await w.get('[data-testid="as-delete-confirm"]').trigger('click')
    await until(() => expect(toastTexts()).toEqual([`error: ${i18n.global.t('athleteSettings.deleteFailed')}`]))
    expect(router.currentRoute.value.fullPath).toBe('/a/vault-a/settings')
    fail = false
    await w.get('[data-testid="as-delete-confirm"]').trigger('click')
    await until(() => expect(router.currentRoute.value.fullPath).toBe('/'))
    expect(toastTexts().at(-1)).toBe('success: Athlete deleted.')
    ;(db as any).delete = realDelete
    expect(await getAthlete(db, 'vault-a')).toBeUndefined()
  })
})

describe('SyncReceiveModal', () => {
  it('receives a vault by code, asks again after a wrong passphrase without a new transfer, and imports', async () => {
    const net = new FakeNetwork()
    const vault = await fixtureVaultBytes(FIXTURE_ATHLETES[0].vaultId, { passphrase: 'segreto' })
    const phone = scriptedPhone(net, 'ABC234', vault, { chunkSize: 4096 })
    const db = await getDb()
    await upsertAthlete(db, 'vault-page', { displayName: 'Page' })
    const { w } = await mountWith(SyncReceiveModal, { open: false, vaultId: 'vault-page', displayName: 'Page', createPeer: net.createPeer })
    await w.setProps({ open: true })
    await w.get('[data-testid="sync-code"]').setValue('abc-2')
    expect(w.get('[data-testid="sync-connect"]').attributes('disabled')).toBe('')
    await w.get('[data-testid="sync-code"]').setValue('abc-23 4')
    await w.get('[data-testid="sync-connect"]').trigger('click')
    await until(() => expect(w.find('[data-testid="sync-passphrase"]').exists()).toBe(true))
    expect(net.connectAttempts).toBe(1)
    await w.get('[data-testid="sync-passphrase"]').setValue('wrong')
    await w.get('[data-testid="sync-apply"]').trigger('submit')
    await until(() => expect(w.get('[data-testid="sync-error"]').text()).toBe('Wrong passphrase. Try again.'))
    await w.get('[data-testid="sync-passphrase"]').setValue('segreto')
    await w.get('form').trigger('submit')
    await until(() => expect(w.emitted('imported')).toEqual([[10]]))
    expect(w.emitted('close')).toHaveLength(1)
    expect(net.connectAttempts).toBe(1)
    expect(await getEntries(db, 'vault-page')).toHaveLength(10)
    expect((await getAthlete(db, 'vault-page'))!.displayName).toBe('Page')
    expect((await db.getAll(STORES.imports))[0].fileName).toBe('sync')
    expect(phone.received.at(-1)).toEqual({ type: 'syncAck', ok: true })
    expect(toastTexts()).toEqual(['success: 10 sessions saved.'])
  })

  it.each([1, 11, 23])('a received vault whose write %i is refused says the import failed and writes nothing', async (k) => {
    const net = new FakeNetwork()
    scriptedPhone(net, 'ABC234', await fixtureVaultBytes(FIXTURE_ATHLETES[0].vaultId, { passphrase: 'segreto' }), { chunkSize: 4096 })
    const db = await getDb()
    await upsertAthlete(db, 'vault-page', { displayName: 'Page' })
    const before = await dumpStore(db)
    const { w } = await mountWith(SyncReceiveModal, { open: true, vaultId: 'vault-page', displayName: 'Page', createPeer: net.createPeer })
    await w.get('[data-testid="sync-code"]').setValue('ABC234')
    await w.get('[data-testid="sync-connect"]').trigger('click')
    await until(() => expect(w.find('[data-testid="sync-passphrase"]').exists()).toBe(true))
    const refusal = refuseWrite(db, k)
    await w.get('[data-testid="sync-passphrase"]').setValue('segreto')
    await w.get('form').trigger('submit')
    await until(() => expect(w.get('[data-testid="sync-error"]').text()).toBe('Import failed. Please try again.'))
    refusal.undo()
    expect(await dumpStore(db)).toEqual(before)
    expect(w.emitted('imported')).toBeUndefined()
  })

  it.each([
    ['nobody under the code', null, 'No session found with this code.'],
    ['a phone that wants to receive', { mode: 'receive' }, 'The session is asking to receive data: the dashboard can only receive, not send.'],
    ['a phone out of order', { messages: () => [{ type: 'syncEnd' }] }, 'The app version is incompatible with the dashboard.'],
    ['a corrupted file', { messages: (b: Uint8Array) => [{ type: 'syncMeta', totalBytes: b.length, sha256: '0' }, { type: 'syncChunk', seq: 0, data: b }, { type: 'syncEnd' }] }, 'Data was corrupted during transfer. Try again with a new code.'],
    ['a file above 50 MB', { messages: () => [{ type: 'syncMeta', totalBytes: 60_000_000, sha256: '0' }] }, 'Backup too large (over 50 MB).'],
  ])('%s: back to the code with its text', async (_n, script, text) => {
    const net = new FakeNetwork()
    if (script) scriptedPhone(net, 'ABC234', new Uint8Array(10), script as any)
    const { w } = await mountWith(SyncReceiveModal, { open: true, vaultId: 'vault-page', createPeer: net.createPeer })
    await w.get('[data-testid="sync-code"]').setValue('ABC234')
    await w.get('[data-testid="sync-connect"]').trigger('click')
    await until(() => expect(w.get('[data-testid="sync-error"]').text()).toBe(text))
    expect((w.get('[data-testid="sync-code"]').element as HTMLInputElement).value).toBe('ABC234')
  })

  it('without a signalling service says that the sync service could not be reached, not that a connection was lost', async () => {
    const net = new FakeNetwork()
    net.serviceDown = 'server-error'
    scriptedPhone(net, 'ABC234', new Uint8Array(10), {})
    const { w } = await mountWith(SyncReceiveModal, { open: true, vaultId: 'vault-page', createPeer: net.createPeer })
    await w.get('[data-testid="sync-code"]').setValue('ABC234')
    await w.get('[data-testid="sync-connect"]').trigger('click')
    await until(() => expect(w.get('[data-testid="sync-error"]').text()).toBe('The sync service could not be reached. Check the network and try again.'))
    expect(net.connectAttempts).toBe(0)
  })

  it('shows the progress and cancels without a text', async () => {
    const net = new FakeNetwork()
    scriptedPhone(net, 'ABC234', new Uint8Array(3 * 1048576), { messages: (b, s) => [{ type: 'syncMeta', totalBytes: b.length, sha256: s }, { type: 'syncChunk', seq: 0, data: b.slice(0, 262144) }] })
    const { w } = await mountWith(SyncReceiveModal, { open: true, vaultId: 'vault-page', createPeer: net.createPeer })
    await w.get('[data-testid="sync-code"]').setValue('ABC234')
    await w.get('[data-testid="sync-connect"]').trigger('click')
    await until(() => expect(w.get('[data-testid="sync-size"]').text()).toBe('0.3 / 3.0 MB (8%)'))
    expect(w.get('[data-testid="sync-status"]').text()).toBe('Transferring…')
    await w.get('[data-testid="sync-cancel-transfer"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-testid="sync-error"]').exists()).toBe(false)
    expect(w.find('[data-testid="sync-code"]').exists()).toBe(true)
  })
})

describe('SyncQrLink', () => {
  it('renews the code every minute, retries every 3 s, and expires after five minutes', async () => {
    await import('qrcode')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
    const net = new FakeNetwork()
    const realTick = () => new Promise((r) => setImmediate(r))
    // The QR image is drawn by real asynchronous work between the fake timers:
    // it is given up to ten seconds of real time (the performance clock is not
    // faked), however many turns that takes on a loaded machine.
    const advance = async (ms: number, until: () => boolean = () => true) => {
      await vi.advanceTimersByTimeAsync(ms)
      const give = performance.now() + 10_000
      while (!until() && performance.now() < give) {
        await realTick()
        await vi.advanceTimersByTimeAsync(0)
      }
    }
    const attr = (name: string) => w.get('[data-testid="sync-qr"]').attributes(name)
    const { w } = await mountWith(SyncQrLink, { vaultId: 'vault-page', createPeer: net.createPeer })
    await advance(0, () => net.connectAttempts === 1)
    expect(attr('data-generation')).toBe('1')
    expect(w.get('[data-testid="sync-qr-status"]').text()).toBe('Waiting for the athlete…')
    await advance(9_000)
    expect(net.connectAttempts).toBe(4)
    await advance(51_000, () => net.peers.length === 2 && net.asked.length > 21)
    expect(attr('data-generation')).toBe('2')
    expect(net.peers[0].destroyed).toBe(true)
    expect(new Set(net.asked).size).toBe(2)
    for (let g = 3; g <= 5; g++) {
      await advance(60_000, () => net.peers.length === g)
      expect(attr('data-generation')).toBe(String(g))
    }
    await advance(60_000)
    expect(attr('data-state')).toBe('expired')
    expect(attr('data-generation')).toBe('5')
    expect(w.get('[data-testid="sync-qr-status"]').text()).toBe('No link in time. Regenerate the QR.')
    expect(w.find('[data-testid="sync-qr-image"]').exists()).toBe(false)
    const attempts = net.connectAttempts
    await advance(120_000)
    expect(net.connectAttempts).toBe(attempts)
    await w.get('[data-testid="sync-qr-regenerate"]').trigger('click')
    await advance(0, () => net.peers.length === 6)
    expect(attr('data-state')).toBe('waiting')
    expect(attr('data-generation')).toBe('6')
    w.unmount()
  })

  it('imports what the phone that scanned the QR sends', async () => {
    const net = new FakeNetwork()
    const db = await getDb()
    await upsertAthlete(db, 'vault-page', { displayName: 'Page' })
    const { w } = await mountWith(SyncQrLink, { vaultId: 'vault-page', displayName: 'Page', createPeer: net.createPeer })
    await until(() => expect(net.asked.length).toBeGreaterThan(0))
    expect(w.get('[data-testid="sync-qr-image"]').attributes('src')).toMatch(/^data:image\/png;base64,/)
    expect(net.asked[0]).toMatch(/^vtsync-[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{6}$/)
    // The phone scans the code and registers; the panel's next attempt reaches it.
    scriptedPhone(net, net.asked[0].slice(7), await fixtureVaultBytes(FIXTURE_ATHLETES[1].vaultId))
    await until(() => expect(w.emitted('imported')).toEqual([[10]]))
    expect((await db.getAll(STORES.imports))[0].fileName).toBe('sync-qr')
    expect(await getEntries(db, 'vault-page')).toHaveLength(10)
  })
})
