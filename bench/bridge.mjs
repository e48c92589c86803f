// One synchronous command through the whole bridge (page -> shell -> command
// table -> handler -> page) against a bare script-message round trip in the
// same window. Run under Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" node bench/bridge.mjs [calls]
import { startProgram, tempHome, TEST_PROGRAM } from '../tests/window/driver.mjs'

const CALLS = Number(process.argv[2] || 2000)
const { env } = tempHome('vt-bench-')
const s = await startProgram({ env, program: TEST_PROGRAM })
try {
  const r = await s.execAsync(`const [n, done] = arguments;
    const median = xs => { const a = [...xs].sort((x, y) => x - y); return a[Math.floor(a.length / 2)] };
    (async () => {
      const bridge = [], bare = [];
      const echo = window.webkit.messageHandlers.vtecho;
      for (let i = 0; i < 50; i++) { await window.__VT_SHELL__.invoke('db_is_empty', {}).catch(() => {}); await echo.postMessage('x') }
      // the page's clock is coarse: time batches of calls and take the median batch
      const batch = 20;
      for (let i = 0; i < n; i += batch) {
        let t = performance.now();
        for (let k = 0; k < batch; k++) await window.__VT_SHELL__.invoke('db_is_empty', {}).catch(() => {});
        bridge.push((performance.now() - t) / batch);
        t = performance.now();
        for (let k = 0; k < batch; k++) await echo.postMessage(JSON.stringify({ cmd: 'db_is_empty', args: {} }));
        bare.push((performance.now() - t) / batch);
      }
      done({ bridge: median(bridge) * 1000, bare: median(bare) * 1000 });
    })().catch(e => done({ error: String(e) }))`, [CALLS])
  if (r.error) throw new Error(r.error)
  console.log(`median round trip over ${CALLS} calls: bridge (db_is_empty) ${r.bridge.toFixed(0)} us, bare script message ${r.bare.toFixed(0)} us`)
  console.log(`bridge vs bare script message: ${(r.bridge / r.bare).toFixed(2)}x`)
} finally {
  await s.close()
}
