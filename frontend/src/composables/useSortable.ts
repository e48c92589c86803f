// Drag-and-drop ordering of a list through SortableJS: attached while the
// list's element is shown, detached when it goes away. A drop is reported
// with the row put back where it was, so the caller's model alone decides
// what the screen shows.
import Sortable, { type Options, type SortableEvent } from 'sortablejs'
import { onBeforeUnmount, watch, type Ref } from 'vue'

export interface SortableDrop {
  from: HTMLElement
  to: HTMLElement
  oldIndex: number
  newIndex: number
}

/** Puts the dragged row back at its old place in its old list. */
export function restoreDraggedRow(e: Pick<SortableEvent, 'item' | 'from' | 'oldIndex'>): void {
  const { item, from } = e
  item.parentNode?.removeChild(item)
  const at = e.oldIndex ?? 0
  from.insertBefore(item, from.children[at] ?? null)
}

export function useSortable(
  el: Ref<HTMLElement | null | undefined>,
  options: Omit<Options, 'onEnd'>,
  onDrop: (drop: SortableDrop) => void,
): void {
  let sortable: Sortable | null = null
  const detach = () => {
    sortable?.destroy()
    sortable = null
  }
  watch(
    el,
    (node) => {
      detach()
      if (!node) return
      sortable = Sortable.create(node, {
        animation: 150,
        ...options,
        onEnd(e: SortableEvent) {
          const oldIndex = e.oldIndex ?? -1
          const newIndex = e.newIndex ?? -1
          if (oldIndex < 0 || newIndex < 0 || (e.from === e.to && oldIndex === newIndex)) return
          restoreDraggedRow(e)
          onDrop({ from: e.from, to: e.to, oldIndex, newIndex })
        },
      })
    },
    { immediate: true, flush: 'post' },
  )
  onBeforeUnmount(detach)
}
