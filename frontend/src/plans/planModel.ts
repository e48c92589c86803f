// Training plans as the editor sees them: a stored strength workout, cardio
// programme or active plan turned into an editable model and back, keeping
// every stored field the editor does not know; plus the minutes estimate, the
// display title and the exercise picture address.

type Rec = Record<string, unknown>

const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)
const recordsOf = (v: unknown): Rec[] => (Array.isArray(v) ? v.filter(isRecord) : [])
const has = (o: Rec | null, k: string) => o !== null && Object.prototype.hasOwnProperty.call(o, k)
const orDefault = <T>(v: unknown, d: T): T | unknown => (v === undefined || v === null ? d : v)

export type PlanKind = 'strength' | 'cardio'

export interface EditableExercise {
  uid: string
  name: string
  sets: number | string
  reps: string | number
  load: string | number
  restSec: number | string
  workTime: number | string
  notes: string
  gifUrl?: string
  _orig: Rec | null
}

export interface EditableBlock {
  id: string
  name: string
  rounds: number | string
  exercises: EditableExercise[]
  _orig: Rec | null
}

export interface EditableStrengthPlan {
  source: 'active' | 'workout'
  name: string
  isHIIT: boolean
  prepTime: number | string
  blocks: EditableBlock[]
  _orig: Rec | null
}

export interface EditableCardioStep {
  uid: string
  type: 'step'
  durationSec: number | string
  speedKmh: number | string
  inclinePct: number | string
  _orig: Rec | null
}

/** A place of the stored programme: a step (by its local id) or the unknown block of that index. */
export type CardioSlot = { step: string } | { unknown: number }

export interface EditableCardioPlan {
  source: 'active' | 'custom'
  name: string
  description: string
  mode: string
  steps: EditableCardioStep[]
  unknownBlocks: unknown[]
  /** The order of the stored blocks; steps not listed here were added in the editor. */
  slots: CardioSlot[]
  _orig: Rec | null
}

export type EditablePlan = EditableStrengthPlan | EditableCardioPlan

export interface PlanDescriptor {
  section: string
  id?: string
}

export interface PlanItem {
  kind: PlanKind
  source: 'workout' | 'custom' | 'active'
  descriptor: PlanDescriptor
  model: EditablePlan
}

// ---- ids ---------------------------------------------------------------------

let uidCounter = 0

/** "uid-" and a counter that only grows for the life of the page. */
export function newLocalId(): string {
  uidCounter += 1
  return `uid-${uidCounter}`
}

/** A source of 7 random bytes; null stands for none. */
export type RandomBytes = ((n: number) => Uint8Array) | null

function defaultRandom(): RandomBytes {
  const c = (globalThis as { crypto?: Crypto }).crypto
  return c && typeof c.getRandomValues === 'function' ? (n) => c.getRandomValues(new Uint8Array(n)) : null
}

/** "<prefix>-<ms since 1970>-<14 hex digits>"; without a random source the time again in base 36. */
export function newStoredId(prefix: string, now: Date = new Date(), random: RandomBytes = defaultRandom()): string {
  const ms = now.getTime()
  const tail = random
    ? Array.from(random(7).slice(0, 7), (b) => b.toString(16).padStart(2, '0')).join('')
    : ms.toString(36)
  return `${prefix}-${ms}-${tail}`
}

// ---- stored → editable -------------------------------------------------------

function toEditableExercise(stored: Rec): EditableExercise {
  const out: EditableExercise = {
    uid: newLocalId(),
    name: orDefault(stored.name, '') as string,
    sets: orDefault(stored.sets, 1) as number,
    reps: orDefault(stored.reps, '') as string,
    load: orDefault(stored.load, '') as string,
    restSec: orDefault(stored.restSec, orDefault(stored.restTime, 0)) as number,
    workTime: orDefault(stored.workTime, 0) as number,
    notes: orDefault(stored.notes, '') as string,
    _orig: stored,
  }
  if (typeof stored.gifUrl === 'string' && stored.gifUrl !== '') out.gifUrl = stored.gifUrl
  return out
}

function toEditableBlock(stored: Rec): EditableBlock {
  return {
    id: typeof stored.id === 'string' || typeof stored.id === 'number' ? String(stored.id) : newLocalId(),
    name: orDefault(stored.name, '') as string,
    rounds: orDefault(stored.rounds, 1) as number,
    exercises: recordsOf(stored.exercises).map(toEditableExercise),
    _orig: stored,
  }
}

