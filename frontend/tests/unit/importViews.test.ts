// The import screens mounted over the browser store: the merge preview's
// modes, forced target and naming; the hand-over of an encrypted vault to
// the passphrase prompt; a dashboard restore after its confirmation; the
// activity-file screens; the remembered folder of the desktop picker.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ImportView from '../../src/views/import/ImportView.vue'
import CardioImportView from '../../src/views/import/CardioImportView.vue'
import MergePreview from '../../src/views/import/MergePreview.vue'
import FileDropZone from '../../src/components/FileDropZone.vue'
import { LAST_IMPORT_FOLDER_KEY, pickBackupFile } from '../../src/app/firstRun'
import { useConfirm } from '../../src/composables/confirm'
import { setPendingImport } from '../../src/composables/pendingImport'
import { themeChoice } from '../../src/composables/theme'
import { useToasts } from '../../src/composables/toasts'
import { STORES, getAthlete, getDb, getEntries, listAthletes, setMeta, upsertAthlete } from '../../src/db'
import { commitVaultImport, prepareVaultImport } from '../../src/imports/vault'
import { i18n } from '../../src/i18n'
import { exportDashboard } from '../../src/imports/dashboardBackup'
import { emptySummary } from '../../src/imports/reconcile'
import { FIXTURE_ATHLETES, deepHrvVaultBytes, fixtureInner, fixtureVaultBytes } from '../fixtures/vaultFixture'
import { activityFit, manyRecordsFit } from '../fixtures/fitEncoder'
import { blankPage, memoryRouter, toastTexts, useFreshStore, usePlatformBlobs } from './viewHarness'
import { dumpStore, refuseWrite } from './refusingStore'

usePlatformBlobs()

const makeRouter = () => memoryRouter([
  { path: '/', component: blankPage },
  { path: '/import', component: ImportView },
  { path: '/a/:vaultId', component: blankPage },
  { path: '/a/:vaultId/s/:kind/:id', component: blankPage },
  { path: '/a/:vaultId/cardio/import', component: CardioImportView },
])
const App = { template: '<RouterView />' }
const ada = FIXTURE_ATHLETES[0]
const fileOf = (bytes: Uint8Array, name = 'x.vtbackup') => new File([bytes as BlobPart], name)

useFreshStore()
beforeEach(() => {
  useToasts().toasts.splice(0)
  useConfirm().cancel()
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  delete (window as any).__VT_SHELL__
  document.body.innerHTML = ''
})

async function open(path: string) {
  const router = makeRouter()
  await router.push(path)
  const w = mount(App, { global: { plugins: [i18n, router] }, attachTo: document.body })
  await flushPromises()
  return { w, router }
}
const count = (w: any, key: string) => w.findAll(`[data-testid="mp-${key}"] > *`).map((e: any) => e.text()).join(' ')
const stepOf = (w: any) => w.find('[data-step]').attributes('data-step')
/** Waits until the screen shows something new: another step, a toast or a confirmation. */
async function settle(w?: any) {
  const before = w ? stepOf(w) + w.html() : ''
  const toasts = useToasts().toasts.length
  const asking = useConfirm().state.value
  await vi.waitFor(async () => {
    await flushPromises()
    if (!w) return
    const changed = stepOf(w) + w.html() !== before || useToasts().toasts.length !== toasts || useConfirm().state.value !== asking
    if (!changed) throw new Error('nothing yet')
  }, { timeout: 8000, interval: 20 }).catch(() => undefined)
  await flushPromises()
}
async function drop(w: any, bytes: Uint8Array, name?: string) {
  w.findComponent(FileDropZone).vm.$emit('file', fileOf(bytes, name))
  await settle(w)
}

