#include "shell/ipc.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/json_repeats.h"
#include "common/text.h"

namespace vt::shell {

namespace {

bool same_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty()) return false;
    return origin_of(uri) == origin;
}

constexpr const char* kInvalidMessage = "invalid IPC message";

}  // namespace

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

bool ipc_sender_allowed(std::string_view sender_uri, bool main_frame, std::string_view own_origin, bool dev_build) {
    if (!main_frame) return false;
    if (same_origin(sender_uri, own_origin)) return true;
    return dev_build && same_origin(sender_uri, kDevServerOrigin);
}

bool navigation_allowed(std::string_view target_uri, std::string_view own_origin, bool dev_build) {
    if (same_origin(target_uri, own_origin)) return true;
    return dev_build && same_origin(target_uri, kDevServerOrigin);
}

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
    std::string quoted = "'" + std::string(handler_name) + "'";
    auto pos = s.find("%HANDLER%");
    s.replace(pos, 9, quoted);
    return s;
}

Result<IpcRequest, std::string> parse_message(std::string_view text) {
    ParsedJson parsed = parse_noting_repeats(text);
    json& msg = parsed.value;
    if (!msg.is_object()) return std::unexpected(std::string(kInvalidMessage));
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return std::unexpected(std::string(kInvalidMessage));
    IpcRequest req;
    req.command = std::move(cmd->get_ref<std::string&>());
    auto bytes = msg.find("bytes");
    if (bytes != msg.end() && bytes->is_boolean() && bytes->get<bool>()) {
        req.bytes_payload = true;
        return req;
    }
    if (auto args = msg.find("args"); args != msg.end()) {
        req.args = std::move(*args);
        req.repeated = repeats_under(parsed.repeated, "/args");
    }
    return req;
}

std::string reply_text(IpcReply r) {
    if (!r.raw.empty()) {
        std::string wire;
        wire.reserve(r.raw.size() + 24);
        wire.append(r.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":").append(r.raw).append("}");
        return wire;
    }
    return ordered_json{{"ok", r.ok}, {"value", std::move(r.value)}}.dump(-1, ' ', false,
                                                                        ordered_json::error_handler_t::replace);
}

IpcEngine::IpcEngine(std::string own_origin, bool dev_build, ShellServices& services, IpcHandler handler)
    : origin_(std::move(own_origin)), dev_build_(dev_build), services_(services), handler_(std::move(handler)) {}

void IpcEngine::receive(std::string_view text, const IpcSender& sender, SendFn send) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    ReplyFn reply = [answered, send = std::move(send)](IpcReply r) {
        if (answered->exchange(true)) return;
        send(reply_text(std::move(r)));
    };
    // Nothing of a message from elsewhere is read, not even its syntax.
    if (!ipc_sender_allowed(sender.uri, sender.main_frame, origin_, dev_build_)) {
        reply(IpcReply::reject(fill("IPC refused from {}", {sender.uri})));
        return;
    }
    auto req = parse_message(text);
    if (!req) {
        reply(IpcReply::reject(req.error()));
        return;
    }
    if (ShellServices::is_service_command(req->command)) {
        services_.handle(*req, std::move(reply));
        return;
    }
    if (!handler_ || !handler_(*req, reply)) reply(IpcReply::reject(fill("Command {} not found", {req->command})));
}

}  // namespace vt::shell
