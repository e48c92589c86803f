import { describe, expect, it } from 'vitest'
import {
  cardioPlanMinutes, duplicateModel, exerciseImageUrl, fromEditablePlan, newCardioPlan, newCardioStep, newPlanBlock,
  newPlanExercise, newStoredId, newStrengthPlan, orderCardioBlocks, planNumber, planTitle, strengthPlanMinutes,
  toEditablePlan, type EditableCardioPlan, type EditableStrengthPlan,
} from '../../src/plans/planModel'

const NOW = new Date('2025-03-31T09:00:00.000Z')
const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => 0xa0 + i)
const opts = { now: NOW, idSeed: bytes }

const workout = () => ({
  id: 'w1',
  storageKey: 'workout-w1',
  name: 'Push day',
  isHIIT: false,
  prepTime: 10,
  colour: 'teal',
  blocks: [
    {
      id: 'b1', name: 'Forza', rounds: 2, tag: 'main',
      exercises: [
        { id: 'e1', name: 'Panca', sets: 4, reps: '8-10', load: '60', workTime: 40, restTime: 90, notes: 'lenta', gifUrl: 'bench.gif', tempo: '3-1-1' },
        { id: 'e2', name: 'Dip', sets: 3, reps: 12, load: '', workTime: 30, restSec: 60, notes: '' },
      ],
    },
  ],
  totalExercises: 2,
})

const activeStrength = () => ({
  id: 'plan-s',
  version: 3,
  baseProposal: {
    titleKey: 'planAssembler.focus.fullA',
    level: 'beginner',
    blocks: [{ id: 'b1', name: 'Forza', rounds: 1, exercises: [{ name: 'Squat', restTime: 90, gifUrl: 'https://x/s.gif' }] }],
  },
})

