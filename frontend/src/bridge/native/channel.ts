// The bridge's channel, injected into the bridge's own script world of our
// top frame: it takes the calls that bridge.ts sends as events on the
// document, posts each to the program's message handler (a long one in
// parts) and answers with an event named after the call. `__VT_HANDLER__` stands for the handler's
// name, written in by the shell.
declare const __VT_HANDLER__: string

(function () {
  if (window !== window.top) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[__VT_HANDLER__] : undefined;
  if (!channel) return;
  function answerer(id: string) {
    return function (value: string) { document.dispatchEvent(new CustomEvent('__vt_bridge_answer_' + id, { detail: value })); };
  }
  function failure(err: unknown) { return JSON.stringify({ ok: false, value: String(err) }); }
  document.addEventListener('__vt_bridge_call', function (e) {
    var text = (e as CustomEvent<unknown>).detail;
    if (typeof text !== 'string') return;
    var cut = text.indexOf('\n');
    if (cut < 1) return;
    var answer = answerer(text.slice(0, cut));
    e.preventDefault();
    channel!.postMessage(text.slice(cut + 1)).then(answer, function (err) { answer(failure(err)); });
  });
  // A long message comes as parts "id\nindex\ncount\ntext", in order: each
  // is posted once the one before it is kept (answered with null); the
  // answer to the last, or the refusal of any, answers the call.
  var KEPT = '{"ok":true,"value":null}';
  var sending = new Map<string, Promise<boolean>>();
  document.addEventListener('__vt_bridge_part', function (e) {
    var text = (e as CustomEvent<unknown>).detail;
    if (typeof text !== 'string') return;
    var a = text.indexOf('\n'), b = text.indexOf('\n', a + 1), c = text.indexOf('\n', b + 1);
    if (a < 1 || b < 0 || c < 0) return;
    var id = text.slice(0, a);
    var part = { id: Number(id), index: Number(text.slice(a + 1, b)), count: Number(text.slice(b + 1, c)), text: text.slice(c + 1) };
    var answer = answerer(id);
    var last = part.index + 1 === part.count;
    e.preventDefault();
    // true while the message goes on
    var before = part.index === 0 ? Promise.resolve(true) : sending.get(id) || Promise.resolve(false);
    var after = before.then(function (going) {
      if (!going) return false;
      return channel!.postMessage(part).then(function (reply) {
        if (last || reply !== KEPT) { answer(reply); return false; }
        return true;
      }, function (err) { answer(failure(err)); return false; });
    });
    if (last) sending.delete(id);
    else sending.set(id, after);
  });
})();

export {}
