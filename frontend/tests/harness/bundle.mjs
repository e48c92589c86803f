// Bundles a harness (the vault's, the athlete pages') into one classic script (text) with the
// front-end's own esbuild, for page scripts of window tests and benchmarks.
import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'

const require = createRequire(new URL('../../package.json', import.meta.url))

export function vaultHarnessScript() {
  return harnessScript('./vault.ts')
}

/** The athlete pages' harness: store layer, walk-through data, timed analytics. */
export function athleteHarnessScript() {
  return harnessScript('./athletes.ts')
}

async function harnessScript(entry) {
  const esbuild = require('esbuild')
  const out = await esbuild.build({
    entryPoints: [fileURLToPath(new URL(entry, import.meta.url))],
    bundle: true,
    format: 'iife',
    target: 'es2022',
    write: false,
    logLevel: 'silent',
  })
  return out.outputFiles[0].text
}
