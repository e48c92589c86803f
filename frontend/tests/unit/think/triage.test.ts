// Triage status, counters, filter and sorts of the Riviv Idirud list.
import { describe, expect, it } from 'vitest'
import { triageCounters, triageRow, triageStatus, visibleRows, type TriageRow } from '../../../src/think/triage'
import { bareBundle, fixtureBundle, TODAY } from './fixtureBundle'

const row = (patch: Partial<TriageRow>): TriageRow => {
  const base: TriageRow = {
    vaultId: 'v', name: 'N', lastActivityDay: null, daysSinceLast: null, isStale: false, weeklyLoad: [0, 0, 0, 0, 0, 0, 0],
    readiness: { level: 'unknown', label: '–' }, tsb: null, acwr: null, status: 'green', ...patch,
  }
  return { ...base, status: triageStatus(base) }
}

describe('triage status', () => {
  it.each([
    [{}, 'green'],
    [{ daysSinceLast: 8, isStale: true }, 'red'],
    [{ daysSinceLast: 4 }, 'amber'],
    [{ daysSinceLast: 7 }, 'amber'],
    [{ daysSinceLast: 3 }, 'green'],
    [{ acwr: 1.4 }, 'amber'],
    [{ acwr: 1.6 }, 'red'],
    [{ acwr: 0.7 }, 'amber'],
    [{ acwr: 1.0, readiness: { level: 'red', label: 'x' } }, 'red'],
    [{ readiness: { level: 'amber', label: 'x' } }, 'amber'],
  ] as Array<[Partial<TriageRow>, string]>)('%j → %s', (patch, want) => expect(row(patch).status).toBe(want))

  it('an athlete without sessions is green, never active and not stale', () => {
    const r = triageRow(bareBundle([]))
    expect(r).toMatchObject({ lastActivityDay: null, daysSinceLast: null, isStale: false, acwr: null, status: 'green', weeklyLoad: [0, 0, 0, 0, 0, 0, 0] })
    expect(r.readiness.level).toBe('unknown')
    const eight = triageRow(bareBundle(['2025-03-23']))
    expect(eight).toMatchObject({ daysSinceLast: 8, isStale: true, status: 'red' })
  })

  it('takes the week of cardio loads, oldest first, from the fixture', async () => {
    const r = triageRow(await fixtureBundle(), TODAY)
    expect(r.weeklyLoad.length).toBe(7)
    expect(r.weeklyLoad[6]).toBe(0)
    expect(r.weeklyLoad.slice(0, 6).every((v) => v > 0)).toBe(true)
    expect(r.lastActivityDay).toBe('2025-03-30')
  })
})

describe('counters, filter and sorts', () => {
  const rows = [
    row({ vaultId: 'a', name: 'Zoe', daysSinceLast: 1, readiness: { level: 'green', label: '', hrvZ: 0.3 }, weeklyLoad: [1, 1, 1, 1, 1, 1, 1] }),
    row({ vaultId: 'b', name: 'anna', daysSinceLast: 9, isStale: true, readiness: { level: 'red', label: '', hrvZ: -2 }, weeklyLoad: [9, 0, 0, 0, 0, 0, 0] }),
    row({ vaultId: 'c', name: 'Bruno', readiness: { level: 'red', label: '', tsb: -30 } }),
    row({ vaultId: 'd', name: 'Carla', daysSinceLast: 5, readiness: { level: 'amber', label: '' } }),
  ]
  it('counts', () => expect(triageCounters(rows)).toEqual({ total: 4, attention: 3, stale: 1, onTrack: 1 }))
  it.each([
    ['lastActivity', 'asc', 'all', 'adbc'],
    ['lastActivity', 'desc', 'all', 'cbda'],
    ['readiness', 'asc', 'all', 'bcda'],
    ['load', 'asc', 'all', 'cdab'],
    ['name', 'asc', 'all', 'bcda'],
    ['name', 'asc', 'red', 'bc'],
    ['name', 'asc', 'green', 'a'],
  ] as const)('%s %s %s', (key, dir, filter, want) => {
    expect(visibleRows(rows, filter, key, dir).map((r) => r.vaultId).join('')).toBe(want)
  })
})
