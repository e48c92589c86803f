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
