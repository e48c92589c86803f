// The studio home's rules without Vue: the kind groups of the day list, the
// to-do items from the expiry lists sorted into urgency buckets, and the
// pages of ten that repeat a bucket's heading after a page break.
import type { AgendaItem, ExpiringCertificates, ExpiringSubscriptions, MemberSummary } from '../../../crm/records'
import { addDays } from '../../../format/format'
import { statusColors } from '../../../format/palette'

export const kindGroups = Object.freeze(['all', 'lesson', 'appointment', 'gym_event', 'generic', 'task', 'deadline'] as const)
export type KindGroup = (typeof kindGroups)[number]

export const deadlineKinds: readonly string[] = Object.freeze(['subscription_expiry', 'certificate_expiry'])

export function groupOf(kind: string): KindGroup | null {
  if (deadlineKinds.includes(kind)) return 'deadline'
  return (kindGroups as readonly string[]).includes(kind) && kind !== 'all' ? (kind as KindGroup) : null
}

/** The number of items per group; `all` counts every item. */
export function groupCounts(items: readonly Pick<AgendaItem, 'kind'>[]): Record<KindGroup, number> {
  const counts = Object.fromEntries(kindGroups.map((g) => [g, 0])) as Record<KindGroup, number>
  for (const it of items) {
    counts.all++
    const g = groupOf(it.kind)
    if (g) counts[g]++
  }
  return counts
}

/** `all` and the groups that have items. */
export function shownGroups(counts: Record<KindGroup, number>): KindGroup[] {
  return kindGroups.filter((g) => g === 'all' || counts[g] > 0)
}

export function filterByGroup<T extends Pick<AgendaItem, 'kind'>>(items: readonly T[], group: KindGroup): T[] {
  return group === 'all' ? [...items] : items.filter((it) => groupOf(it.kind) === group)
}

export const buckets = Object.freeze(['overdue', 'today', 'week', 'month'] as const)
export type Bucket = (typeof buckets)[number]
export const bucketColors: Readonly<Record<Bucket, string>> = Object.freeze({
  overdue: '#fb7185', today: '#fbbf24', week: '#fcd34d', month: '#94a3b8',
})

export type TodoReason = 'subExpires' | 'subExpired' | 'certExpires' | 'certMissing'

export interface TodoItem {
  key: string
  member: MemberSummary
  reason: TodoReason
  date: string | null
  color: string
  bucket?: Bucket
}

/** The to-do items of the two expiry lists. */
export function todoItems(subs: ExpiringSubscriptions, certs: ExpiringCertificates): TodoItem[] {
  const subDate = (s: ExpiringSubscriptions['upcoming'][number]) =>
    s.subscription.entries?.exhaustedOn || s.subscription.effectiveEnd
  const out: TodoItem[] = []
  for (const s of subs.upcoming) {
    out.push({ key: 's' + s.subscription.id, member: s.member, reason: 'subExpires', date: subDate(s), color: statusColors.suspended })
  }
  for (const s of subs.expired) {
    out.push({ key: 's' + s.subscription.id, member: s.member, reason: 'subExpired', date: subDate(s), color: statusColors.expired })
  }
  for (const c of certs.upcoming) {
    out.push({ key: 'c' + c.member.id, member: c.member, reason: 'certExpires', date: c.certificate?.expiresOn ?? null, color: statusColors.suspended })
  }
  for (const c of certs.missing) {
    out.push({
      key: 'm' + c.member.id, member: c.member, reason: 'certMissing', date: c.certificate?.expiresOn ?? null,
      color: statusColors.expired, bucket: 'overdue',
    })
  }
  return out
}

export function bucketOf(item: TodoItem, today: string): Bucket {
  if (item.bucket) return item.bucket
  const d = item.date ?? ''
  if (d < today) return 'overdue'
  if (d === today) return 'today'
  if (d <= addDays(today, 6)) return 'week'
  return 'month'
}

export interface BucketGroup {
  bucket: Bucket
  items: TodoItem[]
}

/** The non-empty buckets in order, each sorted by date text and last name. */
export function sortIntoBuckets(items: readonly TodoItem[], today: string): BucketGroup[] {
  const groups = buckets.map((bucket) => ({ bucket, items: items.filter((it) => bucketOf(it, today) === bucket) }))
  for (const g of groups) {
    g.items.sort((a, b) => {
      const da = a.date ?? ''
      const db = b.date ?? ''
      if (da !== db) return da < db ? -1 : 1
      return a.member.lastName.localeCompare(b.member.lastName)
    })
  }
  return groups.filter((g) => g.items.length > 0)
}

export const pageSize = 10

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / pageSize))
}

export function clampPage(page: number, total: number): number {
  return Math.min(Math.max(1, Math.trunc(page) || 1), pageCount(total))
}

export interface PageRange {
  page: number
  pages: number
  from: number
  to: number
  total: number
}

export function pageRange(page: number, total: number): PageRange {
  const p = clampPage(page, total)
  return { page: p, pages: pageCount(total), from: total === 0 ? 0 : (p - 1) * pageSize + 1, to: Math.min(total, p * pageSize), total }
}

export function pageOf<T>(items: readonly T[], page: number): T[] {
  const p = clampPage(page, items.length)
  return items.slice((p - 1) * pageSize, p * pageSize)
}

/** One page of the to-do list, its items regrouped under their bucket headings. */
export function todoPage(groups: readonly BucketGroup[], page: number): BucketGroup[] {
  const flat = groups.flatMap((g) => g.items.map((item) => ({ bucket: g.bucket, item })))
  const out: BucketGroup[] = []
  for (const { bucket, item } of pageOf(flat, page)) {
    const last = out[out.length - 1]
    if (last && last.bucket === bucket) last.items.push(item)
    else out.push({ bucket, items: [item] })
  }
  return out
}
