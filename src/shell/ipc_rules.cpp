/*
 * Decides by origin who may call the program and which pages the window may load, and builds the
 * two scripts that run in the page. The sender and navigation checks both reduce an address with
 * origin_of and compare it through same_origin, with the development server as a second choice in
 * development builds. The link script sends its calls through the object that the bridge script
 * defines, and does nothing more with a click when that object is absent.
 */
#include "shell/ipc_rules.h"

#include <algorithm>

namespace vt::shell {

std::string origin_of(std::string_view uri) {
    auto colon = uri.find("://");
    if (colon == std::string_view::npos || colon == 0) return {};
    auto host_start = colon + 3;
    auto host_end = uri.find_first_of("/?#", host_start);
    if (host_end == std::string_view::npos) host_end = uri.size();
    if (host_end == host_start) return {};
    std::string out(uri.substr(0, host_end));
    // scheme and host compare without regard to case
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only the address is lowered here, so the origin must already be in lower case. An empty origin
// matches nothing; without that test it would equal the empty result for an address such as
// "about:blank".
static bool same_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty()) return false;
    return origin_of(uri) == origin;
}

bool ipc_sender_allowed(std::string_view sender_uri, bool main_frame, std::string_view own_origin, bool dev_build) {
    // A frame is refused whatever its address, even one of our own origin.
    if (!main_frame) return false;
    if (same_origin(sender_uri, own_origin)) return true;
    return dev_build && same_origin(sender_uri, kDevServerOrigin);
}

bool navigation_allowed(std::string_view target_uri, std::string_view own_origin, bool dev_build) {
    if (same_origin(target_uri, own_origin)) return true;
    return dev_build && same_origin(target_uri, kDevServerOrigin);
}

// The list must be sorted in plain string order, or the binary search can miss a name. Names match
// whole, with no wildcards.
bool command_permitted(const std::vector<std::string>& sorted_permissions, std::string_view name) {
    return std::binary_search(sorted_permissions.begin(), sorted_permissions.end(), name,
                              [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

bool opener_url_allowed(std::string_view url) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.size() >= prefix.size() && url.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// A second run in the same page leaves the first bridge in place. invoke sends JSON text, then
// resolves with the value of an ok answer or rejects with the value of any other. A callback
// registered for one use is removed before it runs, so it cannot run again from inside itself.
std::string bridge_script(std::string_view handler_name) {
    std::string s = R"JS((function () {
  if (window.__VT_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[%HANDLER%] : undefined;
  var callbacks = new Map();
  var nextId = 1;
  function fromWire(v) {
    if (v && typeof v === 'object' && !Array.isArray(v) && typeof v.__vtBytes === 'string' && Object.keys(v).length === 1) {
      var bin = atob(v.__vtBytes);
      var out = new Uint8Array(bin.length);
      for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
      return out;
    }
    return v;
  }
  function invoke(cmd, args) {
    if (!channel) return Promise.reject('IPC unavailable');
    var message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message = { cmd: String(cmd), bytes: true };
    } else {
      message = { cmd: String(cmd), args: args === undefined ? {} : args };
    }
    var text;
    try { text = JSON.stringify(message); } catch (e) { return Promise.reject(String(e)); }
    return channel.postMessage(text).then(function (answer) {
      var r = JSON.parse(answer);
      if (r.ok) return fromWire(r.value);
      throw r.value;
    });
  }
  function transformCallback(fn, once) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, data) {
    var c = callbacks.get(id);
    if (!c) return;
    if (c.once) callbacks.delete(id);
    try { c.fn(data); } catch (e) { console.error(e); }
  }
  var shell = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    __runCallback: runCallback
  });
  Object.defineProperty(window, '__VT_SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });
})();)JS";
    // The name goes between single quotes as it stands, so it must hold no quote, backslash or
    // line break.
    std::string quoted = "'" + std::string(handler_name) + "'";
    auto pos = s.find("%HANDLER%");
    // 9 is the length of the placeholder, which stands in the script once.
    s.replace(pos, 9, quoted);
    return s;
}

// Takes over only primary clicks that ask for a new window: a "_blank" target, Ctrl or Shift. The
// listener sits on the window, so handlers on the page's elements normally run first and can keep
// the click by preventing its default.
std::string link_click_script() {
    return R"JS((function () {
  if (window.__VT_LINKS__) return;
  window.__VT_LINKS__ = true;
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    if (window.__VT_SHELL__) window.__VT_SHELL__.invoke('plugin:opener|open_url', { url: a.href }).catch(function () {});
  });
})();)JS";
}

}  // namespace vt::shell
