import { afterEach, describe, expect, it, vi } from 'vitest'
import { invokeCommand, listen, registerPageCallback, shellInvoke } from '../../src/bridge'
import { homeDir, openDialog, openUrl, readFile } from '../../src/bridge/shell'

function fakeShell(answer: (cmd: string, args: any) => unknown) {
  const callbacks = new Map<number, (d: unknown) => void>()
  let next = 1
  const calls: Array<[string, any]> = []
  const shell = {
    invoke: vi.fn((cmd: string, args: any) => {
      calls.push([cmd, args])
      try {
        return Promise.resolve(answer(cmd, args))
      } catch (e) {
        return Promise.reject(e)
      }
    }),
    transformCallback: (fn: (d: unknown) => void) => {
      const id = next++
      callbacks.set(id, fn)
      return id
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
  }
  ;(window as any).__VT_SHELL__ = shell
  return { shell, calls, callbacks }
}

afterEach(() => {
  delete (window as any).__VT_SHELL__
  delete (globalThis as any).__VT_INVOKE__
  delete (globalThis as any).__VT_LISTEN__
})

describe('shellInvoke', () => {
  it('rejects with plain text when there is no shell', async () => {
    await expect(shellInvoke('db_get', {})).rejects.toBe('IPC unavailable')
  })
  it('sends {} when no arguments are given and passes rejections through unchanged', async () => {
    const err = { code: 'db/locked', message: 'x' }
    const { calls } = fakeShell((cmd) => {
      if (cmd === 'bad') throw err
      return 42
    })
    await expect(shellInvoke('good')).resolves.toBe(42)
    expect(calls[0]).toEqual(['good', {}])
    await expect(shellInvoke('bad')).rejects.toBe(err)
  })
})

describe('invokeCommand', () => {
  it('re-reads the hook at every call', async () => {
    fakeShell(() => 'shell')
    const first = invokeCommand()
    await expect(first('x')).resolves.toBe('shell')
    ;(globalThis as any).__VT_INVOKE__ = async () => 'hook'
    await expect(invokeCommand()('x')).resolves.toBe('hook')
    delete (globalThis as any).__VT_INVOKE__
    await expect(invokeCommand()('x')).resolves.toBe('shell')
  })
})

describe('listen', () => {
  it('subscribes through the shell and unsubscribes with the event id', async () => {
    const { calls, callbacks } = fakeShell((cmd) => (cmd === 'plugin:event|listen' ? 7 : null))
    const got: unknown[] = []
    const unlisten = await listen<{ n: number }>('aggiornamento:progresso', (e) => got.push(e.payload))
    const [cmd, args] = calls[0]
    expect(cmd).toBe('plugin:event|listen')
    expect(args.event).toBe('aggiornamento:progresso')
    expect(typeof args.handler).toBe('number')
    expect(args.target).toBeDefined()
    callbacks.get(args.handler)!({ event: 'aggiornamento:progresso', id: 7, payload: { n: 1 } })
    expect(got).toEqual([{ n: 1 }])
    await unlisten()
    expect(calls[1]).toEqual(['plugin:event|unlisten', { event: 'aggiornamento:progresso', eventId: 7 }])
    expect(callbacks.has(args.handler)).toBe(false)
  })
  it('takes the __VT_LISTEN__ hook when set', async () => {
    const hook = vi.fn(async () => () => {})
    ;(globalThis as any).__VT_LISTEN__ = hook
    const h = () => {}
    await listen('ingressi-abbinato', h)
    expect(hook).toHaveBeenCalledWith('ingressi-abbinato', h)
  })
  it('registerPageCallback needs the shell', () => {
    expect(() => registerPageCallback(() => {})).toThrow()
  })
})

describe('shell services', () => {
  it.each([
    ['dialog', () => openDialog({ title: 'T', filters: [{ name: 'Backup ventora', extensions: ['vtbackup'] }] }),
      'plugin:dialog|open', { options: { title: 'T', filters: [{ name: 'Backup ventora', extensions: ['vtbackup'] }] } }],
    ['home', () => homeDir(), 'plugin:path|resolve_directory', { directory: 'home' }],
    ['url', () => openUrl('https://example.org'), 'plugin:opener|open_url', { url: 'https://example.org' }],
  ])('%s sends its shell command', async (_n, call, cmd, args) => {
    const { calls } = fakeShell(() => null)
    await call()
    expect(calls[0]).toEqual([cmd, args])
  })
  it('readFile resolves to bytes', async () => {
    fakeShell(() => new Uint8Array([1, 2, 3]))
    await expect(readFile('/tmp/a')).resolves.toEqual(new Uint8Array([1, 2, 3]))
  })
})
