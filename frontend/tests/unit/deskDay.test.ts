// The desk's views over a stand-in command hook, one case per thing a clerk
// meets in a day: the undo's two buttons, typed dates that cannot be read,
// lesson chips in a crowded slot, the numbered waiting list, proposed file
// names, axis ticks and the time field in the regional formats, plurals, the
// now line over the hour, initials, the banner of a new reading, the back
// link, the colour picker and the end of a resumed suspension.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import MemberForm from '../../src/components/members/MemberForm.vue'
import MemberView from '../../src/views/crm/MemberView.vue'
import SubscriptionDialog from '../../src/views/crm/members/SubscriptionDialog.vue'
import EventDialog from '../../src/views/crm/agenda/EventDialog.vue'
import LessonPanel from '../../src/views/crm/agenda/LessonPanel.vue'
import AgendaItem from '../../src/views/crm/agenda/AgendaItem.vue'
import AgendaDay from '../../src/views/crm/agenda/AgendaDay.vue'
import VisitsView from '../../src/views/crm/VisitsView.vue'
import PlansView from '../../src/views/crm/PlansView.vue'
import TrendTab from '../../src/views/crm/report/TrendTab.vue'
import CourseForm from '../../src/views/crm/classes/CourseForm.vue'
import { useConfirm } from '../../src/composables/confirm'
import { localToday } from '../../src/crm/api'
import { addDays } from '../../src/format/format'
import { followLanguage } from '../../src/format/regional'
import { i18n } from '../../src/i18n'
import { imageFileName } from '../../src/views/crm/checkin/checkinCard'
import { safeFileName } from '../../src/platform/fileName'
import { downloadBlob } from '../../src/platform/download'
import { blankPage, mountAt, toastTexts } from './viewHarness'
import { plan, subscription } from './fixtures'

type Sent = { cmd: string; args: Record<string, any> }
let sent: Sent[] = []
let answers: Record<string, (a: Record<string, any>) => unknown> = {}
let refuse: Record<string, string> = {}

function speak(lang: 'it' | 'en') {
  i18n.global.locale.value = lang
  followLanguage(lang)
}

beforeEach(() => {
  sent = []
  refuse = {}
  answers = {
    crm_course_list: () => [], crm_room_list: () => [], crm_instructor_list: () => [],
    crm_settings_get: () => ({ enrollmentFeeCents: 0, checkinPinEnabled: false, checkinTabletEnabled: false, checkinAttendanceEnabled: false, checkinPort: 8787 }),
  }
  ;(globalThis as any).__VT_INVOKE__ = async (_: string, p: Sent) => {
    sent.push(p)
    if (refuse[p.cmd]) throw { code: refuse[p.cmd], message: refuse[p.cmd] }
    const a = answers[p.cmd]
    if (!a) throw { code: 'crm/unknown-command', message: p.cmd }
    return a(p.args)
  }
  speak('it')
})
afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
  useConfirm().cancel()
  document.body.innerHTML = ''
  speak('en')
})
const calls = (cmd: string) => sent.filter((s) => s.cmd === cmd)

/** Types into a date field as a clerk does, key by key. */
async function typeDate(el: ReturnType<ReturnType<typeof mount>['get']>, text: string) {
  await el.setValue(text)
  await flushPromises()
}

describe('the undo of a visit', () => {
  it.each(['it', 'en'] as const)('asks with a confirm button that names the act and differs from cancel (%s)', async (lang) => {
    speak(lang)
    answers.crm_visits_day = () => ({
      visits: [{ visit: { id: 3, memberId: 7, at: '2026-03-02T09:15:00', direction: 'in', source: 'reception', deviceId: null, warnings: [] }, memberName: 'Rossi Ada', phone: null }],
      inside: [],
    })
    const w = mount(VisitsView, { global: { plugins: [i18n] } })
    await flushPromises()
    await w.get('[data-testid="visits-undo"]').trigger('click')
    const req = useConfirm().state.value
    expect(req).not.toBeNull()
    const cancel = req!.cancelLabel || i18n.global.t('common.cancel')
    expect(req!.confirmLabel).toBe(lang === 'it' ? 'Elimina il passaggio' : 'Delete the pass')
    expect(req!.confirmLabel).not.toBe(cancel)
    w.unmount()
  })
})

