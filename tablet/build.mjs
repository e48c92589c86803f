// Builds the tablet page into dist/ under the exact names the check-in server
// serves: kiosk.js (the TypeScript modules as one classic script), jsqr.js
// (copied from the jsqr package), the HTML, the style sheet, the service
// worker, the manifest and the two icons (drawn here).
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'
import ts from 'typescript'

const here = dirname(fileURLToPath(import.meta.url))
const dist = join(here, 'dist')
const require = createRequire(import.meta.url)

// The page's modules, from kiosk.ts down through their relative imports, in
// an order where each comes after the modules it imports. Each may import
// only names (no renaming, default or namespace imports) from its siblings.
function moduli() {
  const ordine = [], visti = new Set()
  const visita = (nome) => {
    if (visti.has(nome)) return
    visti.add(nome)
    const file = join(here, 'src', nome)
    const source = readFileSync(file, 'utf8')
    const sf = ts.createSourceFile(nome, source, ts.ScriptTarget.ES2020, true)
    for (const st of sf.statements) {
      if (ts.isExportDeclaration(st) || ts.isExportAssignment(st)) throw new Error(`${nome}: re-exports cannot join the one script`)
      if (!ts.isImportDeclaration(st)) continue
      const da = st.moduleSpecifier.text
      const c = st.importClause
      if (!/^\.\/[\w-]+$/.test(da)) throw new Error(`${nome}: only sibling modules can be imported (${da})`)
      if (c && (c.name || (c.namedBindings && !ts.isNamedImports(c.namedBindings)) ||
          c.namedBindings?.elements.some((e) => e.propertyName))) {
        throw new Error(`${nome}: import names as they are from ${da}`)
      }
      visita(da.slice(2) + '.ts')
    }
    ordine.push({ nome, source, sf })
  }
  visita('kiosk.ts')
  return ordine
}

// The names a module declares at its top level, which all share one scope.
function nomiDichiarati(sf) {
  const nomi = []
  for (const st of sf.statements) {
    if ((ts.isFunctionDeclaration(st) || ts.isClassDeclaration(st) || ts.isEnumDeclaration(st)) && st.name) nomi.push(st.name.text)
    if (ts.isVariableStatement(st)) for (const d of st.declarationList.declarations) if (ts.isIdentifier(d.name)) nomi.push(d.name.text)
  }
  return nomi
}

// The modules become one classic script: their exports become locals of one
// closure, and the page starts itself through avvioPagina.
function kioskScript() {
  const dove = new Map()
  const parti = []
  for (const { nome, source, sf } of moduli()) {
    for (const n of nomiDichiarati(sf)) {
      if (dove.has(n)) throw new Error(`${n} is declared by both ${dove.get(n)} and ${nome}`)
      dove.set(n, nome)
    }
    const out = ts.transpileModule(source, {
      compilerOptions: { target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.ESNext, removeComments: true },
      fileName: nome,
    })
    let js = out.outputText.replace(/^import [^;]*;\s*$/gm, '').replace(/^export \{\};?\s*$/m, '')
      .replace(/^export (const|function|async function|let|class) /gm, '$1 ')
    js = js.replace(/^\/\/# sourceMappingURL=.*$/m, '')
    if (/^\s*(import|export)\b/m.test(js)) throw new Error(`${nome} left an import or export in the one script`)
    parti.push(js.trim())
  }
  return "(function () {\n'use strict';\n" + parti.join('\n') + '\navvioPagina(window);\n})();\n'
}

// ---- the icons: a dark rounded square, a grid and a turquoise pulse line ----
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length)
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td))
  return Buffer.concat([len, td, crc])
}
function png(size, pixel) {
  const raw = Buffer.alloc((size * 4 + 1) * size)
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0
    for (let x = 0; x < size; x++) raw.set(pixel(x, y), y * (size * 4 + 1) + 1 + x * 4)
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4)
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))])
}
function icon(size) {
  const s = size / 192
  const radius = 36 * s
  // The pulse: flat, a sharp rise and fall, flat again (in 192-pixel units).
  const pts = [[20, 104], [64, 104], [80, 60], [98, 140], [114, 84], [124, 104], [172, 104]].map(([x, y]) => [x * s, y * s])
  const width = 7 * s
  const distToPulse = (x, y) => {
    let best = Infinity
    for (let i = 0; i + 1 < pts.length; i++) {
      const [ax, ay] = pts[i], [bx, by] = pts[i + 1]
      const dx = bx - ax, dy = by - ay
      const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
      best = Math.min(best, Math.hypot(x - ax - t * dx, y - ay - t * dy))
    }
    return best
  }
  return png(size, (px, py) => {
    const x = px + 0.5, y = py + 0.5
    const cx = Math.max(radius, Math.min(size - radius, x)), cy = Math.max(radius, Math.min(size - radius, y))
    const outside = Math.hypot(x - cx, y - cy) - radius
    const alpha = Math.round(255 * Math.max(0, Math.min(1, 0.5 - outside)))
    if (alpha === 0) return [0, 0, 0, 0]
    let r = 0x12, g = 0x1a, b = 0x24
    const cell = 24 * s
    if (Math.abs(((x + cell / 2) % cell) - cell / 2) < 0.6 * s || Math.abs(((y + cell / 2) % cell) - cell / 2) < 0.6 * s) {
      r = 0x22; g = 0x30; b = 0x3e
    }
    const cover = Math.max(0, Math.min(1, width / 2 + 0.5 - distToPulse(x, y)))
    r = Math.round(r + (0x2e - r) * cover); g = Math.round(g + (0xd3 - g) * cover); b = Math.round(b + (0xc1 - b) * cover)
    return [r, g, b, alpha]
  })
}

rmSync(dist, { recursive: true, force: true })
mkdirSync(dist, { recursive: true })
writeFileSync(join(dist, 'index.html'), readFileSync(join(here, 'src', 'index.html')))
writeFileSync(join(dist, 'kiosk.css'), readFileSync(join(here, 'src', 'kiosk.css')))
writeFileSync(join(dist, 'kiosk.js'), kioskScript())
copyFileSync(join(here, 'public', 'sw.js'), join(dist, 'sw.js'))
copyFileSync(join(here, 'public', 'manifest.webmanifest'), join(dist, 'manifest.webmanifest'))
copyFileSync(require.resolve('jsqr/dist/jsQR.js'), join(dist, 'jsqr.js'))
writeFileSync(join(dist, 'icon-192.png'), icon(192))
writeFileSync(join(dist, 'icon-512.png'), icon(512))
console.log('tablet page built in dist/')
