// The digital twin view over the browser store: the state holder's rules
// between controls (deload week and horizon, an edited week discarded by a
// phase or horizon change, a plan key that matches nothing), the week table
// and its edit, the reference 1RM, and the mounted page for an athlete with
// recent training, one whose sessions are all old, and one without any.
import 'fake-indexeddb/auto'
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { getDb } from '../../src/db'
import { STORES } from '../../src/db/names'
import { i18n } from '../../src/i18n'
import DigitalTwinView from '../../src/views/twin/DigitalTwinView.vue'
import { useDigitalTwin } from '../../src/views/twin/useDigitalTwin'
import { editedWeeklyScale, referenceOneRm, signedPercent, weekTableRows, type WeekRow } from '../../src/views/twin/twinViewRules'
import { buildTwinState, type ProgressionProposal } from '../../src/analytics/twin'
import { twinFixture, TWIN_RECENT, TWIN_STALE } from '../browser/twinFixture.mjs'
import { mountAt } from './viewHarness'

// The view reads today from the clock: the clock is held on this day.
const TODAY = '2026-03-10'

afterAll(() => vi.useRealTimers())
beforeAll(async () => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(`${TODAY}T10:00:00.000Z`))
  const db = await getDb()
  const f = twinFixture(TODAY)
  for (const a of f.athletes) await db.put(STORES.athletes, a)
  for (const e of f.entries) await db.put(STORES.entries, e)
  for (const s of f.sections) await db.put(STORES.sections, s)
})

async function loaded(vaultId: string) {
  const twin = useDigitalTwin(vaultId, TODAY)
  await twin.load()
  return twin
}

describe('view rules', () => {
  it.each([
    [0, '+0%'],
    [0.1, '+10%'],
    [-0.05, '-5%'],
    [-0.004, '0%'],
  ] as const)('signed percent of %s', (v, text) => {
    // "+" only for values ≥ 0; a value just below zero rounds to a plain 0.
    expect(signedPercent(v)).toBe(text)
  })

  it('shows the largest 1RM, ties by the name that sorts first', () => {
    const state = buildTwinState([], {}, TODAY)
    state.oneRm = {
      squat: { exerciseName: 'Squat', group: 'gambe', oneRm: 120 },
      stacco: { exerciseName: 'Stacco', group: 'schiena', oneRm: 120 },
      panca: { exerciseName: 'Panca', group: 'petto', oneRm: 90 },
    }
    expect(referenceOneRm(state)).toEqual({ exerciseName: 'Squat', oneRm: 120 })
    expect(referenceOneRm(null)).toBeNull()
  })

  const proposal = (scales: number[], deload: number[] = []): ProgressionProposal => ({
    phase: 'build', suggested: 'build', weeklyScale: scales, weeks: scales.map((scale, k) => ({ index: k + 1, scale, deload: deload.includes(k + 1) })),
    limits: { maxWeeklyRamp: 0.1, maxAcwr: 1.3, deloadEvery: 4, deloadFactor: 0.5, startFraction: 0.5, reasons: [] }, attempts: [], residual: [],
  })
  const week = (index: number, load: number, acwrEnd: number | null = 1) => ({
    index, startDay: null, endDay: null, loads: [], load, sessions: 1, strengthSessions: 0, hardSessions: 0, monotony: 0, strain: 0, acwrEnd, ctlEnd: null,
  })

  it('builds the week table against the tolerated load and halves weeks 2 to the end when week 2 goes from 200 to 100', () => {
    const rows = weekTableRows(proposal([1.1, 1.2, 1.3, 0.65], [4]), null, [week(1, 190), week(2, 200), week(3, 160), week(4, 90)], [180, 150, 170, 160])
    expect(rows.map((r) => [r.index, r.load, r.isNew])).toEqual([[1, 190, true], [2, 200, true], [3, 160, false], [4, 90, false]])
    expect(rows[0].change).toBeCloseTo(10 / 180, 9)
    const next = editedWeeklyScale(rows, 1, '100')!
    expect(next[0]).toBe(1.1)
    expect(next.slice(1)).toEqual([0.6, 0.65, 0.325])
    expect(editedWeeklyScale(rows, 1, '0')).toBeNull()
    expect(editedWeeklyScale(rows, 1, 'abc')).toBeNull()
  })

  it('leaves a week without a projected load without a load and not editable', () => {
    const rows: WeekRow[] = weekTableRows(proposal([1, 1]), null, [week(1, 100)], [])
    expect(rows[1]).toMatchObject({ index: 2, load: null, acwr: null })
    expect(editedWeeklyScale(rows, 1, '50')).toBeNull()
  })
})

