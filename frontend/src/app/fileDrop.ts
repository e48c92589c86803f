// The whole-window file drop: counts nested drag-enter/leave pairs of drags
// that carry files and hands the first dropped file to the import view.
import { ref } from 'vue'

export interface DropTarget {
  onDragEnter(e: DragEvent): void
  onDragLeave(e: DragEvent): void
  onDragOver(e: DragEvent): void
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
