// State holder of the digital twin view: loads one athlete's documents,
// builds the twin once, and recomputes the baseline, the scenario of the
// chosen mode, the proposal and the risks whenever a control changes.
import { computed, ref, shallowRef, watch } from 'vue'
import { getDb } from '../../db'
import { type TrainingEntry } from '../../db/entries'
import { getSummaryEntries } from '../../db/summaries'
import { loadExerciseOverrides } from '../../db/exerciseMap'
import { getSection } from '../../db/sections'
import type { StoreHandle } from '../../db/types'
import { usePlans } from '../../composables/usePlans'
import type { PlanItem } from '../../plans/planModel'
import { bodyProfile } from '../../analytics/documents'
import type { ExerciseOverrides } from '../../analytics/muscleMap'
import { trainingLoadSettings } from '../../analytics/profile'
import type { SetLog } from '../../analytics/strengthLoad'
import type { LoadSettings } from '../../analytics/trainingLoad'
import {
  assessRisk,
  buildTwinState,
  DEFAULT_LEVERS,
  emptyProjection,
  projectTwin,
  proposeProgression,
  recentWeeklyLoads,
  RISK_THRESHOLDS,
  simulateBaseline,
  simulatePlans,
  simulateScenario,
  type Phase,
  type SimulatedSession,
  type TwinLevers,
  type TwinState,
} from '../../analytics/twin'
import { backtestTwin, unavailableBacktest, type BacktestResult } from './backtestTwin'
import { NO_CONFIDENCE, planKey } from './twinViewRules'

export type TwinMode = 'levers' | 'plan' | 'advisor'
type Rec = Record<string, unknown>
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v)

