// The shell's event module: subscribe, unsubscribe and emit.
import { registerPageCallback, shellInvoke, unregisterPageCallback } from './index'
import type { EventHandler, ShellEvent, UnlistenFn } from './types'

/** The subscription target that means every window. */
export const ANY_TARGET = Object.freeze({ kind: 'Any' })

export async function shellListen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const callback = registerPageCallback((data) => handler(data as ShellEvent<T>))
  let eventId: number
  try {
    eventId = await shellInvoke<number>('plugin:event|listen', { event, target: ANY_TARGET, handler: callback })
  } catch (e) {
    unregisterPageCallback(callback)
    throw e
  }
  let done = false
  return async () => {
    if (done) return
    done = true
    unregisterPageCallback(callback)
    await shellInvoke('plugin:event|unlisten', { event, eventId })
  }
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return shellInvoke('plugin:event|emit', { event, payload })
}
