// The page-side object that the desktop shell injects into every page.
export interface ShellIpc {
  invoke(command: string, args?: unknown, options?: unknown): Promise<unknown>
  transformCallback(fn: (data: unknown) => void, once?: boolean): number
  unregisterCallback(id: number): void
}

// Sends one program command: the shell's own call, or a hook installed by a test.
export type InvokeFn = <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>

export interface ShellEvent<T = unknown> {
  event: string
  id: number
  payload: T
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void
export type UnlistenFn = () => Promise<void> | void
export type ListenFn = <T = unknown>(event: string, handler: EventHandler<T>) => Promise<UnlistenFn>

declare global {
  // eslint-disable-next-line no-var
  var __VT_INVOKE__: InvokeFn | undefined
  // eslint-disable-next-line no-var
  var __VT_LISTEN__: ListenFn | undefined
  // eslint-disable-next-line no-var
  var __VT_FORCE_SQLITE__: unknown
  interface Window {
    __VT_SHELL__?: ShellIpc
  }
}