export function useDigitalTwin(vaultId: string, todayIso: string, openDb: () => Promise<StoreHandle> = getDb) {
  const ready = ref(false)
  const error = ref<unknown>(null)
  const state = shallowRef<TwinState | null>(null)
  const mode = ref<TwinMode>('levers')
  const levers = ref<TwinLevers>({ ...DEFAULT_LEVERS })
  const horizonWeeks = ref(4)
  const plans = shallowRef<{ strength: PlanItem[]; cardio: PlanItem[] }>({ strength: [], cardio: [] })
  const selectedStrengthKey = ref<string | null>(null)
  const selectedCardioKey = ref<string | null>(null)
  const planPerWeek = ref({ strength: 2, cardio: 1 })
  const phase = ref<Phase | null>(null)
  const weeklyScale = ref<number[] | null>(null)
  const backtestResult = shallowRef<BacktestResult | null>(null)
  const profile = shallowRef<Rec | null>(null)
  const trainingProfile = shallowRef<Rec | null>(null)

  // Kept from the load for the backtest.
  let entries: TrainingEntry[] = []
  let loadSettings: Partial<LoadSettings> = {}
  let logsByEntryId: Record<string, SetLog[]> = {}
  let overrides: ExerciseOverrides = {}

  watch(phase, () => (weeklyScale.value = null), { flush: 'sync' })
  watch(
    horizonWeeks,
    (h) => {
      weeklyScale.value = null
      const d = levers.value.deloadAtWeek
      if (d != null && h < d) levers.value = { ...levers.value, deloadAtWeek: null }
    },
    { flush: 'sync' },
  )

  async function load(): Promise<void> {
    try {
      const db = await openDb()
      // The summaries carry the sets typed for each session: no set log is read.
      const [es, settings, tp, ov] = await Promise.all([
        getSummaryEntries(db, vaultId),
        getSection(db, vaultId, 'settings'),
        getSection(db, vaultId, 'trainingProfile'),
        loadExerciseOverrides(db, vaultId),
      ])
      const p = usePlans(db, vaultId)
      const [strength, cardio] = await Promise.all([p.loadStrength(), p.loadCardio()])
      entries = es
      loadSettings = trainingLoadSettings(settings ?? [])
      const body = bodyProfile(settings ?? [])
      profile.value = body ? { ...body } : null
      trainingProfile.value = isRecord(tp) ? tp : null
      logsByEntryId = {}
      overrides = ov
      plans.value = { strength, cardio }
      state.value = buildTwinState(entries, loadSettings, todayIso, logsByEntryId, overrides, profile.value, trainingProfile.value)
      error.value = null
    } catch (e) {
      error.value = e
      entries = []
      state.value = buildTwinState([], {}, todayIso)
    } finally {
      ready.value = true
    }
  }

  function runBacktest(days = 30): BacktestResult {
    let result: BacktestResult
    try {
      const stamps = entries.map((e) => (typeof e.startedAt === 'string' && e.startedAt.length >= 10 ? e.startedAt.slice(0, 10) : null))
      const dayList = stamps.filter((d): d is string => d != null).sort()
      if (dayList.length === 0) result = unavailableBacktest(null, days)
      else {
        const latest = dayList[dayList.length - 1]
        const asOf = new Date(Date.parse(`${latest}T00:00:00Z`) - days * 86_400_000).toISOString().slice(0, 10)
        result = backtestTwin(entries, loadSettings, { asOfDay: asOf, horizonDays: days, logsByEntryId, overrides })
      }
    } catch {
      result = unavailableBacktest(null, days)
    }
    backtestResult.value = result
    return result
  }

  function resetLevers() {
    levers.value = { ...DEFAULT_LEVERS }
  }
  function resetProposal() {
    weeklyScale.value = null
  }

  const confidence = computed(() => state.value?.confidence ?? NO_CONFIDENCE)
  const toleratedSeed = computed(() => (state.value ? recentWeeklyLoads(state.value, RISK_THRESHOLDS.toleratedWeeks) : []))
  const proposal = computed(() => (state.value ? proposeProgression(state.value, phase.value, horizonWeeks.value) : null))
  const suggestedPhase = computed<Phase>(() => proposal.value?.suggested ?? 'build')
  const effectiveWeeklyScale = computed(() => weeklyScale.value ?? proposal.value?.weeklyScale ?? [])

  const hasPmc = computed(() => (state.value?.pmc.length ?? 0) > 0)
  const project = (sessions: SimulatedSession[]) => (state.value && hasPmc.value ? projectTwin(state.value, sessions, horizonWeeks.value) : emptyProjection())

  const baseline = computed(() => project(state.value ? simulateScenario(state.value, DEFAULT_LEVERS, horizonWeeks.value) : []))
  const scenarioSessions = computed<SimulatedSession[]>(() => {
    const s = state.value
    if (!s) return []
    if (mode.value === 'advisor') return simulateBaseline(s, effectiveWeeklyScale.value, horizonWeeks.value)
    if (mode.value === 'levers') return simulateScenario(s, levers.value, horizonWeeks.value)
    const pick = (kind: 'strength' | 'cardio', key: string | null) => {
      const item = key == null ? undefined : plans.value[kind].find((p) => planKey(p) === key)
      return item ? { model: item.model, perWeek: planPerWeek.value[kind] } : null
    }
    return simulatePlans(s, { strength: pick('strength', selectedStrengthKey.value), cardio: pick('cardio', selectedCardioKey.value) }, horizonWeeks.value)
  })
  const scenario = computed(() => project(scenarioSessions.value))
  const risk = computed(() => (state.value ? assessRisk(scenario.value, state.value) : []))

  return {
    ready,
    error,
    state,
    mode,
    levers,
    horizonWeeks,
    plans,
    selectedStrengthKey,
    selectedCardioKey,
    planPerWeek,
    phase,
    weeklyScale,
    backtestResult,
    profile,
    trainingProfile,
    confidence,
    recentWeeklyLoads: toleratedSeed,
    proposal,
    suggestedPhase,
    effectiveWeeklyScale,
    baseline,
    scenario,
    risk,
    load,
    runBacktest,
    resetLevers,
    resetProposal,
  }
}

export type DigitalTwin = ReturnType<typeof useDigitalTwin>
