// Route guards: the studio routes need the desktop program, and the first
// navigation of a fresh install lands on the import view.
import type { NavigationGuard } from 'vue-router'
import { loadChartLibrary } from '../charts/chartLibrary'
import { getDb, getOverviewEntries, isDesktop } from '../db'
import { statoPrimoAvvio, type FirstRunState } from './firstRun'

export const requireDesktop: NavigationGuard = () => (isDesktop() ? true : { name: 'roster' })

/**
 * Asks for the athlete's sessions and for the chart library as the
 * overview's navigation starts, while the page's code is still read: the
 * page finds them on their way (both reads are kept, see getOverviewEntries
 * and loadChartLibrary). Never holds the navigation.
 */
export const readOverviewAhead: NavigationGuard = (to) => {
  const v = typeof to.params.vaultId === 'string' ? to.params.vaultId : ''
  if (v) void Promise.resolve().then(() => getDb()).then((db) => getOverviewEntries(db, v)).catch(() => { /* the page reads them itself */ })
  void Promise.resolve().then(() => loadChartLibrary()).catch(() => { /* the charts read it themselves */ })
  return true
}

/**
 * The global first-run guard. Until it has decided it passes navigations to
 * the import route unasked and asks the store for every other one; an
 * uncertain answer (or a failure) lets the navigation pass and asks again next
 * time. Once decided it passes everything.
 */
export function createFirstRunGuard(check: () => Promise<FirstRunState> = statoPrimoAvvio): NavigationGuard {
  let decided = false
  return async (to) => {
    if (decided || to.name === 'import') return true
    try {
      const state = await check()
      if (state.incerto) return true
      decided = true
      return state.primoAvvio ? { name: 'import' } : true
    } catch (e) {
      console.error('[vt-studio] guardia del primo avvio fallita:', e)
      return true
    }
  }
}
