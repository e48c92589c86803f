// The report bundle of a fixture athlete, built in code with a fixed today.
import { fixtureInner } from '../../fixtures/vaultFixture'
import { normalizeVaultEntries } from '../../../src/vault/payload'
import { buildReportData, type AthleteReportData } from '../../../src/think/reportData'
import type { TrainingEntry } from '../../../src/db'

export const TODAY = '2025-03-31'

export async function fixtureBundle(vaultId = 'vault-ada-0001', patch: Record<string, unknown> = {}, todayIso = TODAY): Promise<AthleteReportData> {
  const inner = { ...fixtureInner(vaultId), ...patch }
  const entries = (await normalizeVaultEntries(inner)) as TrainingEntry[]
  return buildReportData(
    {
      vaultId, athlete: { vaultId, displayName: 'Ada Rossi' }, entries,
      hrv: inner.hrv, vbtAnalyses: inner.vbtAnalyses, weightLog: inner.weightLog, settings: inner.settings, trainingProfile: inner.trainingProfile ?? null,
    },
    todayIso,
  )
}

/** A bare bundle: sessions on the given days, nothing else. */
export function bareBundle(days: string[], extra: Partial<AthleteReportData> = {}, todayIso = TODAY): AthleteReportData {
  const entries = days.map((d, i) => ({
    kind: i % 2 ? 'strength' : 'cardio', id: `e${i}`, storageKey: `k${i}`, startedAt: `${d}T08:00:00.000Z`, endedAt: null,
    updatedAt: null, deletedAt: null, hash: '', payload: { sport: i % 2 ? undefined : 'run' },
  })) as TrainingEntry[]
  return { ...buildReportData({ vaultId: 'v1', athlete: { vaultId: 'v1', displayName: 'Bea' }, entries, hrv: null, vbtAnalyses: null, weightLog: null, settings: null, trainingProfile: null }, todayIso), ...extra }
}