function toEditableStep(stored: Rec): EditableCardioStep {
  return {
    uid: newLocalId(),
    type: 'step',
    durationSec: orDefault(stored.durationSec, 0) as number,
    speedKmh: orDefault(stored.speedKmh, 0) as number,
    inclinePct: orDefault(stored.inclinePct, 0) as number,
    _orig: stored,
  }
}

const proposalOf = (stored: Rec): Rec => (isRecord(stored.baseProposal) ? stored.baseProposal : {})

/**
 * The editable model of a stored plan. The source is "active" for the active
 * section's record (told by the caller, or by its `baseProposal`).
 */
export function toEditablePlan(kind: 'strength', stored: unknown, source?: 'active' | 'workout'): EditableStrengthPlan
export function toEditablePlan(kind: 'cardio', stored: unknown, source?: 'active' | 'custom'): EditableCardioPlan
export function toEditablePlan(kind: PlanKind, stored: unknown, source?: string): EditablePlan
export function toEditablePlan(kind: PlanKind, stored: unknown, source?: string): EditablePlan {
  const s: Rec = isRecord(stored) ? stored : {}
  const active = source ? source === 'active' : isRecord(s.baseProposal)
  const blocks = active ? proposalOf(s).blocks : s.blocks
  if (kind === 'strength') {
    const titleKey = proposalOf(s).titleKey
    return {
      source: active ? 'active' : 'workout',
      name: active ? (typeof titleKey === 'string' ? titleKey : '') : (orDefault(s.name, '') as string),
      isHIIT: orDefault(s.isHIIT, false) as boolean,
      prepTime: orDefault(s.prepTime, 0) as number,
      blocks: recordsOf(blocks).map(toEditableBlock),
      _orig: s,
    }
  }
  const steps: EditableCardioStep[] = []
  const unknownBlocks: unknown[] = []
  const slots: CardioSlot[] = []
  for (const b of Array.isArray(blocks) ? blocks : []) {
    if (isRecord(b) && b.type === 'step') {
      const step = toEditableStep(b)
      steps.push(step)
      slots.push({ step: step.uid })
    } else {
      slots.push({ unknown: unknownBlocks.length })
      unknownBlocks.push(b)
    }
  }
  const titleKey = proposalOf(s).titleKey
  const name = typeof s.name === 'string' ? s.name : active && typeof titleKey === 'string' ? titleKey : ''
  return {
    source: active ? 'active' : 'custom',
    name,
    description: orDefault(s.description, '') as string,
    mode: orDefault(s.mode, 'any') as string,
    steps,
    unknownBlocks,
    slots,
    _orig: s,
  }
}

// ---- new parts ---------------------------------------------------------------

export function newPlanExercise(): EditableExercise {
  return { uid: newLocalId(), name: '', sets: 1, reps: '', load: '', restSec: 0, workTime: 0, notes: '', _orig: null }
}

export function newPlanBlock(): EditableBlock {
  return { id: newLocalId(), name: 'Block', rounds: 1, exercises: [], _orig: null }
}

export function newCardioStep(): EditableCardioStep {
  return { uid: newLocalId(), type: 'step', durationSec: 60, speedKmh: 6, inclinePct: 0, _orig: null }
}

export function newStrengthPlan(): EditableStrengthPlan {
  return { source: 'workout', name: '', isHIIT: false, prepTime: 0, blocks: [newPlanBlock()], _orig: null }
}

export function newCardioPlan(): EditableCardioPlan {
  return { source: 'custom', name: '', description: '', mode: 'any', steps: [newCardioStep()], unknownBlocks: [], slots: [], _orig: null }
}

// ---- editable → stored -------------------------------------------------------

export interface FromEditableOptions {
  /** The save time: `updatedAt` of a custom programme and the time part of new ids. */
  now?: Date
  /** The random source of new ids (null: none, the time in base 36 instead). */
  idSeed?: RandomBytes
}

