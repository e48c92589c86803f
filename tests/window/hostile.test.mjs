// Hostile messages in the window: a call nested far deeper than any
// document, posted as raw text past the page's own bridge (whose
// JSON.stringify gives up long before), gets the shell's refusal and the
// program answers on; and the bridge's channel is the main frame's alone:
// a same-origin sub-frame has no way to the program of its own.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram, tempHome } from './driver.mjs'

// Posts one message text as the bridge posts it and gives its answer text.
const POST_RAW = `
  window.__postRaw = (text) => new Promise((resolve, reject) => {
    const id = 'raw' + Math.random().toString(36).slice(2);
    document.addEventListener('__vt_bridge_answer_' + id, (e) => resolve(e.detail), { once: true });
    const taken = !document.dispatchEvent(new CustomEvent('__vt_bridge_call', { detail: id + '\\n' + text, cancelable: true }));
    if (!taken) reject('not taken');
  });`

test('a message nested 100,000 deep is refused with the depth and the program answers on', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const got = await s.execAsync(`${POST_RAW}
      const done = arguments[0];
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      (async () => {
        const out = {};
        out.stringify = (() => { try { let v = []; for (let i = 0; i < 100000; i++) v = [v]; JSON.stringify(v); return 'ok' } catch (e) { return e.name } })();
        out.dbTx = await window.__postRaw('{"cmd":"db_tx","args":{"ops":' + deep + '}}');
        out.crm = await window.__postRaw('{"cmd":"crm","args":{"cmd":"crm_import","args":{"data":' + deep + '}}}');
        out.service = await window.__postRaw('{"cmd":"plugin:app|version","args":{"x":' + deep + '}}');
        out.after = await window.__VT_SHELL__.invoke('db_is_empty', {});
        return out;
      })().then(done, (e) => done({ error: String(e) }))`)
    assert.equal(got.error, undefined)
    assert.equal(got.stringify, 'RangeError')
    const refusal = (key, cmd) =>
      JSON.stringify({ ok: false, value: `invalid args \`${key}\` for command \`${cmd}\`: more than 512 levels of nesting` })
    assert.equal(got.dbTx, refusal('ops', 'db_tx'))
    assert.equal(got.crm, refusal('args', 'crm'))
    assert.equal(got.service, refusal('x', 'plugin:app|version'))
    assert.equal(got.after, true)
    assert.equal((await s.invoke('plugin:app|version')).ok, true)
  } finally {
    await s.close()
  }
})

test('a same-origin sub-frame reaches no command; the main frame still does', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const got = await s.execAsync(`const done = arguments[0];
      const probe = (w) => {
        const handlers = w.webkit && w.webkit.messageHandlers;
        const out = { handler: typeof (handlers && handlers.vt), shell: typeof w.__VT_SHELL__ };
        try { handlers.vt.postMessage('{"cmd":"db_is_empty","args":{}}'); out.post = 'sent' } catch (e) { out.post = e.name }
        // the bridge's own hand-over, in the frame's own document: nobody takes it
        out.event = w.document.dispatchEvent(new w.CustomEvent('__vt_bridge_call',
          { detail: '1\\n{"cmd":"db_is_empty","args":{}}', cancelable: true })) ? 'not taken' : 'taken';
        return out;
      };
      const frame = (set) => new Promise((resolve) => {
        const f = document.createElement('iframe');
        f.style.cssText = 'position:fixed;width:0;height:0;border:0;visibility:hidden';
        f.onload = () => { resolve(probe(f.contentWindow)); f.remove() };
        set(f);
        document.body.appendChild(f);
      });
      (async () => ({
        srcdoc: await frame((f) => { f.srcdoc = '<p>card</p>' }),
        blank: await frame((f) => { f.src = 'about:blank' }),
        main: { handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vt),
                answer: await window.__VT_SHELL__.invoke('db_is_empty', {}) },
      }))().then(done, (e) => done({ error: String(e) }))`)
    assert.equal(got.error, undefined)
    for (const kind of ['srcdoc', 'blank']) {
      assert.deepEqual(got[kind], { handler: 'undefined', shell: 'undefined', post: 'TypeError', event: 'not taken' }, kind)
    }
    // the page's own world has no handler either: only the bridge reaches the program
    assert.deepEqual(got.main, { handler: 'undefined', answer: true })
  } finally {
    await s.close()
  }
})
