// After the program's build, prints the manual of each language to PDF: the
// printed-edition page is built on its own into a temporary folder, served on
// loopback beside the finished build (for the screenshots), opened in
// headless Chromium and printed, tagged, into the build's /manuale/. Without
// Chromium the PDFs copied from public/ stay as they are.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { createServer, type Server } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { build, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

export const MANUAL_PDFS = [
  { lang: 'it', file: 'ventora-studio-manuale.pdf' },
  { lang: 'en', file: 'ventora-studio-manual.pdf' },
] as const

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.webp': 'image/webp',
  '.woff2': 'font/woff2', '.woff': 'font/woff', '.svg': 'image/svg+xml', '.png': 'image/png',
}

/** Serves the first of `roots` that holds the asked path. */
function serve(roots: string[]): Promise<{ server: Server; origin: string }> {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '')
    for (const root of roots) {
      const file = join(root, path)
      if (file.startsWith(root) && existsSync(file) && statSync(file).isFile()) {
        res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' })
        res.end(readFileSync(file))
        return
      }
    }
    res.writeHead(404).end()
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => {
    const a = server.address()
    ok({ server, origin: `http://127.0.0.1:${typeof a === 'object' && a ? a.port : 0}` })
  }))
}

export async function printManuals(root: string, outDir: string, mode: string, chromiumPath: string, log: (m: string) => void) {
  const page = mkdtempSync(join(tmpdir(), 'vt-manual-print-'))
  try {
    await build({
      configFile: false, root, mode, logLevel: 'warn', base: '/',
      plugins: [vue()],
      publicDir: false,
      build: { outDir: page, emptyOutDir: true, target: 'es2022', rollupOptions: { input: resolve(root, 'print/manual.html') } },
    })
    const { chromium } = await import('playwright-core')
    const { server, origin } = await serve([page, outDir])
    const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] })
    try {
      for (const { lang, file } of MANUAL_PDFS) {
        const tab = await browser.newPage()
        await tab.goto(`${origin}/print/manual.html?lang=${lang}`)
        await tab.waitForFunction(() => window.__manualReady !== undefined, null, { timeout: 60_000 })
        const r = (await tab.evaluate(() => window.__manualReady))!
        if (r.failed > 0) throw new Error(`manual ${lang}: ${r.failed} of ${r.images} images did not load`)
        const pdf = await tab.pdf({ format: 'A4', printBackground: true, tagged: true, outline: true, preferCSSPageSize: true })
        writeFileSync(join(outDir, 'manuale', file), pdf)
        log(`manuale/${file}: ${Math.round(pdf.length / 1024)} KB, ${r.images} images`)
        await tab.close()
      }
    } finally {
      await browser.close()
      server.close()
    }
  } finally {
    rmSync(page, { recursive: true, force: true })
  }
}

/** The plugin: prints both manuals once the build is written (not in the gallery build). */
export function manualPdf(): Plugin {
  let root = ''
  let outDir = ''
  let mode = ''
  let active = false
  return {
    name: 'vt-manual-pdf',
    apply: 'build',
    configResolved(c) {
      root = c.root
      outDir = resolve(c.root, c.build.outDir)
      mode = c.mode
      active = mode !== 'gallery' && process.env.VT_MANUAL_PDF !== '0'
    },
    async closeBundle() {
      if (!active) return
      const chromiumPath = process.env.VT_CHROMIUM ?? '/usr/bin/chromium'
      if (!existsSync(chromiumPath)) {
        this.warn(`no Chromium at ${chromiumPath}: the manual PDFs are the ones in public/manuale/`)
        return
      }
      await printManuals(root, outDir, mode, chromiumPath, (m) => this.info(m))
    },
  }
}