describe('useDigitalTwin', () => {
  it('recomputes the scenario of each mode and keeps the rules between controls', async () => {
    const twin = await loaded(TWIN_RECENT.vaultId)
    expect(twin.ready.value).toBe(true)
    expect(twin.error.value).toBeNull()
    expect(twin.state.value!.pmc.length).toBeGreaterThan(100)
    expect(twin.scenario.value.form.some((p) => p.future)).toBe(true)
    expect(twin.profile.value?.age).toBe(42)
    expect(twin.plans.value.strength.map((p) => p.model.name)).toEqual(['Forza A', 'planAssembler.focus.fullA'])

    const before = twin.scenario.value.weeks.map((w) => w.load)
    twin.levers.value = { ...twin.levers.value, volumeDelta: 0.2 }
    twin.scenario.value.weeks.forEach((w, k) => expect(w.load).toBeCloseTo(before[k] * 1.2, 6))

    twin.horizonWeeks.value = 8
    twin.levers.value = { ...twin.levers.value, deloadAtWeek: 6 }
    twin.horizonWeeks.value = 4
    expect(twin.levers.value.deloadAtWeek).toBeNull()
    twin.resetLevers()
    expect(twin.levers.value.volumeDelta).toBe(0)

    twin.mode.value = 'advisor'
    twin.weeklyScale.value = [1, 0.5, 0.5, 0.5]
    expect(twin.effectiveWeeklyScale.value).toEqual([1, 0.5, 0.5, 0.5])
    twin.phase.value = 'maintain'
    expect(twin.weeklyScale.value).toBeNull()
    twin.weeklyScale.value = [1, 1, 1, 1]
    twin.horizonWeeks.value = 6
    expect(twin.weeklyScale.value).toBeNull()
    expect(twin.proposal.value!.weeks).toHaveLength(6)

    twin.mode.value = 'plan'
    twin.selectedStrengthKey.value = 'strength:workouts:wk-forza-a'
    const withPlan = twin.scenario.value.weeks.map((w) => w.strengthSessions)
    expect(withPlan.every((n) => n === 2)).toBe(true)
    twin.selectedStrengthKey.value = 'strength:workouts:gone'
    expect(twin.scenario.value.weeks.every((w) => w.strengthSessions === 0)).toBe(true)
  })

  it('backtests the most recent days of the history', async () => {
    const twin = await loaded(TWIN_RECENT.vaultId)
    const r = twin.runBacktest(30)
    expect(r.ok).toBe(true)
    expect(r.asOfDay).toBe(new Date(Date.parse(`${TODAY}T00:00:00Z`) - 31 * 86_400_000).toISOString().slice(0, 10))
    expect(twin.backtestResult.value).toBe(r)
    const empty = await loaded('nobody')
    expect(empty.runBacktest(30)).toEqual({ asOfDay: null, horizonDays: 30, points: [], ctlMae: null, ctlBias: null, ok: false })
  })
})

