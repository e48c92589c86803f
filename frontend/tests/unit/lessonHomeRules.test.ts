// @vitest-environment node
// The lesson panel's place holders, no-show and copy rules, and the studio
// home's kind groups, urgency buckets and pages.
import { describe, expect, it } from 'vitest'
import { canCancel, copyCandidates, copyWindow, noShowAllowed, placeHolders, waitingList } from '../../src/views/crm/agenda/lessonRules'
import {
  groupCounts, pageRange, shownGroups, sortIntoBuckets, todoItems, todoPage, type TodoItem,
} from '../../src/views/crm/home/homeRules'
import type { AgendaItem, Booking, SubscriptionView } from '../../src/crm/records'

const booking = (id: number, status: string): Booking => ({
  id, seriesId: 1, occurrenceDate: '2025-03-05', memberId: id, memberName: 'm' + id, status, forced: [], promotedAt: null,
  notifiedAt: null, toNotify: false, createdAt: '', cancelledAt: null, attendedAt: null,
})

describe('lesson panel rules', () => {
  it('splits place holders from the waiting queue in order', () => {
    const list = [booking(1, 'booked'), booking(2, 'waiting'), booking(3, 'no_show'), booking(4, 'waiting')]
    expect(placeHolders(list).map((b) => b.id)).toEqual([1, 3])
    expect(waitingList(list).map((b) => b.id)).toEqual([2, 4])
  })

  it.each([
    ['2025-03-04', '2025-03-05', true], ['2025-03-05', '2025-03-05', true], ['2025-03-06', '2025-03-05', false],
  ])('a lesson on %s with today %s allows no-show: %s', (date, today, want) => {
    expect(noShowAllowed({ date }, today)).toBe(want)
  })

  it('offers cancel only for booked places of lessons not past', () => {
    expect(canCancel({ status: 'booked' }, { past: false })).toBe(true)
    expect(canCancel({ status: 'booked' }, { past: true })).toBe(false)
    expect(canCancel({ status: 'no_show' }, { past: false })).toBe(false)
  })

  it('looks 8 weeks back and 2 ahead, same course, places taken, newest first, never itself', () => {
    expect(copyWindow('2024-05-20')).toEqual({ from: '2024-03-25', to: '2024-06-03' })
    const lesson = (seriesId: number, date: string, startTime: string, courseId: number, booked: number) =>
      ({ kind: 'lesson', seriesId, occurrenceDate: date, date, startTime, courseId, booked }) as AgendaItem
    const items = [
      lesson(1, '2024-05-06', '18:00', 3, 4), lesson(1, '2024-05-20', '18:00', 3, 5), lesson(2, '2024-05-13', '09:00', 3, 1),
      lesson(2, '2024-05-13', '19:00', 3, 2), lesson(3, '2024-05-14', '18:00', 4, 9), lesson(1, '2024-05-27', '18:00', 3, 0),
      { kind: 'generic', seriesId: 9, date: '2024-05-15' } as AgendaItem,
    ]
    const got = copyCandidates(items, { courseId: 3 }, { seriesId: 1, occurrenceDate: '2024-05-20' })
    expect(got.map((i) => `${i.date} ${i.startTime}`)).toEqual(['2024-05-13 19:00', '2024-05-13 09:00', '2024-05-06 18:00'])
  })
})

const member = (id: number, lastName: string) => ({ id, firstName: 'F', lastName, phone: null })
const sub = (id: number, effectiveEnd: string, exhaustedOn: string | null = null) =>
  ({ id, effectiveEnd, entries: exhaustedOn ? { total: 10, used: 10, remaining: 0, exhaustedOn } : null }) as SubscriptionView

describe('home buckets', () => {
  const today = '2025-03-10'
  it('places items by date, forces missing certificates overdue, uses the exhaustion day', () => {
    const items = todoItems(
      {
        upcoming: [
          { member: member(1, 'Rossi'), subscription: sub(11, '2025-03-16') },
          { member: member(2, 'Bianchi'), subscription: sub(12, '2025-03-17') },
          { member: member(3, 'Verdi'), subscription: sub(13, '2025-03-30', '2025-03-10') },
        ],
        expired: [{ member: member(4, 'Neri'), subscription: sub(14, '2025-03-01') }],
      },
      {
        upcoming: [{ member: member(5, 'Gialli'), certificate: { id: 1, memberId: 5, kind: 'x', expiresOn: '2025-03-10', createdAt: '' } }],
        missing: [{ member: member(6, 'Blu'), certificate: { id: 2, memberId: 6, kind: 'x', expiresOn: '2025-05-01', createdAt: '' } },
          { member: member(7, 'Azzurri'), certificate: null }],
      },
    )
    const groups = sortIntoBuckets(items, today)
    expect(groups.map((g) => [g.bucket, g.items.map((i) => i.key)])).toEqual([
      ['overdue', ['m7', 's14', 'm6']],
      ['today', ['c5', 's13']],
      ['week', ['s11']],
      ['month', ['s12']],
    ])
  })

  it('repeats a bucket heading cut by a page break', () => {
    const mk = (n: number, date: string): TodoItem[] => Array.from({ length: n }, (_, i) => ({
      key: date + i, member: member(i, 'L' + i), reason: 'subExpires', date, color: '#fff',
    }))
    const groups = sortIntoBuckets([...mk(7, '2025-03-01'), ...mk(5, '2025-03-12')], today)
    expect(todoPage(groups, 1).map((g) => [g.bucket, g.items.length])).toEqual([['overdue', 7], ['week', 3]])
    expect(todoPage(groups, 2).map((g) => [g.bucket, g.items.length])).toEqual([['week', 2]])
    expect(todoPage(groups, 9).map((g) => g.bucket)).toEqual(['week'])
    expect(pageRange(2, 12)).toEqual({ page: 2, pages: 2, from: 11, to: 12, total: 12 })
    expect(pageRange(0, 0)).toEqual({ page: 1, pages: 1, from: 0, to: 0, total: 0 })
  })

  it('shows all and the groups that have items, deadlines together', () => {
    const counts = groupCounts([{ kind: 'lesson' }, { kind: 'subscription_expiry' }, { kind: 'certificate_expiry' }, { kind: 'odd' }])
    expect(counts).toMatchObject({ all: 4, lesson: 1, deadline: 2, task: 0 })
    expect(shownGroups(counts)).toEqual(['all', 'lesson', 'deadline'])
  })
})
