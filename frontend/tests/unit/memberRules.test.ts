// The members list's filters and counts, the certificate's colour and the
// member form's texts and input.
import { describe, expect, it } from 'vitest'
import {
  addressLine, certificateState, filterCounts, filterRows, formTexts, groupRows, memberFilters, formToInput, memberFields, personalLines,
  type MemberFilter,
} from '../../src/components/members/memberRules'
import type { Member } from '../../src/crm/records'

const row = (id: number, status: string | null) => ({ id, current: status === null ? null : ({ status } as any) })
const rows = [
  row(1, 'active'), row(2, 'suspended'), row(3, 'expired'), row(4, 'exhausted'),
  row(5, 'cancelled'), row(6, null), row(7, 'future'), row(8, 'active'),
]

describe('the status filters of the loaded rows', () => {
  it.each<[MemberFilter, number[]]>([
    ['all', [1, 2, 3, 4, 5, 6, 7, 8]],
    ['active', [1, 8]],
    ['suspended', [2]],
    ['expired', [3, 4]],
    ['none', [5, 6]],
  ])('%s shows %j in the order received', (filter, ids) => {
    expect(filterRows(rows, filter).map((r) => r.id)).toEqual(ids)
  })

  it('groups the rows of every filter in one pass, the same as filtering', () => {
    const g = groupRows(rows)
    for (const f of memberFilters) expect(g[f].map((r) => r.id), f).toEqual(filterRows(rows, f).map((r) => r.id))
  })

  it('counts what each filter would show', () => {
    expect(filterCounts(rows)).toEqual({ all: 8, active: 2, suspended: 1, expired: 2, none: 2 })
    expect(filterCounts([])).toEqual({ all: 0, active: 0, suspended: 0, expired: 0, none: 0 })
  })
})

describe('the certificate in the list', () => {
  it.each([
    [null, 'red', 'missing'],
    ['2025-03-09', 'red', 'expired'],
    ['2025-03-10', 'amber', 'valid'],
    ['2025-04-09', 'amber', 'valid'],
    ['2025-04-10', 'green', 'valid'],
    ['2026-01-01', 'green', 'valid'],
  ])('expiring on %s on 2025-03-10 is %s (%s)', (expiresOn, tone, state) => {
    const cert = expiresOn === null ? null : { expiresOn }
    expect(certificateState(cert, '2025-03-10')).toEqual({ tone, state })
  })
})

describe('the member form', () => {
  it('starts from the initial values, a missing or null one as the empty text', () => {
    const t = formTexts({ firstName: 'Ada', taxCode: null, province: 'MI' })
    expect(Object.keys(t)).toEqual([...memberFields])
    expect(t.firstName).toBe('Ada')
    expect(t.taxCode).toBe('')
    expect(t.province).toBe('MI')
    expect(t.notes).toBe('')
  })

  it('sends the twelve keys trimmed: blanks as null, but the names and notes as text', () => {
    const t = formTexts({})
    Object.assign(t, { firstName: '  Ada ', lastName: 'Rossi', taxCode: '   ', notes: '  ', email: ' a@b.it ', sex: 'F' })
    expect(formToInput(t)).toEqual({
      firstName: 'Ada', lastName: 'Rossi', birthDate: null, taxCode: null, sex: 'F', email: 'a@b.it', phone: null,
      street: null, postalCode: null, city: null, province: null, notes: '',
    })
    expect(formToInput(formTexts({ athleteKey: 'k1' } as any))).not.toHaveProperty('athleteKey')
  })
})

describe('the personal data lines', () => {
  const member = (patch: Partial<Member>): Member => ({
    id: 1, firstName: 'Ada', lastName: 'Rossi', birthDate: null, taxCode: null, sex: null, email: null, phone: null,
    street: null, postalCode: null, city: null, province: null, notes: '', athleteKey: null, createdAt: '', archivedAt: null,
    ...patch,
  })
  it.each([
    [{ street: 'Via Roma 1', postalCode: '20100', city: 'Milano', province: 'MI' }, 'Via Roma 1 20100 Milano (MI)'],
    [{ city: 'Milano' }, 'Milano'],
    [{ province: 'TO' }, '(TO)'],
    [{}, ''],
  ])('address of %j is %j', (patch, text) => {
    expect(addressLine(member(patch))).toBe(text)
  })
  it('keeps the present entries in their order', () => {
    const lines = personalLines(member({ phone: '333', birthDate: '1990-01-02', notes: 'x', city: 'Pisa' }))
    expect(lines.map((l) => l.key)).toEqual(['birthDate', 'phone', 'address', 'notes'])
    expect(personalLines(member({}))).toEqual([])
  })
})
