// Shared set-up of the view tests: a fresh browser store around each test,
// a view mounted at a location of a memory router with the app's i18n, the
// toasts as texts, and the platform's blobs where a view streams a file.
import { IDBFactory } from 'fake-indexeddb'
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer'
import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type RouteLocationRaw, type RouteRecordRaw, type RouterHistory } from 'vue-router'
import { resetDbHandle } from '../../src/db'
import { i18n } from '../../src/i18n'
import { useToasts } from '../../src/composables/toasts'

/** An empty page for the routes a view only links to. */
export const blankPage = { template: '<div />' }

/** The toasts on screen, each as "type: message". */
export const toastTexts = () => useToasts().toasts.map((x) => `${x.type}: ${x.message}`)

/** A router over `routes` with a memory history. */
export const memoryRouter = (routes: RouteRecordRaw[]) => createRouter({ history: createMemoryHistory(), routes })

/**
 * The platform's blobs in place of jsdom's, which have no streams (gzip needs
 * them), and a longer time limit for tests that pack and unpack whole files.
 */
export function usePlatformBlobs() {
  globalThis.Blob = NodeBlob as unknown as typeof Blob
  globalThis.File = NodeFile as unknown as typeof File
  vi.setConfig({ testTimeout: 30_000 })
}

/** Gives every test of the calling file a new, empty IndexedDB store and the English texts. */
export function useFreshStore() {
  beforeEach(() => {
    ;(globalThis as any).indexedDB = new IDBFactory()
    ;(globalThis as any).__VT_FORCE_SQLITE__ = false
    resetDbHandle()
    i18n.global.locale.value = 'en'
  })
  afterEach(() => {
    delete (globalThis as any).__VT_FORCE_SQLITE__
    resetDbHandle()
  })
}

export interface MountAtOptions {
  /** Components replaced by stubs. */
  stubs?: Record<string, unknown>
  /** How many times pending promises are flushed after mounting (1 unless told). */
  flushes?: number
  /** The router's history (a memory history unless told). */
  history?: RouterHistory
  /** Locations visited before `location`. */
  before?: RouteLocationRaw[]
  /** Where the view is attached (detached unless told). */
  attachTo?: HTMLElement
}

/** Builds a router over `routes`, goes to `location` and mounts its router view. */
export async function mountAt(routes: RouteRecordRaw[], location: RouteLocationRaw, o: MountAtOptions = {}) {
  const router = createRouter({ history: o.history ?? createMemoryHistory(), routes })
  for (const l of o.before ?? []) await router.push(l)
  await router.push(location)
  await router.isReady()
  const w = mount({ template: '<router-view />' }, { global: { plugins: [i18n, router], stubs: o.stubs as any }, attachTo: o.attachTo })
  for (let i = 0; i < (o.flushes ?? 1); i++) await flushPromises()
  return { w, router }
}
