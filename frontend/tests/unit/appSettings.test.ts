// The settings view's own cards over a real IndexedDB store (fake-indexeddb):
// the theme's choice, store and rollback; the regional form's separators,
// preview and save; and which cards a browser and the desktop show.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import AppSettings from '../../src/views/settings/AppSettings.vue'
import AppearanceSettings from '../../src/views/settings/AppearanceSettings.vue'
import RegionalSettings from '../../src/views/settings/RegionalSettings.vue'
import { previewText, thousandsChoices, weekStartName } from '../../src/views/settings/regionalForm'
import { setTheme, themeChoice } from '../../src/composables/theme'
import { useToasts } from '../../src/composables/toasts'
import { getDb, getMeta, resetDbHandle, type StoreHandle } from '../../src/db'
import { followLanguage, regionalDefaults, regionalFormats, regionalSaved } from '../../src/format'
import { i18n } from '../../src/i18n'

const toasts = () => useToasts().toasts.map((t) => `${t.type}:${t.message}`)
let db: StoreHandle
const opts = { global: { plugins: [i18n] } }

beforeEach(async () => {
  indexedDB = new (await import('fake-indexeddb')).IDBFactory()
  resetDbHandle()
  db = await getDb()
  i18n.global.locale.value = 'en'
  setTheme('dark')
  regionalSaved.value = false
  Object.assign(regionalFormats, regionalDefaults('en'))
  useToasts().toasts.splice(0)
})
afterEach(() => {
  vi.restoreAllMocks()
  delete (globalThis as any).__VT_FORCE_SQLITE__
  delete (globalThis as any).__VT_INVOKE__
  document.body.innerHTML = ''
})

describe('appearance', () => {
  it('applies the chosen theme at once, stores it, and writes nothing for the same choice again', async () => {
    const w = mount(AppearanceSettings, opts)
    expect(w.get('[data-testid="theme-dark"]').attributes('aria-pressed')).toBe('true')
    await w.get('[data-testid="theme-light"]').trigger('click')
    expect(document.documentElement.classList.contains('light')).toBe(true)
    await vi.waitFor(async () => expect(await getMeta(db, 'theme')).toBe('light'))
    await vi.waitFor(() => expect(w.get('[data-testid="theme-light"]').attributes('disabled')).toBeUndefined())
    expect(w.get('[data-testid="theme-light"]').attributes('aria-pressed')).toBe('true')
    const put = vi.spyOn(db, 'put')
    await w.get('[data-testid="theme-light"]').trigger('click')
    await flushPromises()
    expect(put).not.toHaveBeenCalled()
  })
  it('puts the previous theme back and says so when storing fails', async () => {
    vi.spyOn(db, 'put').mockRejectedValue(new Error('disk full'))
    const w = mount(AppearanceSettings, opts)
    await w.get('[data-testid="theme-system"]').trigger('click')
    expect(themeChoice.value).toBe('system')
    expect(w.get('[data-testid="theme-dark"]').attributes('disabled')).toBeDefined()
    await vi.waitFor(() => expect(themeChoice.value).toBe('dark'))
    expect(localStorage.getItem('vt-theme')).toBe('dark')
    expect(toasts()).toEqual(['error:Something went wrong.'])
    expect(w.get('[data-testid="theme-dark"]').attributes('disabled')).toBeUndefined()
  })
})

