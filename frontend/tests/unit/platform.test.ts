// The page's side of the platform: the one download helper and the one
// module of outside addresses with its test override.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { downloadBlob, REVOKE_AFTER_MS } from '../../src/platform/download'
import { DEFAULT_OUTSIDE_ADDRESSES, outsideAddresses, signallingServer, tileUrl } from '../../src/platform/outsideAddresses'

afterEach(() => {
  delete globalThis.__VT_OUTSIDE_ADDRESSES__
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('downloadBlob', () => {
  it('clicks a hidden link with download to the blob address, then lets the address go', () => {
    vi.useFakeTimers()
    const blob = new Blob(['x'])
    const created = vi.fn(() => 'blob:http://localhost/1')
    const revoked = vi.fn()
    Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked })
    const clicks: Array<{ href: string; download: string; inPage: boolean }> = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download, inPage: document.body.contains(this) })
    })
    downloadBlob(blob, 'studio 2026-01-31.vtbackup')
    expect(created).toHaveBeenCalledWith(blob)
    expect(clicks).toEqual([{ href: 'blob:http://localhost/1', download: 'studio 2026-01-31.vtbackup', inPage: true }])
    expect(document.querySelectorAll('a').length).toBe(0)
    vi.advanceTimersByTime(REVOKE_AFTER_MS - 1)
    expect(revoked).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(revoked).toHaveBeenCalledWith('blob:http://localhost/1')
  })
})

describe('outside addresses', () => {
  it('are the services of the release build unless a test gives others', () => {
    expect(outsideAddresses()).toBe(DEFAULT_OUTSIDE_ADDRESSES)
    expect(tileUrl(12, 2178, 1456)).toBe('https://b.tile.openstreetmap.org/12/2178/1456.png')
    expect(signallingServer()).toEqual({ host: '0.peerjs.com', port: 443, secure: true, path: '/' })
    expect(outsideAddresses().languageModel).toBe('http://localhost:11434')
    expect(outsideAddresses().elevation).toBe('https://api.open-meteo.com/v1/elevation')
  })

  it('take each override of the right kind, read at every call', () => {
    globalThis.__VT_OUTSIDE_ADDRESSES__ = {
      tiles: 'http://127.0.0.1:8123/{z}/{x}/{y}.png?s={s}',
      tileSubdomains: ['t'],
      signalling: 'ws://127.0.0.1:9000/peerjs',
      elevation: 5 as unknown as string,
      languageModel: '',
    }
    expect(tileUrl(1, 0, 1)).toBe('http://127.0.0.1:8123/1/0/1.png?s=t')
    expect(signallingServer()).toEqual({ host: '127.0.0.1', port: 9000, secure: false, path: '/peerjs' })
    expect(outsideAddresses().elevation).toBe(DEFAULT_OUTSIDE_ADDRESSES.elevation)
    expect(outsideAddresses().languageModel).toBe(DEFAULT_OUTSIDE_ADDRESSES.languageModel)
    delete globalThis.__VT_OUTSIDE_ADDRESSES__
    expect(tileUrl(1, 0, 1)).toBe('https://b.tile.openstreetmap.org/1/0/1.png')
  })
})