describe('strength plans', () => {
  it('turns a stored workout into the editable model', () => {
    const m = toEditablePlan('strength', workout())
    expect(m).toMatchObject({ source: 'workout', name: 'Push day', isHIIT: false, prepTime: 10 })
    expect(m.blocks[0]).toMatchObject({ id: 'b1', name: 'Forza', rounds: 2 })
    expect(m.blocks[0].exercises.map(({ uid: _u, _orig, ...e }) => e)).toEqual([
      { name: 'Panca', sets: 4, reps: '8-10', load: '60', restSec: 90, workTime: 40, notes: 'lenta', gifUrl: 'bench.gif' },
      { name: 'Dip', sets: 3, reps: 12, load: '', restSec: 60, workTime: 30, notes: '' },
    ])
    expect(m.blocks[0].exercises[0].uid).toMatch(/^uid-\d+$/)
    expect(m.blocks[0].exercises[1]._orig).toEqual(workout().blocks[0].exercises[1])
    expect(toEditablePlan('strength', { blocks: [{ exercises: [{}] }] }).blocks[0]).toMatchObject({
      id: expect.stringMatching(/^uid-/), name: '', rounds: 1,
      exercises: [{ name: '', sets: 1, reps: '', load: '', restSec: 0, workTime: 0, notes: '' }],
    })
  })

  it('round-trips every field it does not edit; rest keeps its stored name in a user plan', () => {
    const stored = workout()
    const back = fromEditablePlan('strength', toEditablePlan('strength', stored), opts)
    expect(back).toEqual(stored)
  })

  it('writes edits into the stored objects', () => {
    const m = toEditablePlan('strength', workout())
    m.name = 'Push day 2'
    m.isHIIT = true
    const [panca, dip] = m.blocks[0].exercises
    panca.restSec = 120
    panca.sets = ''
    dip.notes = 'busto dritto'
    m.blocks[0].exercises.push({ ...newPlanExercise(), name: 'Croci', load: '12' })
    m.blocks.push({ ...newPlanBlock(), exercises: [] })
    const back = fromEditablePlan('strength', m, opts) as any
    expect(back).toMatchObject({ id: 'w1', storageKey: 'workout-w1', name: 'Push day 2', isHIIT: true, totalExercises: 3, colour: 'teal' })
    expect(back.blocks[0].exercises[0]).toEqual({
      id: 'e1', name: 'Panca', sets: '', reps: '8-10', load: '60', workTime: 40, restTime: 120, notes: 'lenta', gifUrl: 'bench.gif', tempo: '3-1-1',
    })
    expect(back.blocks[0].exercises[1]).toMatchObject({ restSec: 60, notes: 'busto dritto' })
    expect(back.blocks[0].exercises[1]).not.toHaveProperty('restTime')
    expect(back.blocks[0].exercises[2]).toEqual({
      id: 'exercise-1743411600000-a0a1a2a3a4a5a6', name: 'Croci', sets: 1, reps: '', workTime: 0, restTime: 0, load: '12', notes: '',
    })
    expect(back.blocks[1]).toEqual({ name: 'Block', rounds: 1, exercises: [] })
  })

  it('gives a new workout its ids and storage key', () => {
    const back = fromEditablePlan('strength', newStrengthPlan(), { now: NOW, idSeed: null }) as any
    expect(back.id).toBe(`workout-1743411600000-${(1743411600000).toString(36)}`)
    expect(back.storageKey).toBe(`workout-${back.id}`)
    expect(back).toMatchObject({ name: '', isHIIT: false, prepTime: 0, totalExercises: 0, blocks: [{ name: 'Block', rounds: 1, exercises: [] }] })
  })

  it('saves an untouched active plan with its title key and every field outside the blocks', () => {
    const stored = activeStrength()
    const m = toEditablePlan('strength', stored)
    expect(m.source).toBe('active')
    expect(m.name).toBe('planAssembler.focus.fullA')
    m.name = 'ignored'
    m.isHIIT = true
    const back = fromEditablePlan('strength', m, opts) as any
    expect(back).toEqual({
      id: 'plan-s', version: 3,
      baseProposal: {
        titleKey: 'planAssembler.focus.fullA', level: 'beginner',
        blocks: [{ id: 'b1', name: 'Forza', rounds: 1, exercises: [
          { name: 'Squat', sets: 1, reps: '', workTime: 0, restSec: 90, gifUrl: 'https://x/s.gif' },
        ] }],
      },
    })
  })

  it('writes the same exercise with restTime in a user plan and restSec in the active plan', () => {
    const ex = { id: 'e1', name: 'Squat', sets: 3, reps: 5, workTime: 30, restTime: 90 }
    const user = fromEditablePlan('strength', toEditablePlan('strength', { id: 'w', blocks: [{ exercises: [ex] }] }), opts) as any
    const active = fromEditablePlan('strength', toEditablePlan('strength', { baseProposal: { blocks: [{ exercises: [ex] }] } }), opts) as any
    expect(user.blocks[0].exercises[0]).toMatchObject({ restTime: 90 })
    expect(user.blocks[0].exercises[0]).not.toHaveProperty('restSec')
    expect(active.baseProposal.blocks[0].exercises[0]).toMatchObject({ restSec: 90 })
    expect(active.baseProposal.blocks[0].exercises[0]).not.toHaveProperty('restTime')
  })

  it.each([
    ['3 rounds, two exercises of 4 × (40 s + 20 s)', [{ rounds: 3, exercises: [
      { sets: 4, workTime: 40, restSec: 20 }, { sets: 4, workTime: 40, restSec: 20 }] }], 24],
    ['rounds 0 and missing count as 1', [{ rounds: 0, exercises: [{ sets: 2, workTime: 30, restSec: 30 }] },
      { exercises: [{ sets: 1, workTime: 60, restSec: 0 }] }], 3],
    ['empty and zero texts take the defaults', [{ rounds: '', exercises: [{ sets: '', workTime: '90', restSec: 'x' },
      { sets: '0', workTime: '', restSec: '30' }] }], 2],
    ['a number is taken as it is, 0 sets included', [{ rounds: 2, exercises: [{ sets: 0, workTime: 600, restSec: 0 }] }], 0],
  ])('minutes: %s', (_n, blocks, minutes) => {
    expect(strengthPlanMinutes({ blocks } as never)).toBe(minutes)
  })

  it('reads plan numbers', () => {
    expect([planNumber(5, 1), planNumber('', 1), planNumber(null, 1), planNumber('7', 1), planNumber('0', 1), planNumber('a', 0)])
      .toEqual([5, 1, 1, 7, 1, 0])
  })
})