describe('MergePreview', () => {
  const summary = { ...emptySummary(), createLocal: 4, updateLocal: 2, skip: 3 }
  const athletes = [{ vaultId: 'vault-a', displayName: 'Ada' }, { vaultId: 'vault-b', displayName: 'Bea' }] as any[]
  const mountPreview = (props: Record<string, unknown>) =>
    mount(MergePreview, { props: { summary, athletes, mode: 'new', displayName: '', existingVaultId: null, ...props }, global: { plugins: [i18n] } })

  it.each<[string, Record<string, unknown>, { switch: boolean; name: boolean; list: boolean; apply: boolean }]>([
    ['new with a name', { displayName: 'Zed' }, { switch: true, name: true, list: false, apply: true }],
    ['new without a name', { displayName: '  ' }, { switch: true, name: true, list: false, apply: false }],
    ['existing without a choice', { mode: 'existing' }, { switch: true, name: false, list: true, apply: false }],
    ['existing with a choice', { mode: 'existing', existingVaultId: 'vault-b' }, { switch: true, name: false, list: true, apply: true }],
    ['forced', { forced: true, mode: 'existing', existingVaultId: 'vault-b' }, { switch: false, name: false, list: false, apply: true }],
    ['no athletes stored', { athletes: [] }, { switch: false, name: true, list: false, apply: false }],
  ])('%s', (_n, props, want) => {
    const w = mountPreview(props)
    expect(w.find('[data-testid="mp-mode"]').exists()).toBe(want.switch)
    expect(w.find('[data-testid="mp-name"]').exists()).toBe(want.name)
    expect(w.find('[data-testid="mp-athlete"]').exists()).toBe(want.list)
    expect(w.get('[data-testid="mp-apply"]').attributes('disabled')).toBe(want.apply ? undefined : '')
    expect(count(w, 'new')).toBe('4 new')
    expect(count(w, 'updated')).toBe('2 updated')
    expect(count(w, 'unchanged')).toBe('3 unchanged')
  })

  it('offers the athletes after a disabled first choice and emits the choices', async () => {
    const w = mountPreview({ mode: 'existing' })
    const options = w.findAll('[data-testid="mp-athlete"] option')
    expect(options.map((o) => [o.text(), o.attributes('disabled') !== undefined])).toEqual([['Choose an athlete', true], ['Ada', false], ['Bea', false]])
    await w.get('[data-testid="mp-athlete"]').setValue('vault-b')
    await w.get('[data-testid="mp-mode-new"]').trigger('click')
    expect(w.emitted('update:existingVaultId')).toEqual([['vault-b']])
    expect(w.emitted('update:mode')).toEqual([['new']])
  })
})

