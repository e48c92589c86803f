// Plan storage over a real IndexedDB (fake-indexeddb) and the plan list with
// its editors mounted on it.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { getDb, getSection, putSection, resetDbHandle, type StoreHandle } from '../../src/db'
import { ACTIVE_PLAN_DELETE_ERROR, usePlans } from '../../src/composables/usePlans'
import { useConfirm } from '../../src/composables/confirm'
import { useToasts } from '../../src/composables/toasts'
import { restoreDraggedRow } from '../../src/composables/useSortable'
import { i18n } from '../../src/i18n'
import PlanList from '../../src/components/plans/PlanList.vue'
import StrengthExerciseList from '../../src/components/plans/StrengthExerciseList.vue'

const V = 'athlete-001'
let db: StoreHandle

const exercise = (id: string, name: string, extra: Record<string, unknown> = {}) =>
  ({ id, name, sets: 4, reps: '8', load: '40', workTime: 40, restTime: 20, notes: '', ...extra })

const pushDay = () => ({
  id: 'w1', storageKey: 'workout-w1', name: 'Push day', isHIIT: false, prepTime: 0, app: { v: 2 },
  blocks: [
    { id: 'b1', name: 'Uno', rounds: 3, exercises: [exercise('e1', 'Panca'), exercise('e2', 'Dip')] },
    { id: 'b2', name: 'Due', rounds: 1, exercises: [exercise('e3', 'Croci')] },
  ],
  totalExercises: 3,
})
const activeStrength = () => ({
  id: 'plan-s', baseProposal: { titleKey: 'planAssembler.focus.fullA', blocks: [{ id: 'a1', rounds: 1, exercises: [{ name: 'Squat', restTime: 90 }] }] },
})

beforeEach(async () => {
  ;(globalThis as any).indexedDB = new IDBFactory()
  ;(globalThis as any).__VT_FORCE_SQLITE__ = false
  resetDbHandle()
  db = await getDb()
  i18n.global.locale.value = 'en'
  useToasts().toasts.splice(0)
})
afterEach(() => {
  delete (globalThis as any).__VT_FORCE_SQLITE__
  resetDbHandle()
})

describe('usePlans', () => {
  it('lists the user plans in stored order and then the active plan', async () => {
    await putSection(db, V, 'workouts', [pushDay(), { id: 'w2', name: 'Legs', blocks: [] }])
    await putSection(db, V, 'activePlanStrength', activeStrength())
    await putSection(db, V, 'cardioProgramsCustom', { not: 'a list' })
    await putSection(db, V, 'activePlanCardio', ['not a record'])
    const p = usePlans(db, V)
    const strength = await p.loadStrength()
    expect(strength.map((i) => [i.source, i.descriptor, i.model.name])).toEqual([
      ['workout', { section: 'workouts', id: 'w1' }, 'Push day'],
      ['workout', { section: 'workouts', id: 'w2' }, 'Legs'],
      ['active', { section: 'activePlanStrength' }, 'planAssembler.focus.fullA'],
    ])
    expect(await p.loadCardio()).toEqual([])
  })

  it('saves into the list in place, appends a new plan and writes the active section whole', async () => {
    await putSection(db, V, 'workouts', [pushDay(), { id: 'w2', name: 'Legs', blocks: [] }])
    await putSection(db, V, 'activePlanStrength', activeStrength())
    const p = usePlans(db, V)
    const [first, , active] = await p.loadStrength()
    first.model.name = 'Push day B'
    await p.save('strength', first.descriptor, first.model)
    const created = p.create('strength')
    expect(await getSection<any[]>(db, V, 'workouts')).toHaveLength(2)
    created.model.name = 'Nuovo'
    await p.save('strength', created.descriptor, created.model)
    await p.save('strength', active.descriptor, active.model)
    const list = (await getSection<any[]>(db, V, 'workouts'))!
    expect(list.map((w) => [w.id, w.name])).toEqual([['w1', 'Push day B'], ['w2', 'Legs'], [created.descriptor.id, 'Nuovo']])
    expect(list[0].app).toEqual({ v: 2 })
    expect(created.descriptor.id).toMatch(/^workout-\d+-[0-9a-f]{14}$/)
    expect(await getSection(db, V, 'activePlanStrength')).toEqual({
      id: 'plan-s', baseProposal: { titleKey: 'planAssembler.focus.fullA',
        blocks: [{ id: 'a1', name: '', rounds: 1, exercises: [{ name: 'Squat', sets: 1, reps: '', workTime: 0, restSec: 90 }] }] },
    })
  })

  it('duplicates at the end of the list at once and removes by id; the active plan stays', async () => {
    await putSection(db, V, 'workouts', [pushDay()])
    await putSection(db, V, 'activePlanStrength', activeStrength())
    const p = usePlans(db, V)
    const [user, active] = await p.loadStrength()
    const copy = await p.duplicate('strength', user.descriptor, user.model)
    const fromActive = await p.duplicate('strength', active.descriptor, active.model)
    expect(copy.model.name).toBe('Push day (copia)')
    expect(fromActive.model).toMatchObject({ source: 'workout', name: 'planAssembler.focus.fullA (copia)' })
    let list = (await getSection<any[]>(db, V, 'workouts'))!
    expect(list.map((w) => w.name)).toEqual(['Push day', 'Push day (copia)', 'planAssembler.focus.fullA (copia)'])
    expect(list[1]).not.toHaveProperty('app')
    await expect(p.remove('strength', active.descriptor)).rejects.toThrow(ACTIVE_PLAN_DELETE_ERROR)
    await p.remove('strength', user.descriptor)
    list = (await getSection<any[]>(db, V, 'workouts'))!
    expect(list.map((w) => w.name)).toEqual(['Push day (copia)', 'planAssembler.focus.fullA (copia)'])
    expect(await getSection(db, V, 'activePlanStrength')).toEqual(activeStrength())
  })
})