const programme = () => ({
  id: 'p1', name: 'Soglia', description: 'Ripetute', mode: 'treadmill', updatedAt: '2025-03-01T00:00:00.000Z', owner: 'app',
  blocks: [
    { type: 'step', durationSec: 300, speedKmh: 8, inclinePct: 0, label: 'warm' },
    { type: 'repeat', times: 3, blocks: [{ type: 'step', durationSec: 60 }] },
    { type: 'step', durationSec: 600, speedKmh: 12, inclinePct: 1 },
    { type: 'note', text: 'cool down' },
    { type: 'step', durationSec: 240, speedKmh: 6, inclinePct: 0 },
  ],
})

const shape = (blocks: any[]) => blocks.map((b) => (b.type === 'step' ? `step ${b.durationSec}` : b.type))

describe('cardio programmes', () => {
  it('splits steps from the blocks it does not edit', () => {
    const m = toEditablePlan('cardio', programme())
    expect(m).toMatchObject({ source: 'custom', name: 'Soglia', description: 'Ripetute', mode: 'treadmill' })
    expect(m.steps.map((s) => s.durationSec)).toEqual([300, 600, 240])
    expect(m.unknownBlocks).toEqual([programme().blocks[1], programme().blocks[3]])
    expect(cardioPlanMinutes(m)).toBe(19)
  })

  it('keeps step, repeat group, step in that order on an untouched save', () => {
    const stored = programme()
    const back = fromEditablePlan('cardio', toEditablePlan('cardio', stored), opts) as any
    expect(back).toEqual({ ...stored, updatedAt: NOW.toISOString() })
    const three = { id: 'p2', blocks: [{ type: 'step', durationSec: 60 }, { type: 'repeat', times: 2 }, { type: 'step', durationSec: 90 }] }
    expect(shape((fromEditablePlan('cardio', toEditablePlan('cardio', three), opts) as any).blocks)).toEqual(['step 60', 'repeat', 'step 90'])
  })

  it.each([
    ['a moved step takes its new slot', (m: EditableCardioPlan) => { m.steps.reverse() },
      ['step 240', 'repeat', 'step 600', 'note', 'step 300']],
    ['a new step appended goes after the last step', (m: EditableCardioPlan) => { m.steps.push({ ...newCardioStep(), durationSec: 30 }) },
      ['step 300', 'repeat', 'step 600', 'note', 'step 240', 'step 30']],
    ['a removed step\'s slot disappears', (m: EditableCardioPlan) => { m.steps.splice(1, 1) },
      ['step 300', 'repeat', 'note', 'step 240']],
    ['a new first step goes before the first step', (m: EditableCardioPlan) => { m.steps.unshift({ ...newCardioStep(), durationSec: 5 }) },
      ['step 5', 'step 300', 'repeat', 'step 600', 'note', 'step 240']],
  ])('slots: %s', (_n, edit, expected) => {
    const m = toEditablePlan('cardio', programme())
    edit(m)
    expect(shape(orderCardioBlocks(m) as any[])).toEqual(expected)
  })

  it('slots: a duplicated step goes right after the step it was made from', () => {
    const m = toEditablePlan('cardio', programme())
    m.steps.reverse() // 240, 600, 300
    const copy = { ...structuredClone(m.steps[1]), uid: 'uid-dup', durationSec: 601 }
    m.steps.splice(2, 0, copy) // 240, 600, 601, 300
    expect(shape(orderCardioBlocks(m) as any[])).toEqual(['step 240', 'repeat', 'step 600', 'step 601', 'note', 'step 300'])
    const back = fromEditablePlan('cardio', m, opts) as any
    expect(back.blocks[3]).toEqual({ type: 'step', durationSec: 601, speedKmh: 12, inclinePct: 1 })
  })

  it('writes an active programme inside its proposal and a new one with its id', () => {
    const active = { note: 'x', baseProposal: { titleKey: 't', blocks: [{ type: 'repeat' }, { type: 'step', durationSec: 60 }] } }
    const m = toEditablePlan('cardio', active)
    expect(m.source).toBe('active')
    m.steps[0].speedKmh = 7
    expect(fromEditablePlan('cardio', m, opts)).toEqual({
      note: 'x', baseProposal: { titleKey: 't', blocks: [{ type: 'repeat' }, { type: 'step', durationSec: 60, speedKmh: 7, inclinePct: 0 }] },
    })
    const fresh = fromEditablePlan('cardio', newCardioPlan(), opts)
    expect(fresh).toEqual({
      id: 'c-1743411600000-a0a1a2a3a4a5a6', name: '', description: '', mode: 'any', updatedAt: NOW.toISOString(),
      blocks: [{ type: 'step', durationSec: 60, speedKmh: 6, inclinePct: 0 }],
    })
  })
})