function storedExercise(ex: EditableExercise, active: boolean, ids: () => string): Rec {
  const orig = ex._orig
  const out: Rec = { ...(orig ?? {}), name: ex.name, sets: ex.sets, reps: ex.reps, workTime: ex.workTime }
  if (active || has(orig, 'restSec')) {
    out.restSec = ex.restSec
    delete out.restTime
  } else {
    out.restTime = ex.restSec
    delete out.restSec
  }
  if (!active || has(orig, 'load') || has(orig, 'notes')) {
    out.load = ex.load ?? ''
    out.notes = ex.notes ?? ''
  }
  if (!active && (out.id === undefined || out.id === null || out.id === '')) out.id = ids()
  return out
}

function storedBlocks(model: EditableStrengthPlan, ids: () => string): Rec[] {
  const active = model.source === 'active'
  return model.blocks.map((b) => ({
    ...(b._orig ?? {}),
    name: b.name,
    rounds: b.rounds,
    exercises: b.exercises.map((ex) => storedExercise(ex, active, ids)),
  }))
}

function storedStep(step: EditableCardioStep): Rec {
  return { ...(step._orig ?? {}), type: 'step', durationSec: step.durationSec, speedKmh: step.speedKmh, inclinePct: step.inclinePct }
}

/**
 * The stored blocks of a programme in the order of its slots: steps fill the
 * step slots in their current order (a moved step takes its new slot), a step
 * without a slot goes right after the step before it in the list, the slot of
 * a removed step disappears and unknown blocks keep their places.
 */
export function orderCardioBlocks(model: EditableCardioPlan): unknown[] {
  const present = new Set(model.steps.map((s) => s.uid))
  const slots = (Array.isArray(model.slots) ? model.slots : []).filter((s) =>
    'step' in s ? present.has(s.step) : s.unknown >= 0 && s.unknown < model.unknownBlocks.length,
  )
  const slotted = new Set(slots.flatMap((s) => ('step' in s ? [s.step] : [])))
  const usedUnknown = new Set(slots.flatMap((s) => ('unknown' in s ? [s.unknown] : [])))
  // Unknown blocks missing from the slots (a model built by hand) go at the end, as before.
  model.unknownBlocks.forEach((_b, i) => {
    if (!usedUnknown.has(i)) slots.push({ unknown: i })
  })
  const kept = model.steps.filter((s) => slotted.has(s.uid))
  let next = 0
  const out: Array<{ uid?: string; block: unknown }> = slots.map((slot) => {
    if ('unknown' in slot) return { block: model.unknownBlocks[slot.unknown] }
    const step = kept[next++]
    return { uid: step.uid, block: storedStep(step) }
  })
  model.steps.forEach((step, i) => {
    if (slotted.has(step.uid)) return
    const before = i > 0 ? model.steps[i - 1].uid : null
    let at: number
    if (before !== null) at = out.findIndex((o) => o.uid === before) + 1
    else {
      const first = out.findIndex((o) => o.uid !== undefined)
      at = first >= 0 ? first : out.length
    }
    out.splice(at, 0, { uid: step.uid, block: storedStep(step) })
  })
  return out.map((o) => o.block)
}

export function fromEditablePlan(kind: PlanKind, model: EditablePlan, options: FromEditableOptions = {}): Rec {
  const now = options.now ?? new Date()
  const random = options.idSeed === undefined ? defaultRandom() : options.idSeed
  const orig: Rec = model._orig ?? {}
  if (kind === 'strength') {
    const m = model as EditableStrengthPlan
    const blocks = storedBlocks(m, () => newStoredId('exercise', now, random))
    if (m.source === 'active') return { ...orig, baseProposal: { ...proposalOf(orig), blocks } }
    const id = orig.id !== undefined && orig.id !== null && orig.id !== '' ? orig.id : newStoredId('workout', now, random)
    return {
      ...orig,
      id,
      storageKey: orig.storageKey !== undefined && orig.storageKey !== null && orig.storageKey !== '' ? orig.storageKey : `workout-${id}`,
      name: m.name,
      isHIIT: m.isHIIT,
      prepTime: m.prepTime,
      blocks,
      totalExercises: blocks.reduce((n, b) => n + (b.exercises as unknown[]).length, 0),
    }
  }
  const m = model as EditableCardioPlan
  const blocks = orderCardioBlocks(m)
  if (m.source === 'active') return { ...orig, baseProposal: { ...proposalOf(orig), blocks } }
  return {
    ...orig,
    id: orig.id !== undefined && orig.id !== null && orig.id !== '' ? orig.id : newStoredId('c', now, random),
    name: m.name,
    description: m.description,
    mode: m.mode,
    blocks,
    updatedAt: options.now ? now.toISOString() : orig.updatedAt !== undefined ? orig.updatedAt : now.toISOString(),
  }
}

