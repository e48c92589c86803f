// An athlete's training plans in their named sections: the user plans of a
// kind in one list section, the active plan in a section of its own.
import { getSection, putSection } from '../db/sections'
import type { StoreHandle } from '../db/types'
import {
  deepCopy, duplicateModel, fromEditablePlan, newCardioPlan, newStrengthPlan, toEditablePlan,
  type EditablePlan, type PlanDescriptor, type PlanItem, type PlanKind,
} from '../plans/planModel'

export const PLAN_SECTIONS = Object.freeze({
  strength: { list: 'workouts', active: 'activePlanStrength', userSource: 'workout' },
  cardio: { list: 'cardioProgramsCustom', active: 'activePlanCardio', userSource: 'custom' },
} as const)

export const ACTIVE_PLAN_DELETE_ERROR = 'cannot delete active plan'

type Rec = Record<string, unknown>
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)

export function usePlans(db: StoreHandle, vaultId: string) {
  async function readList(kind: PlanKind): Promise<unknown[]> {
    const v = await getSection(db, vaultId, PLAN_SECTIONS[kind].list)
    return Array.isArray(v) ? v : []
  }

  async function load(kind: PlanKind): Promise<PlanItem[]> {
    const s = PLAN_SECTIONS[kind]
    const items: PlanItem[] = (await readList(kind)).map((stored) => ({
      kind,
      source: s.userSource,
      descriptor: { section: s.list, id: isRecord(stored) && stored.id != null ? String(stored.id) : undefined },
      model: toEditablePlan(kind, stored, s.userSource),
    }))
    const active = await getSection(db, vaultId, s.active)
    if (isRecord(active)) {
      items.push({ kind, source: 'active', descriptor: { section: s.active }, model: toEditablePlan(kind, active, 'active') })
    }
    return items
  }

  async function save(kind: PlanKind, descriptor: PlanDescriptor, model: EditablePlan): Promise<Rec> {
    const s = PLAN_SECTIONS[kind]
    // Plain objects all the way down: the model may come wrapped by the editor's reactive state.
    const stored = deepCopy(fromEditablePlan(kind, model, { now: new Date() }))
    if (descriptor.section === s.active) {
      await putSection(db, vaultId, s.active, stored)
      return stored
    }
    const list = await readList(kind)
    const at = descriptor.id === undefined ? -1 : list.findIndex((p) => isRecord(p) && p.id != null && String(p.id) === descriptor.id)
    if (at >= 0) list[at] = stored
    else list.push(stored)
    descriptor.id = String(stored.id)
    await putSection(db, vaultId, s.list, list)
    return stored
  }

  function create(kind: PlanKind): { descriptor: PlanDescriptor; model: EditablePlan } {
    const s = PLAN_SECTIONS[kind]
    const fresh = kind === 'strength' ? newStrengthPlan() : newCardioPlan()
    const stored = fromEditablePlan(kind, fresh, { now: new Date() })
    return { descriptor: { section: s.list, id: String(stored.id) }, model: toEditablePlan(kind, stored, s.userSource) }
  }

  async function duplicate(
    kind: PlanKind,
    _descriptor: PlanDescriptor,
    model: EditablePlan,
  ): Promise<{ descriptor: PlanDescriptor; model: EditablePlan }> {
    const s = PLAN_SECTIONS[kind]
    const stored = deepCopy(fromEditablePlan(kind, duplicateModel(model), { now: new Date() }))
    const list = await readList(kind)
    list.push(stored)
    await putSection(db, vaultId, s.list, list)
    return { descriptor: { section: s.list, id: String(stored.id) }, model: toEditablePlan(kind, stored, s.userSource) }
  }

  async function remove(kind: PlanKind, descriptor: PlanDescriptor): Promise<void> {
    if (descriptor.id === undefined || descriptor.id === null) throw new Error(ACTIVE_PLAN_DELETE_ERROR)
    const s = PLAN_SECTIONS[kind]
    const list = (await readList(kind)).filter((p) => !(isRecord(p) && p.id != null && String(p.id) === descriptor.id))
    await putSection(db, vaultId, s.list, list)
  }

  return {
    loadStrength: () => load('strength'),
    loadCardio: () => load('cardio'),
    save,
    create,
    duplicate,
    remove,
  }
}
