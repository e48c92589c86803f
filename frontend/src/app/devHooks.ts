// Page hooks for development and gallery builds only (the browser tests use
// them to reach the store layer); production builds never load this module.
import * as db from '../db'
import { useToasts } from '../composables/toasts'

export function install(): void {
  ;(window as unknown as { __vtDev: unknown }).__vtDev = Object.freeze({
    getDb: db.getDb,
    getMeta: db.getMeta,
    setMeta: db.setMeta,
    upsertAthlete: db.upsertAthlete,
    updateAthlete: db.updateAthlete,
    putEntries: db.putEntries,
    listAthletes: db.listAthletes,
    deleteAthlete: db.deleteAthlete,
    getSection: db.getSection,
    putSection: db.putSection,
    putAllSections: db.putAllSections,
    isDesktop: db.isDesktop,
    toast: useToasts().toast,
  })
}
