// The whole-window file drop: counts nested drag-enter/leave pairs of drags
// that carry files, ends the drag at any drop (one that a drop zone of the
// page takes for itself included) and hands the first file of a drop that
// reaches the window to the import view.
import { ref } from 'vue'

export interface DropTarget {
  onDragEnter(e: DragEvent): void
  onDragLeave(e: DragEvent): void
  onDragOver(e: DragEvent): void
  /**
   * Ends the drag wherever the drop lands. Listened to in the capture phase,
   * so it runs before a drop zone that stops the event (the zone's drop fires
   * no drag-leave, and the count would stay up with the overlay shown).
   */
  onDropCapture(e: DragEvent): void
  /** A drop that reached the window: the first file goes to the import view. */
  onDrop(e: DragEvent): void
}

export function carriesFiles(e: DragEvent): boolean {
  const types = e.dataTransfer?.types
  return !!types && Array.from(types).includes('Files')
}

export function useWindowDrop(onFile: (file: File) => void) {
  const visible = ref(false)
  let depth = 0
  const target: DropTarget = {
    onDragEnter(e) {
      if (!carriesFiles(e)) return
      depth += 1
      visible.value = true
    },
    onDragLeave() {
      depth = Math.max(0, depth - 1)
      if (depth === 0) visible.value = false
    },
    onDragOver(e) {
      e.preventDefault()
    },
    onDropCapture() {
      depth = 0
      visible.value = false
    },
    onDrop(e) {
      e.preventDefault()
      depth = 0
      visible.value = false
      const file = e.dataTransfer?.files?.[0]
      if (file) onFile(file)
    },
  }
  return { visible, target }
}
