// The bridge's channel, injected into the bridge's own script world of our
// top frame: it takes the calls that bridge.ts sends as events on the
// document, posts each to the program's message handler and answers with an
// event named after the call. `__VT_HANDLER__` stands for the handler's
// name, written in by the shell.
declare const __VT_HANDLER__: string

(function () {
  if (window !== window.top) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[__VT_HANDLER__] : undefined;
  if (!channel) return;
  document.addEventListener('__vt_bridge_call', function (e) {
    var text = (e as CustomEvent<unknown>).detail;
    if (typeof text !== 'string') return;
    var cut = text.indexOf('\n');
    if (cut < 1) return;
    var id = text.slice(0, cut);
    e.preventDefault();
    function answer(value: string) { document.dispatchEvent(new CustomEvent('__vt_bridge_answer_' + id, { detail: value })); }
    channel!.postMessage(text.slice(cut + 1)).then(answer, function (err) {
      answer(JSON.stringify({ ok: false, value: String(err) }));
    });
  });
})();

export {}
