// How an agenda chip reads: its colour, icon and text by kind.
import type { AgendaItem } from '../../../crm/records'
import { itemColor, kindIcons } from '../../../format/palette'

export function chipColor(item: Pick<AgendaItem, 'color' | 'kind'>): string {
  return itemColor(item)
}

export function chipIcon(kind: string): string {
  return (Object.hasOwn(kindIcons, kind) && kindIcons[kind]) || 'star'
}

/** The chip's text (also its tooltip); `kindLabel` names the item's kind. */
export function chipText(item: AgendaItem, kindLabel: string): string {
  switch (item.kind) {
    case 'subscription_expiry':
      return `${kindLabel}: ${item.title}, ${item.detail ?? ''}`
    case 'certificate_expiry':
      return `${kindLabel}: ${item.title}`
    case 'lesson':
      return item.roomName ? `${item.title}, ${item.roomName}` : item.title
    case 'appointment':
      return item.memberName ? `${item.title}, ${item.memberName}` : item.title
    default:
      return item.title
  }
}
