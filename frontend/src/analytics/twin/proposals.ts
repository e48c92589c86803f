// The load progression proposal: its limits, the suggested phase and the
// week-by-week scale factors, the ramp lowered while it raises a flag.
import { num } from '../documents'
import { clampHorizon, type LimitReason, type Phase, PHASES, type ProgressionLimits, type ProgressionProposal, PROPOSAL, type ProposalAttempt, type ProposalWeek, type TwinState } from './model'
import { simulateBaseline } from './simulation'
import { projectForm } from './projections'
import { assessRisk } from './risk'

/** The limits of a proposal, from the athlete's age, data reliability and break. */
export function progressionLimits(state: TwinState): ProgressionLimits {
  const age = num(state.profile?.age)
  const level = state.confidence?.level ?? 'medium'
  const gap = num(state.confidence?.gapDays) ?? 0
  const reasons: LimitReason[] = []
  let deloadEvery: number = PROPOSAL.deloadEvery
  if (age == null) reasons.push({ code: 'age_unknown', values: {} })
  else if (age >= PROPOSAL.olderThan) {
    deloadEvery = PROPOSAL.deloadEveryOlder
    reasons.push({ code: 'age', values: { age, weeks: deloadEvery } })
  }
  const c = level === 'high' || level === 'medium' || level === 'low' ? PROPOSAL.confidence[level] : 1
  if (c !== 1) reasons.push({ code: 'confidence', values: { level } })
  if (gap >= PROPOSAL.returnGapDays) reasons.push({ code: 'stale', values: { days: gap } })
  return {
    maxWeeklyRamp: PROPOSAL.maxWeeklyRamp * c,
    maxAcwr: PROPOSAL.maxAcwr,
    deloadEvery,
    deloadFactor: PROPOSAL.deloadFactor,
    startFraction: PROPOSAL.startFraction,
    reasons,
  }
}

/** The phase the model suggests from the break, the form, the acute load and the reliability. */
export function suggestedPhase(state: TwinState): Phase {
  const gap = num(state.confidence?.gapDays) ?? 0
  if (gap >= PROPOSAL.returnGapDays) return 'return'
  const tsb = num(state.current?.tsb) ?? 0
  const acwr = num(state.current?.acwr)
  if (tsb < PROPOSAL.deloadTsb || (acwr != null && acwr > PROPOSAL.maxAcwr)) return 'deload'
  if ((state.confidence?.level ?? 'medium') === 'low') return 'maintain'
  return 'build'
}

/** Weekly scale factors of a phase: its opening, then ramps with a deload week every few weeks. */
export function phaseWeekPlan(phase: Phase, ramp: number, deloadEvery: number, weeks: number): ProposalWeek[] {
  const a = phase === 'maintain' ? 0 : ramp
  const out: ProposalWeek[] = []
  let base = 1
  if (phase === 'deload') {
    out.push({ index: 1, scale: PROPOSAL.deloadFactor, deload: true })
    base = (PROPOSAL.deloadFactor + 1) / 2
    out.push({ index: 2, scale: base, deload: false })
  } else if (phase === 'return') {
    base = PROPOSAL.startFraction
    out.push({ index: 1, scale: base, deload: false })
  }
  out.length = Math.min(out.length, weeks)
  let counter = 0
  let afterDeload = false
  while (out.length < weeks) {
    const index = out.length + 1
    counter += 1
    if (counter >= deloadEvery) {
      out.push({ index, scale: base * PROPOSAL.deloadFactor, deload: true })
      counter = 0
      afterDeload = true
    } else if (afterDeload) {
      out.push({ index, scale: base, deload: false })
      afterDeload = false
    } else {
      base *= 1 + a
      out.push({ index, scale: base, deload: false })
    }
  }
  return out
}

/** A week-by-week load progression, the ramp lowered (at most twice) while it still raises a controllable flag. */
export function proposeProgression(state: TwinState, phaseOverride: unknown, horizonWeeks?: unknown): ProgressionProposal {
  const weeks = clampHorizon(horizonWeeks)
  const limits = progressionLimits(state)
  const suggested = suggestedPhase(state)
  const phase = PHASES.includes(phaseOverride as Phase) ? (phaseOverride as Phase) : suggested
  let ramp = limits.maxWeeklyRamp
  let plan = phaseWeekPlan(phase, ramp, limits.deloadEvery, weeks)
  const attempts: ProposalAttempt[] = []
  let residual: Array<{ week: number; code: string }> = []
  const controllable = PROPOSAL.controllable as readonly string[]
  for (let m = 0; m <= PROPOSAL.maxAttempts; m++) {
    const sessions = simulateBaseline(
      state,
      plan.map((w) => w.scale),
      weeks,
    )
    const { form, weeks: projected } = projectForm(state, sessions, weeks)
    const risk = assessRisk({ form, weeks: projected, strength: { oneRm: [], volumeByGroup: [] }, aerobic: [] }, state)
    const collected: Array<{ week: number; code: string }> = []
    for (const r of risk) for (const f of r.flags) if (controllable.includes(f.code)) collected.push({ week: r.week, code: f.code })
    if (collected.length === 0) {
      residual = []
      break
    }
    residual = collected
    if (m === PROPOSAL.maxAttempts) break
    const next = ramp * PROPOSAL.rampShrink
    attempts.push({ flags: [...new Set(collected.map((c) => c.code))], rampFrom: ramp, rampTo: next, week: collected[0].week })
    ramp = next
    plan = phaseWeekPlan(phase, ramp, limits.deloadEvery, weeks)
  }
  return { phase, suggested, weeks: plan, weeklyScale: plan.map((w) => w.scale), limits, attempts, residual }
}