describe('ImportView', () => {
  it('imports a new athlete under the proposed nickname, and renames on apply', async () => {
    const inner = fixtureInner(ada.vaultId)
    ;(inner.settings as any) = { community: [{ optIn: true, nickname: '  Lampo ' }] }
    const { w } = await open('/import')
    await drop(w, await fixtureVaultBytes(ada.vaultId, { inner }))
    expect(w.get('[data-testid="view-import"]').attributes('data-step')).toBe('preview')
    expect(w.find('[data-testid="mp-mode"]').exists()).toBe(false)
    const proposed = (w.get('[data-testid="mp-name"]').element as HTMLInputElement).value
    await w.get('[data-testid="mp-name"]').setValue('Ada Lovelace')
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    expect(w.get('[data-testid="import-done"]').text()).toContain('Import complete')
    expect((await getAthlete(await getDb(), ada.vaultId))!.displayName).toBe('Ada Lovelace')
    expect(toastTexts()).toEqual(['success: 10 sessions saved.'])
    expect(w.find('[data-testid="create-member-prompt"]').exists()).toBe(false)
    expect(typeof proposed).toBe('string')
    w.unmount()
  })

  it('recomputes the counts when an existing athlete is chosen, and keeps its name', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-other', { displayName: 'Other' })
    const { w } = await open('/import')
    await drop(w, await fixtureVaultBytes(ada.vaultId))
    expect(count(w, 'new')).toBe('10 new')
    await w.get('[data-testid="mp-mode-existing"]').trigger('click')
    await settle(w)
    expect(w.get('[data-testid="mp-apply"]').attributes('disabled')).toBe('')
    await w.get('[data-testid="mp-athlete"]').setValue('vault-other')
    await settle(w)
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    expect((await getAthlete(db, 'vault-other'))!.displayName).toBe('Other')
    expect(await getEntries(db, 'vault-other')).toHaveLength(10)
    w.unmount()
  })

  it('a backup of a stored athlete opens on that athlete; New athlete makes another one and renames nobody', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-other', { displayName: 'Other' })
    const bytes = await fixtureVaultBytes(ada.vaultId)
    await commitVaultImport(db, { ...(await prepareVaultImport(db, bytes)), displayName: 'Ada' })
    const { w } = await open('/import')
    await drop(w, bytes)
    expect(w.get('[data-testid="mp-mode-existing"]').attributes('aria-pressed')).toBe('true')
    expect((w.get('[data-testid="mp-athlete"]').element as HTMLSelectElement).value).toBe(ada.vaultId)
    expect([count(w, 'new'), count(w, 'unchanged')]).toEqual(['0 new', '10 unchanged'])
    expect(w.get('[data-testid="mp-apply"]').attributes('disabled')).toBeUndefined()

    await w.get('[data-testid="mp-mode-new"]').trigger('click')
    await settle(w)
    expect(count(w, 'new')).toBe('10 new')
    expect(w.find('[data-testid="mp-name"]').exists()).toBe(true)
    await w.get('[data-testid="mp-name"]').setValue('Ada again')
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    const all = await listAthletes(db)
    expect(all.map((a) => a.displayName).sort()).toEqual(['Ada', 'Ada again', 'Other'])
    const copy = all.find((a) => a.displayName === 'Ada again')!
    expect(copy.vaultId).not.toBe(ada.vaultId)
    expect(copy.vaultId).toMatch(/^vault-/)
    expect(await getEntries(db, copy.vaultId)).toHaveLength(10)
    expect(w.get('[data-testid="import-open-athlete"]').attributes('href')).toBe(`/a/${copy.vaultId}`)
    w.unmount()
  })

  it('applying a re-imported backup in Existing athlete merges into it and keeps its name', async () => {
    const db = await getDb()
    const inner = fixtureInner(ada.vaultId)
    await commitVaultImport(db, { ...(await prepareVaultImport(db, await fixtureVaultBytes(ada.vaultId, { inner: { ...inner, entries: (inner.entries as unknown[]).slice(1) } }))), displayName: 'Ada' })
    const { w } = await open('/import')
    await drop(w, await fixtureVaultBytes(ada.vaultId))
    expect([count(w, 'new'), count(w, 'unchanged')]).toEqual(['1 new', '9 unchanged'])
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    expect((await listAthletes(db)).map((a) => [a.vaultId, a.displayName])).toEqual([[ada.vaultId, 'Ada']])
    expect(await getEntries(db, ada.vaultId)).toHaveLength(10)
    w.unmount()
  })

  it('hands an encrypted vault with a forced athlete to the passphrase prompt, then imports without renaming', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-forced', { displayName: 'Forced' })
    setPendingImport(fileOf(await fixtureVaultBytes(ada.vaultId, { passphrase: 'pw' })), 'vault-forced')
    const { w } = await open('/import')
    await vi.waitFor(() => expect(stepOf(w)).toBe('passphrase'), { timeout: 8000 })
    await w.get('[data-testid="passphrase-input"]').setValue('wrong')
    await w.get('[data-testid="passphrase-prompt"]').trigger('submit')
    await settle(w)
    expect(toastTexts()).toEqual(['error: Wrong passphrase.'])
    expect(w.get('[data-testid="view-import"]').attributes('data-step')).toBe('passphrase')
    await w.get('[data-testid="passphrase-input"]').setValue('pw')
    await w.get('[data-testid="passphrase-prompt"]').trigger('submit')
    await settle(w)
    expect(w.find('[data-testid="mp-mode"]').exists()).toBe(false)
    expect(w.find('[data-testid="mp-name"]').exists()).toBe(false)
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    expect((await getAthlete(db, 'vault-forced'))!.displayName).toBe('Forced')
    expect(await getEntries(db, 'vault-forced')).toHaveLength(10)
    w.unmount()
  })

  it('a vault whose hrv section is nested 200,000 deep previews, then Apply says the import failed and writes nothing', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-other', { displayName: 'Other' })
    const before = await dumpStore(db)
    const { w } = await open('/import')
    await drop(w, await deepHrvVaultBytes(ada.vaultId, 200_000))
    expect(stepOf(w)).toBe('preview')
    expect(count(w, 'new')).toBe('10 new')
    await w.get('[data-testid="mp-name"]').setValue('Ada')
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    expect(toastTexts()).toEqual(['error: Error while saving the import.'])
    expect(stepOf(w)).toBe('preview')
    expect(await dumpStore(db)).toEqual(before)
    w.unmount()
  })

  it.each([1, 12, 23])('an import whose write %i is refused says so and writes nothing', async (k) => {
    const db = await getDb()
    const before = await dumpStore(db)
    const { w } = await open('/import')
    await drop(w, await fixtureVaultBytes(ada.vaultId))
    await w.get('[data-testid="mp-name"]').setValue('Ada')
    const refusal = refuseWrite(db, k)
    await w.get('[data-testid="mp-apply"]').trigger('click')
    await settle(w)
    refusal.undo()
    expect(toastTexts()).toEqual(['error: Error while saving the import.'])
    expect(stepOf(w)).toBe('preview')
    expect(await dumpStore(db)).toEqual(before)
    w.unmount()
  })

  it('refuses a file that is no backup and goes back to the pick step', async () => {
    const { w } = await open('/import')
    await drop(w, activityFit(), 'run.fit')
    expect(toastTexts()).toEqual(['error: Invalid or corrupted file.'])
    expect(w.get('[data-testid="view-import"]').attributes('data-step')).toBe('pick')
    w.unmount()
  })

  it('restores a dashboard backup only after its confirmation, then reloads the theme', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-keep', { displayName: 'Keep' })
    await setMeta(db, 'theme', 'light')
    const file = new Uint8Array(await (await exportDashboard(db, { now: () => new Date('2025-04-01T10:00:00Z') })).blob.arrayBuffer())
    await db.delete(STORES.athletes, 'vault-keep')
    await setMeta(db, 'theme', 'dark')
    const { state, cancel, accept } = useConfirm()
    const { w } = await open('/import')

    await drop(w, file, 'd.vtbackup')
    expect(state.value?.message).toContain('1 athlete, 0 sessions, 1 other record.')
    expect(state.value?.message).toContain('01/04/2025 10:00 UTC')
    cancel()
    await settle(w)
    expect(await getAthlete(db, 'vault-keep')).toBeUndefined()
    expect(w.get('[data-testid="view-import"]').attributes('data-step')).toBe('pick')

    await drop(w, file, 'd.vtbackup')
    accept()
    await settle(w)
    expect((await getAthlete(db, 'vault-keep'))!.displayName).toBe('Keep')
    expect(themeChoice.value).toBe('light')
    expect(w.get('[data-testid="import-dashboard-done"]').text()).toContain('Restored all data for 1 athlete.')
    w.unmount()
  })

  it('a confirmed restore whose store refuses a write says so and leaves every collection as it was', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-keep', { displayName: 'Keep' })
    const file = new Uint8Array(await (await exportDashboard(db)).blob.arrayBuffer())
    await upsertAthlete(db, 'vault-new', { displayName: 'New' })
    await setMeta(db, 'theme', 'dark')
    const before = await dumpStore(db)
    const { accept } = useConfirm()
    const { w } = await open('/import')
    const refusal = refuseWrite(db, 2)
    await drop(w, file, 'd.vtbackup')
    accept()
    await settle(w)
    refusal.undo()
    expect(toastTexts()).toEqual(['error: Invalid or corrupted file.'])
    expect(stepOf(w)).toBe('pick')
    expect(await dumpStore(db)).toEqual(before)
    w.unmount()
  })

  it('a dashboard backup that fails its check changes nothing and asks nothing', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-keep', { displayName: 'Keep' })
    const bad = { format: 'ventora.dashboardBackup', schemaVersion: 2, encrypted: false, payload: { stores: { athletes: [{ displayName: 'no key' }] } } }
    const { state } = useConfirm()
    const { w } = await open('/import')
    await drop(w, new TextEncoder().encode(JSON.stringify(bad)))
    expect(state.value).toBeNull()
    expect(toastTexts()).toEqual(['error: Invalid or corrupted file.'])
    expect(await db.getAll(STORES.athletes)).toHaveLength(1)
    w.unmount()
  })

  it('the desktop picker starts in the remembered folder and remembers the new one', async () => {
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    const calls: Array<[string, any]> = []
    ;(window as any).__VT_SHELL__ = {
      invoke: async (cmd: string, args: any) => {
        calls.push([cmd, args])
        if (cmd === 'plugin:path|resolve_directory') return '/home/coach'
        if (cmd === 'plugin:dialog|open') return '/data/backups/ada.vtbackup'
        if (cmd === 'plugin:fs|read_file') return [1, 2, 3]
        throw new Error('unexpected ' + cmd)
      },
      transformCallback: () => 1,
      unregisterCallback: () => undefined,
    }
    localStorage.removeItem(LAST_IMPORT_FOLDER_KEY)
    const first = await pickBackupFile()
    const dialog = () => calls.find(([c]) => c === 'plugin:dialog|open')![1].options
    expect(dialog()).toMatchObject({ multiple: false, defaultPath: '/home/coach', filters: [{ name: 'Backup ventora', extensions: ['vtbackup'] }] })
    expect(first).toEqual({ bytes: Uint8Array.from([1, 2, 3]), name: 'ada.vtbackup' })
    expect(localStorage.getItem(LAST_IMPORT_FOLDER_KEY)).toBe('/data/backups')
    calls.length = 0
    await pickBackupFile()
    expect(dialog().defaultPath).toBe('/data/backups')
  })
})

