// The page-world half of the desktop bridge, injected by the shell into our
// own top frame before any page script runs: `window.__VT_SHELL__`, whose
// `invoke` sends one command and resolves with its answer. The channel to the
// program lives in the bridge's own world (channel.ts); a call reaches it as
// an event on this document, answered by an event named after the call.
// Built to a classic script (scripts/native-scripts.mjs) and embedded in the
// program; it captures the platform functions it needs before the page can
// replace them.
import type { ShellIpc } from '../types'

type Callback = { fn: (data: unknown) => void; once: boolean }
type Answer = { ok: boolean; value: unknown }

(function () {
  if (window.__VT_SHELL__) return;
  var doc = document;
  var Custom = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var nextCall = 1;
  // A longer text goes in parts of at most this many characters (the
  // shell's kPartChars), each cut between two characters.
  var PART = 1 << 20;
  function cuts(text: string) {
    var out = [0];
    for (var at = 0; text.length - at > PART;) {
      var end = at + PART;
      var c = text.charCodeAt(end - 1);
      if (c >= 0xd800 && c <= 0xdbff) end--; // not between the halves of a surrogate pair
      out.push(end);
      at = end;
    }
    out.push(text.length);
    return out;
  }
  function post(text: string): Promise<string> {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      listen.call(doc, '__vt_bridge_answer_' + id, function (e) { resolve((e as CustomEvent<string>).detail); }, { once: true });
      var send = function (type: string, detail: string) {
        return !dispatch.call(doc, new Custom(type, { detail: detail, cancelable: true }));
      };
      if (text.length <= PART) {
        if (!send('__vt_bridge_call', id + '\n' + text)) reject('IPC unavailable');
        return;
      }
      // The channel posts each part once the one before it is answered.
      var at = cuts(text);
      var count = at.length - 1;
      for (var i = 0; i < count; i++) {
        if (!send('__vt_bridge_part', id + '\n' + i + '\n' + count + '\n' + text.slice(at[i], at[i + 1]))) {
          reject('IPC unavailable');
          return;
        }
      }
    });
  }
  var callbacks = new Map<number, Callback>();
  var nextId = 1;
  // Bytes travel as {"__vtBytes": base64} inside the JSON text, both ways.
  function isBytes(v: unknown): v is ArrayBuffer | ArrayBufferView { return v instanceof ArrayBuffer || ArrayBuffer.isView(v); }
  function bytesOf(v: ArrayBuffer | ArrayBufferView) {
    return v instanceof ArrayBuffer ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  }
  function toBase64(b: Uint8Array) {
    var parts = [];
    for (var i = 0; i < b.length; i += 0x8000) parts.push(String.fromCharCode.apply(null, b.subarray(i, i + 0x8000) as unknown as number[]));
    return btoa(parts.join(''));
  }
  function fromBase64(s: string) {
    var bin = atob(s);
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }
  function isWireBytes(v: unknown): v is { __vtBytes: string } {
    return v !== null && typeof v === 'object' && !Array.isArray(v) && typeof (v as { __vtBytes?: unknown }).__vtBytes === 'string' &&
      Object.keys(v).length === 1;
  }
  // Bytes go out through toJSON of the platform's byte types, set only while
  // a call is written: JSON.stringify keeps its fast path (a replacer
  // function would be called for every value of a large document).
  var stringify = JSON.stringify;
  var ownProperty = Object.getOwnPropertyDescriptor;
  var defineProperty = Object.defineProperty;
  var byteTypes = [Object.getPrototypeOf(Uint8Array.prototype), ArrayBuffer.prototype, DataView.prototype];
  function bytesToJSON(this: ArrayBuffer | ArrayBufferView) { return { __vtBytes: toBase64(bytesOf(this)) }; }
  function toWireText(value: unknown) {
    var kept = byteTypes.map(function (p) { return ownProperty(p, 'toJSON'); });
    byteTypes.forEach(function (p) { defineProperty(p, 'toJSON', { value: bytesToJSON, configurable: true, writable: true }); });
    try {
      return stringify(value);
    } finally {
      byteTypes.forEach(function (p, i) {
        var was = kept[i];
        if (was) defineProperty(p, 'toJSON', was);
        else delete (p as { toJSON?: unknown }).toJSON;
      });
    }
  }
  function revive(key: string, v: unknown) { return isWireBytes(v) ? fromBase64(v.__vtBytes) : v; }
  function fromWire(v: unknown): unknown {
    if (isWireBytes(v)) return fromBase64(v.__vtBytes);
    if (v !== null && typeof v === 'object') for (var k in v) if (Object.prototype.hasOwnProperty.call(v, k)) (v as Record<string, unknown>)[k] = fromWire((v as Record<string, unknown>)[k]);
    return v;
  }
  function readAnswer(text: string): Answer {
    return text.indexOf('"__vtBytes"') < 0 ? JSON.parse(text) : JSON.parse(text, revive);
  }
  function invoke(cmd: string, args?: unknown) {
    var text;
    try {
      if (isBytes(args)) {
        text = stringify({ cmd: String(cmd), bytes: toBase64(bytesOf(args)) });
      } else {
        text = toWireText({ cmd: String(cmd), args: args === undefined ? {} : args });
      }
    } catch (e) { return Promise.reject(String(e)); }
    return post(text).then(function (answer) {
      var r = readAnswer(answer);
      if (r.ok) return r.value;
      throw r.value;
    });
  }
  function transformCallback(fn: (data: unknown) => void, once?: boolean) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id: number) { callbacks.delete(id); }
  function runCallback(id: number, data: unknown, hasBytes?: boolean) {
    var c = callbacks.get(id);
    if (!c) return;
    if (c.once) callbacks.delete(id);
    if (hasBytes) data = fromWire(data);
    try { c.fn(data); } catch (e) { console.error(e); }
  }
  var shell: ShellIpc = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    __runCallback: runCallback
  });
  Object.defineProperty(window, '__VT_SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });
})();
