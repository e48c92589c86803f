// Builds the page scripts the desktop shell injects (src/bridge/native/) into
// plain classic scripts in dist-native/, which the program embeds: the types
// go, the code stays as written (the modules import types only).
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import ts from 'typescript'

const here = dirname(fileURLToPath(import.meta.url))
const source = join(here, '..', 'src', 'bridge', 'native')
const dist = join(here, '..', 'dist-native')

// file in src/bridge/native -> script the program embeds
const scripts = { 'bridge.ts': 'bridge.js', 'channel.ts': 'bridge-channel.js', 'webrtc.ts': 'webrtc.js' }

export function plainScript(text, name) {
  const out = ts.transpileModule(text, {
    fileName: name,
    reportDiagnostics: true,
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext, verbatimModuleSyntax: false },
  })
  if (out.diagnostics?.length) throw new Error(`${name}: ${ts.flattenDiagnosticMessageText(out.diagnostics[0].messageText, '\n')}`)
  const js = out.outputText.replace(/^export \{\};\s*$/m, '').trimEnd() + '\n'
  if (/^\s*(import|export)\b/m.test(js)) throw new Error(`${name}: a page script may import types only`)
  return js
}

rmSync(dist, { recursive: true, force: true })
mkdirSync(dist, { recursive: true })
for (const [from, to] of Object.entries(scripts)) {
  writeFileSync(join(dist, to), plainScript(readFileSync(join(source, from), 'utf8'), from))
}
