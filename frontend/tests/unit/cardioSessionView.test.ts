import 'fake-indexeddb/auto'
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import SessionView from '../../src/views/athletes/SessionView.vue'
import { getDb, putEntries, upsertAthlete, type TrainingEntry } from '../../src/db'
import { galleryTrack } from '../../src/views/dev/galleryTrack'
import { blankPage, mountAt, useFreshStore } from './viewHarness'

// The map and the charts need a real browser; the replay itself is the real component.
vi.mock('../../src/charts/SeriesChart.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ setup: () => () => h('div') }) }
})
vi.mock('../../src/views/athletes/parts/SessionMap.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ setup: (_, { slots }) => () => h('div', { class: 'leaflet-container', 'data-map-stub': '' }, slots.default?.()) }) }
})

/** The highest stacking level the map library's style sheet gives any of its panes or controls. */
function mapTopLayer(): number {
  const css = readFileSync(createRequire(import.meta.url).resolve('leaflet/dist/leaflet.css'), 'utf8')
  return Math.max(...[...css.matchAll(/z-index:\s*(\d+)/g)].map((m) => Number(m[1])))
}

useFreshStore()
const RealImage = globalThis.Image
beforeEach(() => {
  // No image loading in this DOM: every tile fails at once.
  globalThis.Image = class {
    crossOrigin = ''
    onload: (() => void) | null = null
    onerror: (() => void) | null = null
    set src(_: string) { queueMicrotask(() => this.onerror?.()) }
  } as unknown as typeof Image
})
afterEach(() => {
  globalThis.Image = RealImage
  document.body.innerHTML = ''
})

describe('cardio session page: the route replay', { timeout: 30_000 }, () => {
  it('opens above everything on the page: on the body, over the map\'s panes and controls', async () => {
    const track = galleryTrack()
    const db = await getDb()
    await upsertAthlete(db, 'v1', { displayName: 'Ada' })
    const run: TrainingEntry = {
      kind: 'cardio', id: 'r1', storageKey: 'r1', startedAt: track.startedAt, endedAt: null, updatedAt: null, deletedAt: null, hash: 'r1',
      payload: { sport: 'run', distanceM: 10_400, elapsedSec: 3600, gpsPoints: track.gpsPoints, samples: track.samples },
    }
    await putEntries(db, 'v1', [run])
    const host = document.createElement('main')
    document.body.appendChild(host)
    const { w } = await mountAt([
      { name: 'session', path: '/a/:vaultId/s/:kind/:id', component: SessionView },
      ...['overview', 'cardio', 'settings'].map((n) => ({ name: n, path: `/a/:vaultId/${n}`, component: blankPage })),
    ], '/a/v1/s/cardio/r1', { attachTo: host, flushes: 4 })
    await vi.waitFor(() => expect(w.find('[data-open-replay]').exists()).toBe(true), { timeout: 15_000 })
    await w.find('[data-open-replay]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('[data-testid="route-replay"]')).not.toBeNull(), { timeout: 15_000 })
    await flushPromises()
    const replay = document.querySelector<HTMLElement>('[data-testid="route-replay"]')!
    expect(replay.parentElement).toBe(document.body)
    expect(host.contains(replay)).toBe(false)
    expect(Number(replay.style.zIndex)).toBeGreaterThan(mapTopLayer())
    replay.querySelector<HTMLElement>('[data-testid="replay-close"]')!.click()
    await flushPromises()
    expect(document.querySelector('[data-testid="route-replay"]')).toBeNull()
    w.unmount()
  })
})
