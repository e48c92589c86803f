import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import DateInput from '../../src/components/DateInput.vue'
import FileDropZone from '../../src/components/FileDropZone.vue'
import KpiStat from '../../src/components/KpiStat.vue'
import MemberAvatar from '../../src/components/MemberAvatar.vue'
import DocPage from '../../src/components/DocPage.vue'
import Icon from '../../src/components/Icon.vue'
import { dateLayout, maskDate, readDate, writeDate } from '../../src/components/dateMask'
import { formatMoney } from '../../src/format/format'
import { regionalFormats } from '../../src/format/regional'
import { i18n } from '../../src/i18n'

const plugins = { global: { plugins: [i18n] } }
afterEach(() => {
  regionalFormats.dateFormat = 'dd/mm/yyyy'
})

describe('date masking and reading', () => {
  it.each([
    ['dd/mm/yyyy', '06102026', '06/10/2026'],
    ['dd/mm/yyyy', '0610', '06/10'],
    ['dd/mm/yyyy', '061', '06/1'],
    ['dd/mm/yyyy', '06/', '06'],
    ['dd/mm/yyyy', '0610202699', '06/10/2026'],
    ['yyyy-mm-dd', '20260230', '2026-02-30'],
    ['dd.mm.yyyy', 'a1b2c3d4e5f6g7h8', '12.34.5678'],
  ])('%s: %s shows %s', (f, typed, shown) => {
    expect(maskDate(typed, f)).toBe(shown)
  })
  it.each([
    ['2026-02-30', 'yyyy-mm-dd', ''],
    ['2024-02-29', 'yyyy-mm-dd', '2024-02-29'],
    ['2023-02-29', 'yyyy-mm-dd', ''],
    ['1900-02-29', 'yyyy-mm-dd', ''],
    ['06/10/2026', 'dd/mm/yyyy', '2026-10-06'],
    ['10/06/2026', 'mm/dd/yyyy', '2026-10-06'],
    ['06/10/0000', 'dd/mm/yyyy', ''],
    ['6/10/2026', 'dd/mm/yyyy', ''],
    ['06/10', 'dd/mm/yyyy', ''],
  ])('reads %s in %s as %j', (text, f, iso) => {
    expect(readDate(text, f)).toBe(iso)
  })
  it('layout and writing', () => {
    expect(dateLayout('dd.mm.yyyy')).toEqual({ sep: '.', parts: [{ key: 'd', size: 2 }, { key: 'm', size: 2 }, { key: 'y', size: 4 }] })
    expect(writeDate('2026-10-06', 'mm/dd/yyyy')).toBe('10/06/2026')
    expect(writeDate('nope', 'mm/dd/yyyy')).toBe('')
  })
})

describe('DateInput', () => {
  const field = (w: ReturnType<typeof mount>) => w.get('[data-testid="date-input"]').element as HTMLInputElement

  it('masks, emits and marks an impossible date invalid', async () => {
    regionalFormats.dateFormat = 'yyyy-mm-dd'
    const w = mount(DateInput, { ...plugins, props: { modelValue: '' } })
    await w.get('[data-testid="date-input"]').setValue('20260230')
    expect(field(w).value).toBe('2026-02-30')
    expect(w.emitted('update:modelValue')!.at(-1)).toEqual([''])
    expect(field(w).getAttribute('aria-invalid')).toBe('true')
    await w.get('[data-testid="date-input"]').setValue('20240229')
    expect(w.emitted('update:modelValue')!.at(-1)).toEqual(['2024-02-29'])
    expect(field(w).getAttribute('aria-invalid')).toBe('false')
  })
  it('rewrites the text when the format changes', async () => {
    const w = mount(DateInput, { ...plugins, props: { modelValue: '2026-10-06' } })
    expect(field(w).value).toBe('06/10/2026')
    regionalFormats.dateFormat = 'mm/dd/yyyy'
    await nextTick()
    await nextTick()
    expect(field(w).value).toBe('10/06/2026')
  })
  it('an empty value is not invalid; attributes go to the field and class to the wrapper', () => {
    const w = mount(DateInput, { ...plugins, props: { modelValue: '' }, attrs: { class: 'wrap', id: 'd1', disabled: true } })
    expect(field(w).value).toBe('')
    expect(field(w).getAttribute('aria-invalid')).toBe('false')
    expect(field(w).id).toBe('d1')
    expect(w.classes()).toContain('wrap')
    expect(w.get('[data-testid="date-picker"]').attributes('disabled')).toBeDefined()
  })
})