describe('duplicates, ids, titles, pictures', () => {
  it('copies a plan into a user plan without stored objects', () => {
    const copy = duplicateModel(toEditablePlan('strength', workout())) as EditableStrengthPlan
    expect(copy).toMatchObject({ source: 'workout', name: 'Push day (copia)', _orig: null })
    expect(copy.blocks[0]._orig).toBeNull()
    expect(copy.blocks[0].exercises[0]).toMatchObject({ _orig: null, name: 'Panca', load: '60' })
    expect(copy.blocks[0].exercises[0].gifUrl).toBeUndefined()
    const back = fromEditablePlan('strength', copy, opts) as any
    expect(back.id).toMatch(/^workout-1743411600000-/)
    expect(back.blocks[0]).not.toHaveProperty('id')
    expect(back.blocks[0].exercises[0]).not.toHaveProperty('tempo')
    expect((duplicateModel(toEditablePlan('strength', { name: '' })) as EditableStrengthPlan).name).toBe('(copia)')
    const fromActive = duplicateModel(toEditablePlan('strength', activeStrength()))
    expect(fromActive).toMatchObject({ source: 'workout', name: 'planAssembler.focus.fullA (copia)' })
    const cardio = duplicateModel(toEditablePlan('cardio', { ...programme(), baseProposal: { blocks: programme().blocks } }))
    expect(cardio.source).toBe('custom')
  })

  it('makes stored ids from the time and 7 random bytes', () => {
    expect(newStoredId('exercise', NOW, bytes)).toBe('exercise-1743411600000-a0a1a2a3a4a5a6')
    expect(newStoredId('c', NOW, null)).toBe('c-1743411600000-m8wu9400')
    expect(newStoredId('workout')).toMatch(/^workout-\d{13}-[0-9a-f]{14}$/)
  })

  it.each([
    ['planAssembler.focus.fullA', 'Full Body A'],
    ['planAssembler.focus.newThing', 'New Thing'],
    ['planAssembler.focus.a.deeperKeyName', 'Deeper Key Name'],
    ['Push day', 'Push day'],
    ['', ''],
  ])('title of %s is %s', (name, title) => {
    const texts: Record<string, string> = { 'plans.focus.fullA': 'Full Body A' }
    expect(planTitle(name, (k) => texts[k])).toBe(title)
  })

  it.each([
    ['', 'https://app.example', null],
    [null, 'https://app.example', null],
    ['https://cdn.example/a.gif', 'https://app.example', 'https://cdn.example/a.gif'],
    ['HTTP://cdn.example/a.gif', 'https://app.example', 'HTTP://cdn.example/a.gif'],
    ['squat.gif', 'https://app.example/', 'https://app.example/exercises/squat.gif'],
  ])('picture of %s', (gif, base, url) => {
    expect(exerciseImageUrl(gif, base)).toBe(url)
  })
})