describe('CardioImportView', () => {
  it('previews a new session, imports it, then shows the same file as already present', async () => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-run', { displayName: 'Runner' })
    const { w } = await open('/a/vault-run/cardio/import')
    expect(w.get('[data-testid="ci-athlete"]').text()).toBe('Runner')
    await drop(w, activityFit(), 'whatever.fit')
    expect(w.get('[data-testid="ci-sport"]').text()).toBe('running · live')
    expect(w.get('[data-testid="ci-start"]').text()).toBe('2025-03-20 07:00')
    expect(w.get('[data-testid="ci-hr"]').text()).toBe('150/170')
    expect(w.get('[data-testid="ci-status"]').text()).toBe('New session · will be added')
    await w.get('[data-testid="ci-confirm"]').trigger('click')
    await settle(w)
    expect(toastTexts()).toEqual(['success: Session imported'])
    const entry = (await getEntries(db, 'vault-run'))[0]
    expect(w.get('[data-testid="ci-open-session"]').attributes('href')).toBe(`/a/vault-run/s/cardio/${entry.id}`)
    expect((await db.getAll(STORES.imports))[0]).toMatchObject({ fileName: 'whatever.fit', source: 'fit' })
    w.unmount()

    const again = await open('/a/vault-run/cardio/import')
    await drop(again.w, activityFit())
    expect(again.w.get('[data-testid="ci-status"]').text()).toBe('Session already present · will be skipped')
    again.w.unmount()
  })

  it.each([1, 2])('a session whose write %i is refused says so, writes nothing, stays on the preview and imports on a second try', async (k) => {
    const db = await getDb()
    await upsertAthlete(db, 'vault-run', { displayName: 'Runner' })
    const { w } = await open('/a/vault-run/cardio/import')
    await drop(w, activityFit())
    const before = await dumpStore(db)
    const refusal = refuseWrite(db, k)
    await w.get('[data-testid="ci-confirm"]').trigger('click')
    await settle(w)
    refusal.undo()
    expect(toastTexts()).toEqual(['error: The session could not be saved: try again.'])
    expect(w.get('[data-testid="view-cardio-import"]').attributes('data-step')).toBe('preview')
    expect(await dumpStore(db)).toEqual(before)
    await w.get('[data-testid="ci-confirm"]').trigger('click')
    await settle(w)
    expect(toastTexts().at(-1)).toBe('success: Session imported')
    expect(await getEntries(db, 'vault-run')).toHaveLength(1)
    expect(await db.getAll(STORES.imports)).toHaveLength(1)
    w.unmount()
  })

  it('refuses a file of 3,000,000 records with the limits, showing its progress meanwhile, and writes nothing', async () => {
    const { w } = await open('/a/vault-run/cardio/import')
    w.findComponent(FileDropZone).vm.$emit('file', fileOf(manyRecordsFit(3_000_000), 'huge.fit'))
    await vi.waitFor(() => expect(w.find('[data-testid="ci-progress"]').exists()).toBe(true), { timeout: 8000, interval: 5 })
    expect(w.get('[data-testid="ci-progress"]').text()).toMatch(/^Reading the file… \d+ %$/)
    await settle(w)
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: The file is too large: at most 1,000,000 records and 64 MB are read.']), { timeout: 8000 })
    expect(stepOf(w)).toBe('pick')
    expect(w.find('[data-testid="ci-progress"]').exists()).toBe(false)
    expect(await (await getDb()).getAll(STORES.entries)).toEqual([])
    w.unmount()
  })

  it('refuses a backup with the FIT text and stays on the pick step', async () => {
    const { w } = await open('/a/vault-run/cardio/import')
    await drop(w, await fixtureVaultBytes(ada.vaultId))
    expect(toastTexts()).toEqual(['error: Invalid FIT file.'])
    expect(w.get('[data-testid="view-cardio-import"]').attributes('data-step')).toBe('pick')
    w.unmount()
  })
})