describe('a complete date that cannot be read stops the save', () => {
  it.each([
    ['en', 'mm/dd/yyyy', '14/03/1990', '“Birth date”'],
    ['it', 'dd/mm/yyyy', '31/02/1990', '«Data di nascita»'],
  ] as const)('member form in %s (%s): %s is kept, named and not saved', async (lang, _fmt, typed, named) => {
    speak(lang)
    const w = mount(MemberForm, { global: { plugins: [i18n] } })
    await w.get('[data-testid="mf-firstName"]').setValue('Ada')
    await w.get('[data-testid="mf-lastName"]').setValue('Rossi')
    const date = w.get('[data-testid="member-form"] .date-input-field')
    await typeDate(date, typed)
    expect(date.attributes('aria-invalid')).toBe('true')
    await w.get('[data-testid="member-form"]').trigger('submit')
    expect(w.emitted('save')).toBeUndefined()
    expect(w.get('[data-testid="mf-error"]').text()).toContain(named)
    expect((date.element as HTMLInputElement).value).toBe(typed)
    expect(w.get('[data-testid="member-form"]').attributes('novalidate')).toBeDefined()
    // Mended, it saves with the date.
    await typeDate(date, lang === 'en' ? '03/14/1990' : '28/02/1990')
    await w.get('[data-testid="member-form"]').trigger('submit')
    expect(w.emitted('save')?.[0][0]).toMatchObject({ firstName: 'Ada', birthDate: lang === 'en' ? '1990-03-14' : '1990-02-28' })
  })

  it('the member page does not store a member whose birth date cannot be read', async () => {
    answers.crm_member_create = (a) => ({ id: 9, ...a.input })
    const routes = [
      { name: 'crm-members', path: '/crm/iscritti', component: blankPage },
      { name: 'crm-member-new', path: '/crm/iscritti/nuovo', component: MemberView },
      { name: 'crm-member', path: '/crm/iscritti/:id', component: blankPage },
    ]
    const { w } = await mountAt(routes, '/crm/iscritti/nuovo')
    expect(w.get('[data-testid="member-back"]').text()).toBe('← Iscritti')
    await w.get('[data-testid="mf-firstName"]').setValue('Ada')
    await w.get('[data-testid="mf-lastName"]').setValue('Rossi')
    await typeDate(w.get('[data-testid="member-form"] .date-input-field'), '31/02/1990')
    await w.get('[data-testid="member-form"]').trigger('submit')
    await flushPromises()
    expect(calls('crm_member_create')).toEqual([])
    expect(toastTexts().some((x) => x.includes('Iscritto salvato'))).toBe(false)
    expect(w.get('[data-testid="mf-error"]').text()).toContain('Data di nascita')
  })

  it('the certificate form names its expiry date and sends nothing', async () => {
    answers.crm_member_overview = () => ({
      member: { id: 5, firstName: 'Ada', lastName: 'Rossi', phone: null, notes: '', athleteKey: null, archivedAt: null },
      certificate: null, current: null, history: [],
    })
    answers.crm_plan_list = () => [plan(1)]
    answers.crm_member_appointments = () => []
    answers.crm_member_bookings = () => ({ upcoming: [], past: [] })
    answers.crm_member_checkin_get = () => ({ code: 'ABCDEFGHJKLMNPQRSTUV', pin: null })
    answers.crm_member_visits = () => []
    const routes = [
      { name: 'crm-members', path: '/crm/iscritti', component: blankPage },
      { name: 'crm-member', path: '/crm/iscritti/:id', component: MemberView },
      { name: 'crm-agenda', path: '/crm/agenda', component: blankPage },
    ]
    const { w } = await mountAt(routes, '/crm/iscritti/5', { flushes: 3 })
    await typeDate(w.get('.cert-form .date-input-field'), '31/04/2026')
    const add = w.get('[data-testid="cert-add"]')
    expect(add.attributes('disabled')).toBeUndefined()
    await w.get('.cert-form').trigger('submit')
    await flushPromises()
    expect(calls('crm_certificate_add')).toEqual([])
    expect(toastTexts().at(-1)).toContain('scade il')
  })

  it.each([
    ['suspend', 'Sospeso dal'],
    ['resume', 'Ultimo giorno di sospensione'],
  ] as const)('the %s dialog names its date field', async (action, named) => {
    const sub = subscription({ id: 4, suspensions: action === 'resume' ? [{ id: 1, fromDate: localToday(), toDate: null, reason: '' }] : [] } as any)
    const w = mount(SubscriptionDialog, { props: { action, memberId: 5, subscription: sub }, global: { plugins: [i18n] } })
    await typeDate(w.get('[data-testid="date-input"]'), '31/02/2026')
    await w.get('[data-testid="sub-dialog"]').trigger('submit')
    await flushPromises()
    expect(sent.filter((s) => s.cmd.startsWith('crm_subscription_'))).toEqual([])
    expect(w.get('[data-testid="sub-error"]').text()).toContain(`«${named}»`)
    expect((w.get('[data-testid="date-input"]').element as HTMLInputElement).value).toBe('31/02/2026')
  })

  it('the event dialog names its date and keeps it', async () => {
    const w = mount(EventDialog, { props: { slot: { date: '2026-03-05', startTime: '18:00' } }, global: { plugins: [i18n] } })
    await flushPromises()
    await typeDate(w.get('[data-testid="ed-form"] .date-input-field'), '31/02/2026')
    await w.get('[data-testid="ed-save"]').trigger('click')
    await flushPromises()
    expect(calls('crm_series_create')).toEqual([])
    expect(w.get('[data-testid="ed-error"]').text()).toContain('«Data»')
  })
})

