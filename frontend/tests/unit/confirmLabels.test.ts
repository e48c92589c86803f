// Every confirmation the program asks: its confirm button names the act and
// never reads like the dialog's cancel button, in Italian and in English.
import { readdirSync, readFileSync } from 'node:fs'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'
import { locales } from '../../src/i18n'

const SRC = join(__dirname, '..', '..', 'src')

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name)
    if (e.isDirectory()) return sources(p)
    return /\.(vue|ts)$/.test(e.name) ? [p] : []
  })
}

// Each call of the confirmation dialog, by file, with the keys of its confirm
// label (a label built from a variable lists every key it can take) and of
// its cancel label when the call gives one.
const CALLS: { file: string; confirm: string[]; cancel?: string }[] = [
  { file: 'components/plans/PlanList.vue', confirm: ['plans.delete'] },
  { file: 'composables/confirmRemove.ts', confirm: ['crm.remove.action'] },
  { file: 'views/crm/VisitsView.vue', confirm: ['crm.visits.undoConfirm'] },
  { file: 'views/crm/checkin/MemberCheckin.vue', confirm: ['crm.checkin.regenerate'] },
  { file: 'views/settings/CheckinSettings.vue', confirm: ['crm.checkinSettings.portChangeConfirm'] },
  { file: 'views/settings/CheckinTablet.vue', confirm: ['crm.checkinSettings.disconnect'] },
  { file: 'views/settings/CheckinTablet.vue', confirm: ['crm.checkinSettings.regenerate', 'crm.checkinSettings.regenerateRoot'] },
  { file: 'views/think/ThinkCenterView.vue', confirm: ['think.delete'] },
  { file: 'views/import/ImportView.vue', confirm: ['import.restoreConfirm'], cancel: 'common.cancel' },
]

const text = (lang: string, key: string) => key.split('.').reduce<any>((o, p) => o?.[p], locales[lang])

describe('confirmation labels', () => {
  it('the table lists every confirmation call of the sources, with the label keys each one uses', () => {
    const found: Record<string, number> = {}
    for (const file of sources(SRC)) {
      const src = readFileSync(file, 'utf8')
      const calls = src.match(/\bconfirm\(\{/g)?.length ?? 0
      if (calls === 0) continue
      const name = relative(SRC, file).replace(/\\/g, '/')
      found[name] = calls
      const rows = CALLS.filter((c) => c.file === name)
      for (const row of rows) {
        // The label's key appears in the file as written (or as its stem before the variable part).
        const stem = row.confirm.length > 1 ? row.confirm[0].slice(0, row.confirm[0].lastIndexOf('.') + 1) : row.confirm[0]
        expect(src, `${name} uses ${stem}`).toContain(`confirmLabel: t(${row.confirm.length > 1 ? '`' : "'"}${stem}`)
      }
      // No call without a confirm label of its own.
      const blocks = src.split(/\bconfirm\(\{/).slice(1).map((b) => b.slice(0, 400))
      for (const b of blocks) expect(b, `${name}: a call without confirmLabel`).toContain('confirmLabel')
    }
    const listed: Record<string, number> = {}
    for (const c of CALLS) listed[c.file] = (listed[c.file] ?? 0) + 1
    expect(found).toEqual(listed)
  })

  it.each(['it', 'en'])('in %s each confirm label differs from its cancel label and from the bare "confirm"', (lang) => {
    const bad: string[] = []
    for (const c of CALLS) {
      const cancel = text(lang, c.cancel ?? 'common.cancel')
      for (const key of c.confirm) {
        const label = text(lang, key)
        if (typeof label !== 'string' || label.trim() === '') bad.push(`${key}: no text`)
        else if (label.trim().toLowerCase() === String(cancel).trim().toLowerCase()) bad.push(`${key}: "${label}" as cancel`)
        else if (label.trim().toLowerCase() === String(text(lang, 'common.confirm')).trim().toLowerCase()) bad.push(`${key}: names no act`)
      }
    }
    expect(bad).toEqual([])
  })
})