describe('dragged rows', () => {
  it('are put back where they were, in their own list or from another', () => {
    const a = document.createElement('div')
    const b = document.createElement('div')
    a.innerHTML = '<p>1</p><p>2</p><p>3</p>'
    b.innerHTML = '<p>x</p>'
    const two = a.children[1] as HTMLElement
    b.insertBefore(two, b.firstChild)
    restoreDraggedRow({ item: two, from: a, oldIndex: 1 })
    expect([a.textContent, b.textContent]).toEqual(['123', 'x'])
    const three = a.children[2] as HTMLElement
    a.insertBefore(three, a.firstChild)
    restoreDraggedRow({ item: three, from: a, oldIndex: 2 })
    expect(a.textContent).toBe('123')
  })
})

/** Lets the store's answers (macrotasks in fake-indexeddb) and the renders that follow them arrive. */
async function settle() {
  for (let i = 0; i < 8; i++) {
    await flushPromises()
    await new Promise((r) => setTimeout(r, 0))
  }
}

async function mountList(kind: 'strength' | 'cardio' = 'strength') {
  const w = mount(PlanList, { props: { vaultId: V, kind }, global: { plugins: [i18n] }, attachTo: document.body })
  await settle()
  return w
}

describe('PlanList', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('says when there is no plan', async () => {
    const w = await mountList()
    expect(w.get('[data-testid="plan-empty"]').text()).toBe('No imported plans.')
    w.unmount()
  })

  it('shows a card per plan with its chip, count and minutes', async () => {
    await putSection(db, V, 'workouts', [pushDay()])
    await putSection(db, V, 'activePlanStrength', activeStrength())
    const w = await mountList()
    const cards = w.findAll('[data-testid="plan-card"]')
    expect(cards.map((c) => c.get('[data-testid="plan-card-title"]').text())).toEqual(['Push day', 'Full Body A'])
    expect(cards.map((c) => c.get('[data-testid="plan-card-chip"]').text())).toEqual(['User', 'Active plan'])
    // 3 rounds × 2 × 4 × 60 s + 1 × 4 × 60 s = 1680 s
    expect(cards[0].get('[data-testid="plan-card-meta"]').text().replace(/\s+/g, ' ')).toBe('3 exercises · 28 min')
    expect(cards[1].findAll('[data-testid="plan-delete"]')).toHaveLength(0)
    w.unmount()
  })

  it('moves a dragged exercise into another block in the saved plan, with the toast', async () => {
    await putSection(db, V, 'workouts', [pushDay()])
    const w = await mountList()
    await w.get('[data-testid="plan-edit"]').trigger('click')
    await settle()
    const lists = w.findAllComponents(StrengthExerciseList)
    expect(lists).toHaveLength(2)
    lists[0].vm.$emit('move', { fromBlock: 0, toBlock: 1, oldIndex: 1, newIndex: 0 })
    await settle()
    expect(w.findAll('[data-testid="plan-block"]')[1].findAll('[data-testid="plan-exercise-name"]')
      .map((i) => (i.element as HTMLInputElement).value)).toEqual(['Dip', 'Croci'])
    await w.get('[data-testid="plan-editor-save"]').trigger('click')
    await settle()
    const saved = (await getSection<any[]>(db, V, 'workouts'))![0]
    expect(saved.blocks.map((b: any) => b.exercises.map((e: any) => e.id))).toEqual([['e1'], ['e2', 'e3']])
    expect(saved.blocks[1].exercises[0]).toEqual({ ...exercise('e2', 'Dip') })
    expect(useToasts().toasts.map((t) => t.message)).toContain('Plan saved')
    expect(w.findAll('[data-testid="plan-editor"]')).toHaveLength(0)
    w.unmount()
  })

  it('drops the changes on Escape, ✕, Cancel and the backdrop', async () => {
    await putSection(db, V, 'workouts', [pushDay()])
    const w = await mountList()
    const closers: Array<() => Promise<unknown>> = [
      () => { window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return flushPromises() },
      () => w.get('[data-testid="plan-editor-x"]').trigger('click'),
      () => w.get('[data-testid="plan-editor-cancel"]').trigger('click'),
      () => w.get('[data-testid="plan-editor-backdrop"]').trigger('click'),
    ]
    for (const close of closers) {
      await w.get('[data-testid="plan-edit"]').trigger('click')
      await w.get('[data-testid="plan-name"]').setValue('Changed')
      await close()
      await settle()
      expect(w.findAll('[data-testid="plan-editor"]')).toHaveLength(0)
    }
    expect((await getSection<any[]>(db, V, 'workouts'))![0].name).toBe('Push day')
    expect(w.get('[data-testid="plan-card-title"]').text()).toBe('Push day')
    w.unmount()
  })

  it('duplicates into the editor and deletes after the confirmation', async () => {
    await putSection(db, V, 'workouts', [pushDay()])
    const w = await mountList()
    await w.get('[data-testid="plan-duplicate"]').trigger('click')
    await settle()
    expect(w.get('[data-testid="plan-editor-title"]').text()).toBe('Push day (copia)')
    expect(w.findAll('[data-testid="plan-card-title"]').map((c) => c.text())).toEqual(['Push day', 'Push day (copia)'])
    await w.get('[data-testid="plan-editor-cancel"]').trigger('click')
    const { state, accept, cancel } = useConfirm()
    await w.findAll('[data-testid="plan-delete"]')[0].trigger('click')
    expect(state.value).toMatchObject({ title: 'Delete this plan?', message: 'This action cannot be undone.', danger: true })
    cancel()
    await settle()
    expect(w.findAll('[data-testid="plan-card"]')).toHaveLength(2)
    await w.findAll('[data-testid="plan-delete"]')[0].trigger('click')
    accept()
    await settle()
    expect(w.findAll('[data-testid="plan-card-title"]').map((c) => c.text())).toEqual(['Push day (copia)'])
    w.unmount()
  })

  it('creates a plan only when the editor saves', async () => {
    const w = await mountList()
    await w.get('[data-testid="plan-new"]').trigger('click')
    await settle()
    expect(await getSection(db, V, 'workouts')).toBeUndefined()
    await w.get('[data-testid="plan-name"]').setValue('Nuovo')
    await w.get('[data-testid="plan-add-exercise"]').trigger('click')
    await w.get('[data-testid="plan-editor-save"]').trigger('click')
    await settle()
    const list = (await getSection<any[]>(db, V, 'workouts'))!
    expect(list).toHaveLength(1)
    expect(list[0]).toMatchObject({ name: 'Nuovo', totalExercises: 1, blocks: [{ name: 'Block', rounds: 1 }] })
    w.unmount()
  })

  it('edits a cardio programme: a duplicated step lands after its source, unknown blocks stay in place', async () => {
    await putSection(db, V, 'cardioProgramsCustom', [{
      id: 'p1', name: 'Soglia', mode: 'treadmill', updatedAt: '2025-01-01T00:00:00.000Z',
      blocks: [{ type: 'step', durationSec: 300, speedKmh: 8, inclinePct: 0 }, { type: 'repeat', times: 3 }, { type: 'step', durationSec: 600, speedKmh: 12, inclinePct: 1 }],
    }])
    const w = await mountList('cardio')
    expect(w.get('[data-testid="plan-card-meta"]').text().replace(/\s+/g, ' ')).toBe('2 steps · 15 min')
    await w.get('[data-testid="plan-edit"]').trigger('click')
    expect(w.get('[data-testid="plan-unknown-note"]').text()).toBe('1 non-editable block(s) preserved.')
    await w.findAll('[data-testid="plan-duplicate-step"]')[0].trigger('click')
    await w.findAll('[data-testid="plan-step-duration"]')[1].setValue(120)
    await w.get('[data-testid="plan-editor-save"]').trigger('click')
    await settle()
    const saved = (await getSection<any[]>(db, V, 'cardioProgramsCustom'))![0]
    expect(saved.blocks.map((b: any) => b.type === 'step' ? b.durationSec : b.type)).toEqual([300, 120, 'repeat', 600])
    expect(saved.updatedAt).not.toBe('2025-01-01T00:00:00.000Z')
    w.unmount()
  })
})