describe('the event dialog in the regional formats', () => {
  it.each([
    ['it', '18:00', '0630', '06:30'],
    ['en', '6:00 PM', '7:15 am', '07:15'],
  ] as const)('the time field follows the clock of %s', async (lang, shown, typed, sentTime) => {
    speak(lang)
    answers.crm_series_create = (a) => ({ id: 1, ...a.input })
    const w = mount(EventDialog, { props: { slot: { date: '2026-03-05', startTime: '18:00' } }, global: { plugins: [i18n] } })
    await flushPromises()
    const time = w.get('[data-testid="ed-time"]')
    expect(time.attributes('type')).toBe('text')
    expect((time.element as HTMLInputElement).value).toBe(shown)
    await time.setValue(typed)
    await w.get('[data-testid="ed-title"]').setValue('Open day')
    await w.get('[data-testid="ed-save"]').trigger('click')
    await flushPromises()
    expect(calls('crm_series_create')[0]?.args.input).toMatchObject({ startTime: sentTime, color: null })
  })

  it('a number out of range gets the program\'s own message, no browser bubble', async () => {
    const w = mount(EventDialog, { props: { slot: { date: '2026-03-05' } }, global: { plugins: [i18n] } })
    await flushPromises()
    await w.get('[data-testid="ed-kind"]').setValue('lesson')
    await w.get('[data-testid="ed-capacity"]').setValue('1000')
    await w.get('[data-testid="ed-save"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="ed-form"]').attributes('novalidate')).toBeDefined()
    expect(w.get('[data-testid="ed-error"]').text()).toBe('Il campo «Posti» vuole un numero intero da 1 a 999.')
    expect(calls('lessons_conflicts').length + calls('crm_series_create').length).toBe(0)
  })

  it.each([
    ['', '12', 'Il campo «Nome» è obbligatorio.'],
    ['Pilates', '1000', 'Il campo «Posti» vuole un numero intero da 1 a 999.'],
  ])('the course form with name %j and places %s says so in its own words', async (name, places, said) => {
    const w = mount(CourseForm, { props: { rooms: [], instructors: [] }, global: { plugins: [i18n] } })
    await w.get('[data-testid="cf-name"]').setValue(name)
    await w.get('[data-testid="cf-capacity"]').setValue(places)
    await w.get('[data-testid="course-form"]').trigger('submit')
    expect(w.get('[data-testid="course-form"]').attributes('novalidate')).toBeDefined()
    expect(w.emitted('save')).toBeUndefined()
    expect(w.get('[data-testid="cf-error"]').text()).toBe(said)
  })

  it('a new event shows its kind\'s colour for "no colour", not black, and sends none', async () => {
    const w = mount(EventDialog, { props: { slot: { date: '2026-03-05' } }, global: { plugins: [i18n] } })
    await flushPromises()
    const picker = w.get('[data-testid="ed-color"]').element as HTMLInputElement
    expect(picker.value).toBe('#94a3b8')
    await w.get('[data-testid="ed-kind"]').setValue('gym_event')
    expect(picker.value).toBe('#a78bfa')
    expect(w.get('[data-testid="ed-color-reset"]').attributes('disabled')).toBeDefined()
  })
})