// ---- duplicates --------------------------------------------------------------

/** A deep copy of lists and records (also through reactive wrappers); other values as they are. */
export function deepCopy<T>(value: T): T {
  if (Array.isArray(value)) return value.map((v) => deepCopy(v)) as T
  if (isRecord(value)) {
    const out: Rec = {}
    for (const [k, v] of Object.entries(value)) out[k] = deepCopy(v)
    return out as T
  }
  return value
}

/** A copy made into a user plan: no stored objects kept, the name followed by " (copia)". */
export function duplicateModel(model: EditablePlan): EditablePlan {
  const copy = deepCopy(model) as EditablePlan
  copy._orig = null
  copy.name = `${copy.name ?? ''} (copia)`.trim()
  if ('blocks' in copy) {
    copy.source = 'workout'
    for (const b of copy.blocks) {
      b._orig = null
      for (const ex of b.exercises) {
        ex._orig = null
        delete ex.gifUrl
      }
    }
  } else {
    copy.source = 'custom'
    for (const s of copy.steps) s._orig = null
  }
  return copy
}

// ---- minutes -----------------------------------------------------------------

/** A number as it is; empty or missing → the default; other text → its value, or the default for 0 or NaN. */
export function planNumber(v: unknown, def: number): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : def
  if (v === undefined || v === null || v === '') return def
  const n = Number(v)
  return Number.isNaN(n) || n === 0 ? def : n
}

export function strengthPlanMinutes(model: Pick<EditableStrengthPlan, 'blocks'> | null | undefined): number {
  let sec = 0
  for (const b of model?.blocks ?? []) {
    const r = planNumber(b.rounds, 1)
    const rounds = r === 0 ? 1 : r
    for (const ex of b.exercises ?? []) sec += rounds * planNumber(ex.sets, 1) * (planNumber(ex.workTime, 0) + planNumber(ex.restSec, 0))
  }
  return Math.round(sec / 60)
}

export function cardioPlanMinutes(model: Pick<EditableCardioPlan, 'steps'> | null | undefined): number {
  let sec = 0
  for (const s of model?.steps ?? []) sec += planNumber(s.durationSec, 0)
  return Math.round(sec / 60)
}

export const planExerciseCount = (m: EditablePlan): number =>
  'blocks' in m ? m.blocks.reduce((n, b) => n + b.exercises.length, 0) : m.steps.length

// ---- titles and pictures -----------------------------------------------------

export const TITLE_KEY_PREFIX = 'planAssembler.focus.'

/**
 * The display title: a title key shows its text under "plans.focus.", or,
 * without one, its last part spelled out ("newThing" → "New Thing").
 * `translate` answers null or undefined for a text that does not exist.
 */
export function planTitle(name: unknown, translate: (key: string) => string | null | undefined): string {
  const text = typeof name === 'string' ? name : ''
  if (!text.startsWith(TITLE_KEY_PREFIX)) return text
  const rest = text.slice(TITLE_KEY_PREFIX.length)
  const key = `plans.focus.${rest}`
  const shown = translate(key)
  if (typeof shown === 'string' && shown !== '' && shown !== key) return shown
  const last = text.slice(text.lastIndexOf('.') + 1).replace(/([a-z])([A-Z])/g, '$1 $2')
  return last.charAt(0).toUpperCase() + last.slice(1)
}

/** The base address of the exercise pictures, a setting of the build. */
export const EXERCISE_IMAGE_BASE: string =
  (import.meta.env?.VITE_EXERCISE_IMAGE_URL ?? '').replace(/\/+$/, '')

/** The picture address of an exercise; null when it has none. */
export function exerciseImageUrl(gifUrl: unknown, base: string = EXERCISE_IMAGE_BASE): string | null {
  if (typeof gifUrl !== 'string' || gifUrl === '') return null
  if (/^https?:\/\//i.test(gifUrl)) return gifUrl
  return `${base.replace(/\/+$/, '')}/exercises/${gifUrl}`
}
