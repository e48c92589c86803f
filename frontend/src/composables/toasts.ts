// Toasts: short messages stacked at the bottom right, shown as text only.
import { reactive } from 'vue'

export type ToastType = 'success' | 'error' | 'info'

export interface Toast {
  id: number
  type: ToastType
  message: string
}

export interface ToastOptions {
  timeout?: number | null
}

const DEFAULT_LIFE: Record<ToastType, number> = { success: 3500, info: 3500, error: 6000 }

const toasts = reactive<Toast[]>([])
let nextId = 1

function messageText(message: unknown): string {
  if (typeof message === 'string') return message
  if (message instanceof Error) return message.message
  try {
    return String(message)
  } catch {
    return ''
  }
}

function dismiss(id: number): void {
  const i = toasts.findIndex((t) => t.id === id)
  if (i >= 0) toasts.splice(i, 1)
}

function push(type: ToastType, message: unknown, options?: ToastOptions): number {
  const id = nextId++
  toasts.push({ id, type, message: messageText(message) })
  const life = options?.timeout !== undefined && options?.timeout !== null ? options.timeout : DEFAULT_LIFE[type]
  if (life > 0) setTimeout(() => dismiss(id), life)
  return id
}

const toast = Object.freeze({
  success: (message: unknown, options?: ToastOptions) => push('success', message, options),
  error: (message: unknown, options?: ToastOptions) => push('error', message, options),
  info: (message: unknown, options?: ToastOptions) => push('info', message, options),
})

export function useToasts() {
  return { toasts, toast, dismiss }
}
