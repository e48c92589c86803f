// Simulated future sessions: the usual cadence, a what-if scenario's levers,
// or chosen training plans, placed on the athlete's usual weekdays.
import type { EditableCardioPlan, EditableStrengthPlan } from '../../plans/planModel'
import { cardioPlanMinutes, planNumber, strengthPlanMinutes } from '../../plans/planModel'
import { addDays, dayNumber, isRecord, leadingDecimal, leadingInt, num, numOrText, records } from '../documents'
import { muscleGroupOf } from '../muscleMap'
import { clampHorizon, DEFAULT_LEVERS, type SimulatedSession, SIMULATION, type TwinLevers, type TwinPlans, type TwinState } from './model'
import { finite, sortSessions, weekdayOfNumber } from './helpers'

/** Weekdays by how often the athlete trains on them, most often first (ties by weekday). */
export function weekdayOrder(mix: readonly number[] | null | undefined): number[] {
  const days = [0, 1, 2, 3, 4, 5, 6]
  if (!Array.isArray(mix)) return days
  const c = (d: number) => num(mix[d]) ?? 0
  return days.sort((a, b) => c(b) - c(a) || a - b)
}

/** n weekdays of one week, skipping those already used; once the order runs out, repeats from its start. */
export function pickWeekdays(n: number, order: readonly number[], used: Set<number>): number[] {
  const want = Math.round(n)
  const out: number[] = []
  for (const w of order) {
    if (out.length >= want) break
    if (used.has(w)) continue
    used.add(w)
    out.push(w)
  }
  for (let i = 0; out.length < want && i < 14 && order.length > 0; i++) out.push(order[i % order.length])
  return out
}

/** Whole sessions of one week from a weekly rate and the carry of the weeks before. */
function drawCount(carry: { v: number }, rate: number): number {
  const value = carry.v + rate
  const n = Math.floor(value + 0.000000001)
  carry.v = value - n
  return n
}

const sessionDay = (startNum: number, weekday: number) => startNum + ((weekday - weekdayOfNumber(startNum) + 7) % 7)

function simulateWeeks(
  state: TwinState,
  scales: readonly unknown[],
  strengthRate: number,
  cardioRate: number,
  pauseDays: number,
  weeks: number,
): SimulatedSession[] {
  const today = dayNumber(state.todayIso)
  if (today == null) return []
  const cadence = state.cadence
  const order = weekdayOrder(cadence?.weekdayMix)
  const tomorrow = today + 1
  const pauseEnd = tomorrow + pauseDays
  const strengthCarry = { v: 0 }
  const cardioCarry = { v: 0 }
  const out: SimulatedSession[] = []
  const tonnage = cadence?.tonnageByGroupPerWeek ?? {}
  for (let k = 1; k <= weeks; k++) {
    const s = tomorrow + 7 * (k - 1)
    const nS = drawCount(strengthCarry, strengthRate)
    const nC = drawCount(cardioCarry, cardioRate)
    const used = new Set<number>()
    const sDays = pickWeekdays(nS, order, used)
    const cDays = pickWeekdays(nC, order, used)
    const b = finite(scales[k - 1]) ? (scales[k - 1] as number) : 1
    for (const w of sDays) {
      const d = sessionDay(s, w)
      if (d < pauseEnd) continue
      const groups: Record<string, number> = {}
      for (const [g, v] of Object.entries(tonnage)) groups[g] = (v / sDays.length) * b
      out.push({ day: addDays('1970-01-01', d), weekIndex: k, kind: 'strength', load: (cadence.strengthLoadAvg ?? 0) * b, minutes: SIMULATION.strengthMinutes, groups })
    }
    for (const w of cDays) {
      const d = sessionDay(s, w)
      if (d < pauseEnd) continue
      out.push({ day: addDays('1970-01-01', d), weekIndex: k, kind: 'cardio', load: (cadence.cardioLoadAvg ?? 0) * b, minutes: SIMULATION.cardioMinutes, groups: {} })
    }
  }
  return sortSessions(out)
}