describe('small components', () => {
  it('MemberAvatar without names shows "?"', () => {
    const w = mount(MemberAvatar, { props: { id: 5 } })
    expect(w.text()).toBe('?')
    expect(w.attributes('aria-hidden')).toBe('true')
  })
  it('Icon draws nothing for an unknown name', () => {
    expect(mount(Icon, { props: { name: 'nope' } }).find('path').exists()).toBe(false)
    expect(mount(Icon, { props: { name: 'qr' } }).find('path').exists()).toBe(true)
  })
  it('FileDropZone emits only the first dropped file', async () => {
    const w = mount(FileDropZone, plugins)
    const files = [new File(['a'], 'a.vtbackup'), new File(['b'], 'b'), new File(['c'], 'c')]
    await w.get('[data-testid="file-drop-zone"]').trigger('drop', { dataTransfer: { files } })
    expect(w.emitted('file')).toEqual([[files[0]]])
    expect(w.text()).toContain('.vtbackup')
  })
  it('DocPage without sections shows no contents card', () => {
    const w = mount(DocPage, { ...plugins, props: { title: 'T' } })
    expect(w.find('[data-testid="doc-contents"]').exists()).toBe(false)
  })
  it('KpiStat counts up from 0 again when its value changes', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] })
    const w = mount(KpiStat, { props: { label: 'L', value: 10 } })
    expect(w.get('[data-testid="kpi-value"]').text()).toBe('0')
    vi.advanceTimersByTime(800)
    await nextTick()
    expect(w.get('[data-testid="kpi-value"]').text()).toBe('10')
    await w.setProps({ value: 20 })
    expect(w.get('[data-testid="kpi-value"]').text()).toBe('0')
    vi.advanceTimersByTime(800)
    await nextTick()
    expect(w.get('[data-testid="kpi-value"]').text()).toBe('20')
    vi.useRealTimers()
  })
  it('KpiStat never counts below 0 when a frame stamp lies before its start', async () => {
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb))
    vi.stubGlobal('cancelAnimationFrame', () => {})
    vi.spyOn(performance, 'now').mockReturnValue(1000)
    try {
      const w = mount(KpiStat, { props: { value: 100 } })
      const text = async (stamp: number) => {
        frames.shift()!(stamp)
        await nextTick()
        return w.get('[data-testid="kpi-value"]').text()
      }
      expect(await text(900)).toBe('0')
      expect(await text(1350)).toBe('88')
      expect(await text(1700)).toBe('100')
      expect(frames).toHaveLength(0)
    } finally {
      vi.restoreAllMocks()
      vi.unstubAllGlobals()
    }
  })
  it('KpiStat writes its final value in the formats in force, also when they change after the count-up', async () => {
    const before = { ...regionalFormats }
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] })
    try {
      Object.assign(regionalFormats, { currencyPosition: 'after', decimalSeparator: ',', thousandsSeparator: '.' })
      const w = mount(KpiStat, { props: { value: 123456, format: (n: number) => formatMoney(n) } })
      vi.advanceTimersByTime(800)
      await nextTick()
      expect(w.get('[data-testid="kpi-value"]').text()).toBe('1.234,56 €')
      // The saved formats load after the figure has mounted and counted up.
      Object.assign(regionalFormats, { currencyPosition: 'before', decimalSeparator: '.', thousandsSeparator: ',' })
      await nextTick()
      expect(w.get('[data-testid="kpi-value"]').text()).toBe('€1,234.56')
    } finally {
      Object.assign(regionalFormats, before)
      vi.useRealTimers()
    }
  })
})