describe('regional formats', () => {
  it.each([
    [',', ['.', "'", ' ', '']],
    ['.', [',', "'", ' ', '']],
  ])('decimal %s leaves the thousands separators %j', (decimal, left) => {
    expect(thousandsChoices(decimal)).toEqual(left)
  })
  it.each([
    ['it', { decimalSeparator: ',', thousandsSeparator: '.', currencyPosition: 'after', dateFormat: 'dd/mm/yyyy', timeFormat: '24h' }, '1.234,56 € · 06/10/2026 · 19:30'],
    ['en', { decimalSeparator: '.', thousandsSeparator: ',', currencyPosition: 'before', dateFormat: 'mm/dd/yyyy', timeFormat: '12h' }, '€1,234.56 · 10/06/2026 · 7:30 PM'],
    ['en', { decimalSeparator: ',', thousandsSeparator: ' ', currencyPosition: 'after', dateFormat: 'yyyy-mm-dd', timeFormat: '24h', currencySymbol: 'CHF' }, '1 234,56 CHF · 2026-10-06 · 19:30'],
  ])('the preview in %s of %j', (locale, form, text) => {
    expect(previewText(form, locale)).toBe(text)
    expect(regionalFormats.decimalSeparator).toBe('.')
  })
  it('names the week starts after 5, 4 and 3 October 2026', () => {
    expect(['MO', 'SU', 'SA'].map((w) => weekStartName(w as 'MO', 'en'))).toEqual(['Monday', 'Sunday', 'Saturday'])
    expect(weekStartName('MO', 'it')).toBe('lunedì')
  })
  it('drops the decimal separator from the thousands list, previews before saving, and saves distinct separators', async () => {
    const w = mount(RegionalSettings, opts)
    const thousandsOffered = () => w.get('[data-testid="thousands"]').findAll('option').map((o) => o.element.value)
    expect(thousandsOffered()).not.toContain('.')
    expect(w.get('[data-testid="preview"]').text()).toBe('Preview: €1,234.56 · 10/06/2026 · 7:30 PM')
    await w.get('[data-testid="decimal"]').setValue(',')
    expect(thousandsOffered()).not.toContain(',')
    expect((w.get('[data-testid="thousands"]').element as HTMLSelectElement).value).toBe('.')
    expect(w.get('[data-testid="preview"]').text()).toBe('Preview: €1.234,56 · 10/06/2026 · 7:30 PM')
    expect(regionalFormats.decimalSeparator).toBe('.')
    await w.get('[data-testid="save"]').trigger('click')
    await vi.waitFor(() => expect(toasts()).toHaveLength(1))
    const saved = await getMeta<Record<string, string>>(db, 'regional')
    expect(saved).toMatchObject({ decimalSeparator: ',', thousandsSeparator: '.' })
    expect(regionalFormats.decimalSeparator).toBe(',')
    expect(toasts()).toEqual(['success:Formats saved.'])
  })
  it('follows the language while nothing is saved, labels and preview included', async () => {
    const w = mount(RegionalSettings, opts)
    i18n.global.locale.value = 'it'
    followLanguage('it')
    await flushPromises()
    expect(w.get('[data-testid="preview"]').text()).toBe('Anteprima: 1.234,56 € · 06/10/2026 · 19:30')
    expect(w.get('[data-testid="week-start"]').find('option').text()).toBe('lunedì')
  })
  it('keeps the formats in force when the save fails', async () => {
    vi.spyOn(db, 'put').mockRejectedValue(new Error('disk full'))
    const w = mount(RegionalSettings, opts)
    await w.get('[data-testid="date-format"]').setValue('yyyy-mm-dd')
    await w.get('[data-testid="save"]').trigger('click')
    await vi.waitFor(() => expect(toasts()).toHaveLength(1))
    expect(regionalFormats.dateFormat).toBe('mm/dd/yyyy')
    expect(toasts()).toEqual(['error:Something went wrong.'])
  })
})

describe('the view', () => {
  it('shows the updates and check-in cards on the desktop only', async () => {
    const plain = mount(AppSettings, opts)
    expect(plain.get('h1').text()).toBe('Settings')
    expect(plain.find('[data-testid="appearance"]').exists()).toBe(true)
    expect(plain.find('[data-testid="regional"]').exists()).toBe(true)
    expect(plain.find('[data-testid="settings-right"]').exists()).toBe(false)
    expect(plain.find('[data-testid="update-settings"]').exists()).toBe(false)
    expect(plain.find('[data-testid="checkin-settings"]').exists()).toBe(false)
    plain.unmount()
    ;(globalThis as any).__VT_FORCE_SQLITE__ = true
    ;(globalThis as any).__VT_INVOKE__ = async () => { throw { code: 'crm/internal', message: '' } }
    const desk = mount(AppSettings, opts)
    await flushPromises()
    expect(desk.find('[data-testid="settings-right"] [data-testid="update-settings"]').exists()).toBe(true)
    expect(desk.find('[data-testid="settings-right"] [data-testid="checkin-settings"]').exists()).toBe(true)
  })
})
