// The part of the digital twin that the progression brief reads: the state
// of today, the proposed progression and its projection. The twin module
// provides these functions; the brief receives them as one object so that it
// stays a pure function of its inputs.

export interface TwinCurrent {
  ctl: number | null
  atl?: number | null
  tsb: number | null
  acwr: number | null
}

export interface TwinStateLike {
  current: TwinCurrent
  confidence: { level?: string | null; gapDays?: number | null }
  profile?: unknown
  trainingProfile?: unknown
}

export interface TwinProposalLike {
  phase?: string
  suggested: string
  weeks: Array<{ index: number; scale: number; deload: boolean }>
  weeklyScale: number[]
  limits: { maxWeeklyRamp: number; maxAcwr: number; deloadEvery: number; reasons: Array<{ code: string; values?: Record<string, unknown> }> }
  attempts: unknown[]
  residual: Array<{ week: number; code: string }>
}

export interface TwinProjectionLike {
  weeks: Array<{ index: number; load: number; acwrEnd: number | null }>
}

export interface TwinModel {
  buildTwinState(
    entries: readonly unknown[], loadSettings: unknown, todayIso: string, logsByEntryId: unknown, exerciseOverrides: unknown,
    profile: unknown, trainingProfile: unknown,
  ): TwinStateLike
  proposeProgression(state: TwinStateLike, phaseOverride: string | null, horizonWeeks: number): TwinProposalLike
  simulateBaseline(state: TwinStateLike, weeklyScale: readonly number[], horizonWeeks: number): unknown[]
  projectTwin(state: TwinStateLike, sessions: unknown[], horizonWeeks: number): TwinProjectionLike
  recentWeeklyLoads(state: TwinStateLike, n: number): number[]
  toleratedLoad(weeklyLoads: readonly number[]): number | null
}