describe('DigitalTwinView', () => {
  async function mountFor(vaultId: string) {
    const { w: wrapper } = await mountAt([{ name: 'twin', path: '/a/:vaultId/twin', component: DigitalTwinView }], `/a/${vaultId}/twin`,
      { stubs: { EChart: true }, attachTo: document.body, flushes: 0 })
    for (let i = 0; i < 20 && !wrapper.find('[data-testid="twin-header"]').exists(); i++) {
      await flushPromises()
      await new Promise((r) => setTimeout(r, 20))
    }
    return wrapper
  }
  const has = (w: any, id: string) => w.find(`[data-testid="${id}"]`).exists()

  it('shows the header, the panel, the charts, the risks and the backtest for recent training', async () => {
    i18n.global.locale.value = 'en'
    const w = await mountFor(TWIN_RECENT.vaultId)
    expect(['twin-panel', 'twin-charts', 'twin-risk', 'twin-backtest', 'twin-disclaimer'].map((id) => has(w, id))).toEqual([true, true, true, true, true])
    expect(has(w, 'twin-stale')).toBe(false)
    expect(w.find('[data-testid="twin-onerm"]').text()).toMatch(/^\d+ kg · /)
    // The charts: exercises named as stored (as in the header), legends on one scrolling row above the plot,
    // and the plot of the form chart low enough for the "today" label to stand under the legend.
    const option = (id: string) => (w.findAllComponents({ name: 'EChart' }).find((c: any) => c.attributes('data-testid') === id)!.props() as any).option
    const header = w.find('[data-testid="twin-onerm"]').text().replace(/^\d+ kg · /, '')
    const strength = option('twin-chart-strength')
    expect(strength.series.map((x: any) => x.name)).toContain(header)
    expect(strength.series[1].name).toBe(header)
    expect([strength.legend.type, strength.grid.top]).toEqual(['scroll', 40])
    const form = option('twin-chart-form')
    expect([form.legend.type, form.grid.top]).toEqual(['scroll', 44])
    expect(form.series.find((x: any) => x.id === 'scenario').markLine.label.formatter).toBe('today')
    await w.find('[data-testid="twin-mode-plan"]').trigger('click')
    // Plans by name; the active plan by its title in words.
    expect(w.findAll('[data-testid="twin-plan-strength"] option').map((o) => o.text())).toEqual(['none', 'Forza A', 'Full Body A'])
    expect(w.findAll('[data-testid="twin-plan-cardio"] option').map((o) => o.text())).toEqual(['none', 'Fondo lento'])
    await w.find('[data-testid="twin-mode-advisor"]').trigger('click')
    expect(w.find('[data-testid="twin-goal"]').text()).toContain('Strength')
    expect(w.findAll('[data-testid^="twin-week-"][data-testid$="-load"]').length).toBe(4)
    await w.find('[data-testid="twin-calibration-run"]').trigger('click')
    expect(w.find('[data-testid="twin-calibration-text"]').text()).toMatch(/^average error \d+\.\d CTL at 30 days · tends to (over|under)estimate$/)
    w.unmount()
  }, 20_000)

  it('shows "No recent training" for old sessions until a lever sets a rate', async () => {
    const w = await mountFor(TWIN_STALE.vaultId)
    expect(w.find('[data-testid="twin-stale"]').text()).toContain('No recent training')
    // The last session was on Wednesday 28 January.
    expect(w.find('[data-testid="twin-stale"]').text()).toContain("hasn't trained in 41 days")
    expect(has(w, 'twin-panel')).toBe(true)
    expect(has(w, 'twin-charts')).toBe(false)
    const slider = w.find('[data-testid="twin-lever-strength"]')
    ;(slider.element as HTMLInputElement).value = '2'
    await slider.trigger('input')
    expect(has(w, 'twin-charts')).toBe(true)
    w.unmount()
  })

  it('shows "Not enough data to project" without sessions, and the calibration as unavailable', async () => {
    const w = await mountFor('nobody')
    expect(has(w, 'twin-empty')).toBe(true)
    expect(has(w, 'twin-panel')).toBe(false)
    expect(w.find('[data-testid="twin-confidence"] [data-level]').text()).toBe('Low')
    await w.find('[data-testid="twin-calibration-run"]').trigger('click')
    expect(w.find('[data-testid="twin-calibration-text"]').text()).toBe('Not enough history to calibrate on this athlete')
    w.unmount()
  })
})
