import { readFileSync } from 'node:fs'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { manualPdf } from './build/manualPdf'
import { sharedEnglishCopies } from './build/sharedCopies'
import { sizeReport } from './build/sizeReport'

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string }

export default defineConfig(({ mode }) => ({
  plugins: [sharedEnglishCopies(), vue(), sizeReport(), manualPdf()],
  base: '/',
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version),
    // The component gallery: development builds, or `--mode gallery` for the browser tests.
    __VT_GALLERY__: JSON.stringify(mode === 'gallery' || mode === 'development'),
  },
  build: {
    outDir: mode === 'gallery' ? 'dist-gallery' : 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
    // Fonts stay files: the page policy admits fonts from the program only ('self'), not data: addresses.
    assetsInlineLimit: (file: string) => (/\.(woff2?|ttf|otf)$/i.test(file) ? false : undefined),
    rollupOptions: {
      output: {
        // Each language's interface texts travel in a chunk of their own, read when the language is used.
        manualChunks(id) {
          const m = /\/src\/i18n\/locales\/([a-z]{2})\//.exec(id)
          return m ? `locales-${m[1]}` : undefined
        },
      },
    },
  },
  // The texts are read as whole objects: no named export per top-level key.
  json: { namedExports: false, stringify: true },
  server: { port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    // A zone with a daylight-saving change, so local and UTC dates differ in the tests.
    env: { TZ: 'Europe/Rome' },
    environmentOptions: { jsdom: { url: 'http://localhost/' } },
    include: ['src/**/*.test.ts', 'tests/**/*.test.ts'],
    // The tests read and switch between all the languages: their texts are read before each file.
    setupFiles: ['tests/setup/allLanguages.ts'],
    // The property tests and the timer-driven ones run thousands of steps: on a
    // loaded two-core machine (the fuzz targets run beside this suite) five
    // seconds is too short for them.
    testTimeout: 30_000,
    exclude: ['tests/browser/**', 'node_modules/**'],
    // `vitest bench` runs the benchmark suites only; the bench/*.mjs files are scripts run by node.
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
}))