describe('lessons in a crowded slot', () => {
  const lesson = {
    key: 'l7', kind: 'lesson', source: 'series', seriesId: 7, occurrenceDate: '2026-03-05', date: '2026-03-05', title: 'Pilates',
    startTime: '18:00', durationMin: 60, allDay: false, done: false, roomName: 'Sala A', capacity: 3, booked: 3, waiting: 1, toNotify: 0,
  } as any
  it('a chip puts occupancy, waiting and clash before its text, and says all on hover', () => {
    const w = mount(AgendaItem, { props: { item: lesson, conflict: true }, global: { plugins: [i18n] } })
    const order = [...w.element.children].map((c) => (c as HTMLElement).className)
    expect(order.indexOf('chip-figures')).toBeLessThan(order.indexOf('chip-text'))
    expect(w.get('[data-testid="item-places"]').text()).toBe('3/3')
    expect(w.get('[data-testid="item-waiting"]').text()).toBe('+1 in attesa')
    expect(w.get('[data-testid="item-waiting"]').attributes('data-short')).toBe('+1')
    expect(w.find('[data-testid="item-conflict"]').exists()).toBe(true)
    expect(w.attributes('title')).toBe('Pilates, Sala A · 3/3 · +1 in attesa · Si sovrappone a un altro impegno')
  })

  it('the waiting list numbers its members 1, 2, …', async () => {
    const booking = (id: number, memberName: string, status: string) => ({
      id, seriesId: 7, occurrenceDate: '2026-03-05', memberId: id, memberName, status, forced: [], promotedAt: null,
      notifiedAt: null, toNotify: false, createdAt: '', cancelledAt: null, attendedAt: null,
    })
    answers.crm_lesson_get = () => ({
      ...lesson, courseName: 'Pilates', past: false, courseId: 3, roomId: 1, instructorId: null, instructorName: null, notes: '', color: null,
      bookings: [booking(1, 'Bianchi Anna', 'booked'), booking(3, 'Verdi Ugo', 'waiting'), booking(4, 'Neri Eva', 'waiting')],
    })
    const w = mount(LessonPanel, { props: { item: { seriesId: 7, occurrenceDate: '2026-03-05' } }, global: { plugins: [i18n] } })
    await flushPromises()
    expect(w.findAll('[data-testid="lp-waiting-pos"]').map((x) => x.text())).toEqual(['1.', '2.'])
    expect(w.findAll('[data-testid="lp-waiting"]').map((x) => x.attributes('data-member'))).toEqual(['Verdi Ugo', 'Neri Eva'])
  })

  it.each([
    [18 * 60 + 2, 18],
    [17 * 60 + 55, 18],
    [18 * 60 + 40, null],
  ])('the now line at minute %i makes the hour label %s give way', (nowMinutes, covered) => {
    speak('en')
    const today = localToday()
    const w = mount(AgendaDay, {
      props: { view: 'day', days: [today], items: [], conflictKeys: new Set<string>(), today, nowMinutes, nowTime: '18:02' },
      global: { plugins: [i18n] },
    })
    const hidden = w.findAll('[data-testid="hour-label"]').filter((l) => l.classes('covered')).map((l) => l.text())
    expect(hidden).toEqual(covered === null ? [] : ['6 PM'])
  })
})

describe('file names a desktop takes', () => {
  it.each([
    ['qr-d\'angelo-&-<co>-anna-maria.png', 'qr-d\'angelo-&-co-anna-maria.png'],
    ['a:b"c/d\\e|f?g*h.csv', 'a-b-c-d-e-f-g-h.csv'],
    ['tab\there\u0007.png', 'tab-here-.png'],
    ['report-palestra-2026-03.csv', 'report-palestra-2026-03.csv'],
    ['<>', 'file'],
  ])('%j → %j', (name, out) => expect(safeFileName(name)).toBe(out))

  it('the check-in card\'s image and every saved file go through it', () => {
    const name = imageFileName({ firstName: 'Anna Maria', lastName: "D'Angelo & <Co>" })
    expect(name).toBe("qr-d'angelo-&-co-anna-maria.png")
    expect(name).not.toMatch(/[<>:"/\\|?*]/)
    const names: string[] = []
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) { names.push(this.download) })
    const made = Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => undefined })
    expect(made).toBe(URL)
    downloadBlob(new Blob(['x']), 'Report: "marzo"?.csv')
    expect(names).toEqual(['Report- -marzo-.csv'])
    click.mockRestore()
  })
})

