// The one way from the page to the desktop shell: program commands, shell
// services, page callbacks and back-end events.
import type { EventHandler, InvokeFn, ShellIpc, UnlistenFn } from './types'

export type { EventHandler, InvokeFn, ListenFn, ShellEvent, ShellIpc, UnlistenFn } from './types'

/** The shell's IPC object, or undefined outside the desktop program. */
export function shellIpc(): ShellIpc | undefined {
  if (typeof window === 'undefined') return undefined
  const ipc = window.__VT_SHELL__
  return ipc && typeof ipc.invoke === 'function' ? ipc : undefined
}

/**
 * Sends one call through the shell's IPC object. Rejects with the value the
 * shell rejects with: an `{code, message}` object for a command error, plain
 * text for a failure of the shell itself ("IPC unavailable" in a browser).
 */
export function shellInvoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const ipc = shellIpc()
  if (!ipc) return Promise.reject('IPC unavailable')
  try {
    const answer = options === undefined ? ipc.invoke(command, args) : ipc.invoke(command, args, options)
    return Promise.resolve(answer) as Promise<T>
  } catch (e) {
    return Promise.reject(e)
  }
}

// Program commands sent and not yet answered, and who waits for there to be none.
let callsInFlight = 0
const settledWaiters = new Set<() => void>()

function callEnded() {
  callsInFlight -= 1
  if (callsInFlight > 0) return
  for (const fn of [...settledWaiters]) {
    settledWaiters.delete(fn)
    fn()
  }
}

function counted(send: InvokeFn): InvokeFn {
  return <T>(command: string, args?: Record<string, unknown>) => {
    callsInFlight += 1
    let answer: Promise<T>
    try {
      answer = Promise.resolve(args === undefined ? send<T>(command) : send<T>(command, args))
    } catch (e) {
      answer = Promise.reject(e)
    }
    answer.then(callEnded, callEnded)
    return answer
  }
}

/** How many program commands sent with `invokeCommand` are still waiting for their answer. */
export function programCallsInFlight(): number {
  return callsInFlight
}

/**
 * Calls `fn` once no program command is waiting for its answer: at once when
 * none is, else when the last one in flight is answered. Returns a function
 * that cancels the wait.
 */
export function whenNoProgramCall(fn: () => void): () => void {
  if (callsInFlight === 0) {
    fn()
    return () => {}
  }
  settledWaiters.add(fn)
  return () => { settledWaiters.delete(fn) }
}

/**
 * The function that sends a program command: a hook in
 * `globalThis.__VT_INVOKE__` when one is set, else `shellInvoke`. Looked up at
 * every call, so a hook installed at any time applies to the next call. The
 * commands it sends are counted while they wait for their answer.
 */
export function invokeCommand(): InvokeFn {
  const hook = globalThis.__VT_INVOKE__
  return counted(typeof hook === 'function' ? hook : (shellInvoke as InvokeFn))
}

/** Registers a page function that the shell can call back; returns its number. */
export function registerPageCallback(fn: (data: unknown) => void, once = false): number {
  const ipc = shellIpc()
  if (!ipc) throw new Error('IPC unavailable')
  return ipc.transformCallback(fn, once)
}

/** Drops a page callback registered with `registerPageCallback`. */
export function unregisterPageCallback(id: number): void {
  shellIpc()?.unregisterCallback(id)
}

/**
 * Subscribes to a back-end event. A hook in `globalThis.__VT_LISTEN__` takes
 * over when set (looked up now); otherwise the shell's event module is loaded
 * on demand. Resolves to the function that unsubscribes.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const hook = globalThis.__VT_LISTEN__
  if (typeof hook === 'function') return hook(event, handler)
  const mod = await import('./event')
  return mod.shellListen(event, handler)
}
