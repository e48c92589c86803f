// The confirmation dialog's state: at most one pending request.
import { shallowRef } from 'vue'

export interface ConfirmOptions {
  title?: string
  message?: string
  confirmLabel?: string
  cancelLabel?: string
  danger?: boolean
}

export interface ConfirmRequest {
  title: string
  message: string
  confirmLabel: string
  cancelLabel: string
  danger: boolean
  settle: (ok: boolean) => void
}

const state = shallowRef<ConfirmRequest | null>(null)

function settleWith(ok: boolean) {
  const req = state.value
  if (!req) return
  state.value = null
  req.settle(ok)
}

function confirm(options: ConfirmOptions = {}): Promise<boolean> {
  // A request that is replaced answers false to its caller.
  settleWith(false)
  return new Promise<boolean>((resolve) => {
    state.value = {
      title: options.title ?? '',
      message: options.message ?? '',
      confirmLabel: options.confirmLabel ?? '',
      cancelLabel: options.cancelLabel ?? '',
      danger: !!options.danger,
      settle: resolve,
    }
  })
}

const accept = () => settleWith(true)
const cancel = () => settleWith(false)

export function useConfirm() {
  return { state, confirm, accept, cancel }
}