describe('counts in the regional formats', () => {
  it.each([
    ['it', '1 mese', '2 mesi', '1 ingresso', '10 ingressi'],
    ['en', '1 month', '2 months', '1 entry', '10 entries'],
  ] as const)('the plans list writes units in the plural forms of %s', async (lang, one, two, oneEntry, tenEntries) => {
    speak(lang)
    answers.crm_plan_list = () => [
      plan(1, { durationN: 1, durationUnit: 'month' }), plan(2, { durationN: 2, durationUnit: 'month' }),
      plan(3, { rules: { entries: 1 } } as any), plan(4, { rules: { entries: 10 } } as any),
    ]
    const w = mount(PlansView, { global: { plugins: [i18n], stubs: { PageHeader: true } } })
    await flushPromises()
    const text = w.text()
    for (const s of [one, two, oneEntry, tenEntries]) expect(text).toContain(s)
    expect(text).not.toMatch(/\b1 (mesi|months|ingressi|entries)\b/)
  })

  it('the report\'s count axes step by whole units and read in the regional number format', async () => {
    answers.crm_report_monthly = () => [{
      month: '2026-02', active: 3, newMembers: 1, lost: 0, soldCents: 123456, lessonsBooked: 2, lessonsNoShow: 0, workouts: 0, visits: 1,
      provisional: false, renewed: 0, expired: 0, churnPct: null, renewalPct: null,
    }]
    const options: any[] = []
    const EChart = { props: ['option', 'height'], setup(p: any) { options.push(p) }, template: '<div />' }
    const w = mount(TrendTab, { global: { plugins: [i18n], stubs: { EChart } } })
    await flushPromises()
    const charts = options.map((p) => p.option)
    expect(charts.length).toBeGreaterThan(2)
    for (const c of charts) {
      expect(c.yAxis.minInterval).toBe(1)
      expect(typeof c.yAxis.axisLabel.formatter).toBe('function')
    }
    const counts = charts.find((c) => c.series[0].name === i18n.global.t('crm.report.col.active'))
    expect(counts.yAxis.axisLabel.formatter(1234.5)).toBe('1.234,5')
    w.unmount()
  })
})

describe('smaller points at the desk', () => {
  const inside = (id: number, memberName: string) => ({
    visit: { id, memberId: id, at: `${localToday()}T09:15:00`, direction: 'in', source: 'reception', deviceId: null, warnings: [] },
    memberName, phone: null,
  })
  it('the visits desk builds initials from first and last name, and a new reading replaces the banner', async () => {
    answers.crm_visits_day = () => ({ visits: [], inside: [inside(7, 'Rossi Ada'), inside(8, 'Bianchi Anna Maria')] })
    answers.crm_member_search = () => [{ member: { id: 7, firstName: 'Ada', lastName: 'Rossi', phone: null }, current: null, certificate: null }]
    answers.crm_visit_register = () => ({
      visit: { id: 1, memberId: 7, at: `${localToday()}T09:15:00`, direction: 'in', source: 'reception', deviceId: null, warnings: [] },
      member: { id: 7, firstName: 'Ada', lastName: 'Rossi', phone: null }, direction: 'in', warnings: [], duplicate: false,
    })
    const w = mount(VisitsView, { global: { plugins: [i18n] } })
    await flushPromises()
    expect(w.findAll('[data-testid="visits-inside-row"] .avatar').map((a) => a.text())).toEqual(['AR', 'AB'])
    await w.get('[data-testid="visits-input"]').setValue('Rossi')
    await w.get('[data-testid="visits-input"]').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(w.get('[data-testid="visits-banner-name"]').text()).toBe('Ada Rossi')
    refuse.crm_visit_register = 'crm/checkin-unknown'
    await w.get('[data-testid="visits-input"]').setValue('vtz1:ZZZZZZZZZZZZZZZZZZZZ')
    await w.get('[data-testid="visits-input"]').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(w.find('[data-testid="visits-banner"]').exists()).toBe(false)
    expect(w.get('[data-testid="visits-error"]').text()).not.toBe('')
    w.unmount()
  })

  it('the resume dialog says which day the suspension ends and when the subscription runs again', () => {
    const today = localToday()
    const sub = subscription({ id: 4, suspensions: [{ id: 1, fromDate: today, toDate: null, reason: '' }] } as any)
    const w = mount(SubscriptionDialog, { props: { action: 'resume', memberId: 5, subscription: sub }, global: { plugins: [i18n] } })
    const [y, m, d] = today.split('-')
    const [ny, nm, nd] = addDays(today, 1).split('-')
    expect(w.get('[data-testid="sub-resume-note"]').text())
      .toBe(`La sospensione termina il ${d}/${m}/${y} (quel giorno resta sospeso): l’abbonamento torna attivo dal ${nd}/${nm}/${ny}.`)
  })
})