/** Sessions of a what-if scenario: the levers laid over the neutral ones. */
export function simulateScenario(state: TwinState, levers: Partial<TwinLevers> | null | undefined, horizonWeeks?: unknown): SimulatedSession[] {
  const l: TwinLevers = { ...DEFAULT_LEVERS, ...(isRecord(levers) ? levers : {}) }
  const weeks = clampHorizon(horizonWeeks)
  const strengthRate = num(l.strengthPerWeek) ?? num(state.cadence?.strengthPerWeek) ?? 0
  const cardioRate = num(l.cardioPerWeek) ?? num(state.cadence?.cardioPerWeek) ?? 0
  if (strengthRate <= 0 && cardioRate <= 0) return []
  const intensity = 1 + (num(l.intensityDelta) ?? 0)
  const f = (1 + (num(l.volumeDelta) ?? 0)) * intensity * intensity
  const scales: number[] = []
  for (let m = 1; m <= weeks; m++) scales.push(l.deloadAtWeek === m ? f * SIMULATION.deloadFactor : f)
  return simulateWeeks(state, scales, strengthRate, cardioRate, num(l.pauseDays) ?? 0, weeks)
}

/** Sessions at the usual rates, scaled week by week. */
export function simulateBaseline(state: TwinState, weeklyScale: unknown, horizonWeeks?: unknown): SimulatedSession[] {
  const weeks = clampHorizon(horizonWeeks)
  const strengthRate = num(state.cadence?.strengthPerWeek) ?? 0
  const cardioRate = num(state.cadence?.cardioPerWeek) ?? 0
  if (strengthRate <= 0 && cardioRate <= 0) return []
  return simulateWeeks(state, Array.isArray(weeklyScale) ? weeklyScale : [], strengthRate, cardioRate, 0, weeks)
}

/** Tonnage per muscle group of one strength plan (rounds × sets × reps × load of its loaded exercises). */
export function planTonnage(model: unknown): Record<string, number> {
  const out: Record<string, number> = {}
  const blocks = isRecord(model) ? records(model.blocks) : []
  for (const b of blocks) {
    const rounds = planNumber(b.rounds, 1)
    for (const ex of records(b.exercises)) {
      const sets = numOrText(ex.sets) ?? 0
      const reps = leadingInt(ex.reps)
      const load = leadingDecimal(ex.load)
      if (!(sets > 0) || reps == null || !(reps > 0) || load == null || !(load > 0)) continue
      const g = muscleGroupOf(ex.name)
      out[g] = (out[g] ?? 0) + rounds * sets * reps * load
    }
  }
  return out
}

/** Sessions of chosen training plans, each repeated a number of times a week. */
export function simulatePlans(state: TwinState, plans: TwinPlans | null | undefined, horizonWeeks?: unknown): SimulatedSession[] {
  const strength = isRecord(plans?.strength) ? plans!.strength! : null
  const cardio = isRecord(plans?.cardio) ? plans!.cardio! : null
  if (!strength && !cardio) return []
  const today = dayNumber(state.todayIso)
  if (today == null) return []
  const weeks = clampHorizon(horizonWeeks)
  const order = weekdayOrder(state.cadence?.weekdayMix)
  const sMinutes = strength ? strengthPlanMinutes(strength.model as Pick<EditableStrengthPlan, 'blocks'>) : 0
  const cMinutes = cardio ? cardioPlanMinutes(cardio.model as Pick<EditableCardioPlan, 'steps'>) : 0
  const tonnage = strength ? planTonnage(strength.model) : {}
  const nS = strength ? Math.round(num(strength.perWeek) ?? 0) : 0
  const nC = cardio ? Math.round(num(cardio.perWeek) ?? 0) : 0
  const tomorrow = today + 1
  const out: SimulatedSession[] = []
  for (let k = 1; k <= weeks; k++) {
    const s = tomorrow + 7 * (k - 1)
    const used = new Set<number>()
    for (const w of pickWeekdays(nS, order, used)) {
      out.push({ day: addDays('1970-01-01', sessionDay(s, w)), weekIndex: k, kind: 'strength', load: sMinutes * SIMULATION.perMinute, minutes: sMinutes, groups: { ...tonnage } })
    }
    for (const w of pickWeekdays(nC, order, used)) {
      out.push({ day: addDays('1970-01-01', sessionDay(s, w)), weekIndex: k, kind: 'cardio', load: cMinutes * SIMULATION.perMinute, minutes: cMinutes, groups: {} })
    }
  }
  return sortSessions(out)
}
