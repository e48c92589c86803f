// The common start of the Chromium tests: where Debian's Chromium is and its
// flags, the screenshot folder, the check that the builds under test exist,
// and a browser on a throw-away profile.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const here = dirname(fileURLToPath(import.meta.url))
/** The front-end's folder. */
export const frontend = join(here, '..', '..')
/** Where the screenshots go. */
export const OUT = join(here, 'output')
export const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
export const ARGS = ['--no-sandbox', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync']

/** Stops the run unless every named build (`dist`, `dist-gallery`) exists; makes the screenshot folder. */
export function requireBuilds(...folders) {
  for (const folder of folders) {
    if (!existsSync(join(frontend, folder, 'index.html'))) throw new Error(`${folder} is missing: build first (npm run test:browser)`)
  }
  mkdirSync(OUT, { recursive: true })
}

/** Chromium on a new profile; `close` also removes the profile. */
export async function launchChromium(options = {}, args = ARGS) {
  const profile = mkdtempSync(join(tmpdir(), 'vt-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, args, headless: true, viewport: { width: 1280, height: 900 }, locale: 'en-US', ...options,
  })
  return { context, profile, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }) } }
}

/** The page's uncaught errors and console errors, gathered as they come. */
export function watchErrors(page) {
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()) })
  return errors
}

/**
 * The page's theme class once the theme saved in its store is in force: a
 * page loaded afresh is drawn before its store is read, and takes the saved
 * theme a moment later. Gives the class there after ten seconds otherwise.
 */
export async function themeOf(page, theme) {
  await page.waitForFunction((t) => document.documentElement.className === t, theme, { timeout: 10000 }).catch(() => {})
  return page.evaluate(() => document.documentElement.className)
}

/** Opens the gallery build and stores the athletes through the app's own store layer. */
export async function seedGalleryAthletes(page, url, athletes) {
  await page.goto(url + '#/gallery')
  await page.waitForFunction(() => '__vtDev' in window)
  await page.evaluate(async (list) => {
    const dev = window.__vtDev
    const db = await dev.getDb()
    for (const a of list) {
      await dev.upsertAthlete(db, a.vaultId, { displayName: a.displayName })
      await dev.putEntries(db, a.vaultId, a.entries)
      await dev.putAllSections(db, a.vaultId, a.sections)
    }
  }, athletes)
}

/** Writes athlete, entry and section records straight into the page's IndexedDB store. */
export function putDashboardRecords(page, f) {
  return page.evaluate((records) => new Promise((ok, ko) => {
    const req = indexedDB.open('vt-dashboard')
    req.onerror = () => ko(req.error)
    req.onsuccess = () => {
      const d = req.result
      const tx = d.transaction(['athletes', 'entries', 'sections'], 'readwrite')
      for (const a of records.athletes) tx.objectStore('athletes').put(a)
      for (const e of records.entries) tx.objectStore('entries').put(e)
      for (const s of records.sections) tx.objectStore('sections').put(s)
      tx.oncomplete = () => { d.close(); ok() }
      tx.onerror = () => ko(tx.error)
    }
  }), f)
}
