// The shell's IPC, platform-neutral: the sender and navigation rules, the
// page-side scripts (the bridge, built from the front-end, and the print
// report), the bytes values and the reading and answering of one message.
#include "shell/ipc.h"

#include <algorithm>
#include <atomic>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/text.h"
#include "native_files.h"
#include "wire/json_depth.h"
#include "wire/json_repeats.h"

namespace vt::shell {

namespace {

// An empty own origin has to be refused first, since origin_of gives an empty string for an
// address without a host and the two would compare equal. Only the uri is lowered, so origin must
// come in lower case with no trailing slash.
bool same_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty()) return false;
    return origin_of(uri) == origin;
}

constexpr const char* kInvalidMessage = "invalid IPC message";

// Only s is folded to lower case, so the prefix must be written in lower case, as "data:" and
// "blob:" are.
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The addresses of frames made from our own document.
bool own_document_frame(std::string_view uri) { return uri == "about:srcdoc" || uri == "about:blank"; }

// Serves json and ordered_json alike, and changes the tree in place at any depth.
template <class J>
void walk_bytes(J& v) {
    if (v.is_binary()) {
        const auto& b = v.get_binary();
        // The right side is built in full before the assignment, so b is still readable while it
        // is encoded. The new object holds a single string, so there is nothing below it to walk.
        v = J{{kBytesKey, base64_encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))}};
        return;
    }
    if (v.is_object() || v.is_array())
        for (auto& child : v) walk_bytes(child);
}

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

// Stricter than navigation: an about:srcdoc frame may load, yet it cannot send messages, because
// subframes are refused before any origin is compared.
bool ipc_sender_allowed(std::string_view sender_uri, bool main_frame, std::string_view own_origin, bool dev_build) {
    if (!main_frame) return false;
    if (same_origin(sender_uri, own_origin)) return true;
    return dev_build && same_origin(sender_uri, kDevServerOrigin);
}

bool navigation_allowed(std::string_view target_uri, std::string_view own_origin, bool dev_build) {
    if (same_origin(target_uri, own_origin)) return true;
    return dev_build && same_origin(target_uri, kDevServerOrigin);
}

// The order of the tests matters. Targets on our own origin return before the opener is
// considered, so a click on one of them loads in place and is not handed outside.
NavigationRoute route_navigation(const NavigationAsk& ask, std::string_view own_origin, bool dev_build) {
    // A request for a new window is settled here and does not reach Load, even for our own origin.
    // Without a link click it is refused.
    if (ask.new_window)
        return ask.link_click && opener_url_allowed(ask.target) ? NavigationRoute::Opener : NavigationRoute::Refuse;
    if (navigation_allowed(ask.target, own_origin, dev_build)) return NavigationRoute::Load;
    if (own_document_frame(ask.target)) return NavigationRoute::Load;
    // data: and blob: targets have no origin that origin_of can read directly, so the page asking
    // for them is judged instead.
    const bool our_page = navigation_allowed(ask.page_uri, own_origin, dev_build);
    if (our_page && starts_with(ask.target, "data:")) return NavigationRoute::Load;
    if (our_page && starts_with(ask.target, "blob:") && navigation_allowed(ask.target.substr(5), own_origin, dev_build))
        return NavigationRoute::Load;
    if (ask.link_click && our_page && opener_url_allowed(ask.target)) return NavigationRoute::Opener;
    return NavigationRoute::Refuse;
}

// Narrower than route_navigation: about:, data: and blob: addresses that may load there do not
// pass here.
bool main_response_allowed(std::string_view uri, std::string_view own_origin, bool dev_build) {
    return navigation_allowed(uri, own_origin, dev_build);
}

// Unlike the rules above, this one makes no exception for the development server, even in a
// development build.
bool media_allowed(std::string_view page_uri, std::string_view own_origin) { return same_origin(page_uri, own_origin); }

json bytes_value(std::string_view bytes) { return json{{kBytesKey, base64_encode(bytes)}}; }

// The reverse of bytes_value. The object must have exactly one member, so ordinary data that
// happens to carry the key beside others is not taken for bytes.
std::optional<std::string> bytes_of(const json& value) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    auto it = value.find(kBytesKey);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return base64_decode(it->get_ref<const std::string&>());
}

void bytes_to_wire(json& value) { walk_bytes(value); }
void bytes_to_wire(ordered_json& value) { walk_bytes(value); }

// The script leaves window.print alone unless the top window is on our origin and the frame is the
// top one or an about: frame. Reading top.location.origin throws across origins, and the catch
// then ends the script. The __VT_PRINT__ mark keeps a second run from wrapping the wrapper, which
// would report each print twice.
std::string print_script(std::string_view own_origin) {
    std::string s = R"JS((function () {
  var own = %ORIGIN%;
  var top;
  try { top = window.top; if (top.location.origin !== own) return; } catch (e) { return; }
  if (window !== top && location.protocol !== 'about:') return;
  if (window.__VT_PRINT__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers.vtprint : undefined;
  var platformPrint = window.print;
  Object.defineProperty(window, '__VT_PRINT__', { value: true });
  window.print = function () {
    try {
      var body = document.body;
      channel.postMessage(JSON.stringify({
        frame: String(location.href), main: window === top, title: String(document.title || ''),
        text: body ? String(body.innerText) : ''
      }));
    } catch (e) { /* the platform prints all the same */ }
    return platformPrint.call(window);
  };
})();)JS";
    // dump adds the quotes and escapes, so the origin goes in as a complete script string literal.
    // It throws on text that is not valid UTF-8.
    std::string quoted = json(std::string(own_origin)).dump();
    auto pos = s.find("%ORIGIN%");
    s.replace(pos, 8, quoted);
    return s;
}

// Lenient about members, strict about shape: a member that is absent or of the wrong type becomes
// empty text, or false for "main", while text that is not a JSON object is an error. With
// exceptions off, a syntax error yields a discarded value, which fails the is_object test too.
Result<PrintRequest, std::string> parse_print_report(std::string_view text) {
    if (json_too_deep(text)) return std::unexpected(std::string("invalid print report"));
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::unexpected(std::string("invalid print report"));
    auto text_of = [&j](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    PrintRequest r;
    r.frame = text_of("frame");
    r.title = text_of("title");
    r.text = text_of("text");
    auto main = j.find("main");
    r.main_frame = main != j.end() && main->is_boolean() && main->get<bool>();
    return r;
}

// The bridge's two halves, built from frontend/src/bridge/native/.
std::string bridge_script(std::string_view handler_name) {
    (void)handler_name;
    return std::string(assets::native::bridge_js);
}

// The name is put between single quotes without escaping, so it must contain no quote, backslash
// or line break.
std::string bridge_channel_script(std::string_view handler_name) {
    std::string s(assets::native::bridge_channel_js);
    constexpr std::string_view mark = "__VT_HANDLER__";
    std::string quoted = "'" + std::string(handler_name) + "'";
    // The search resumes after the inserted text, so a name that itself contained the mark could
    // not make the loop run forever.
    for (auto pos = s.find(mark); pos != std::string::npos; pos = s.find(mark, pos + quoted.size()))
        s.replace(pos, mark.size(), quoted);
    return s;
}

namespace {

// The last member of that name, written without escapes.
const JsonMemberSlice* last_member(const JsonNestingScan& scan, std::string_view name) {
    // The result points into scan.members and is valid only while the scan lives. Names are
    // compared raw, so callers check plain_names first.
    const JsonMemberSlice* out = nullptr;
    for (const auto& m : scan.members)
        if (m.raw_name == name) out = &m;
    return out;
}

// Whether every member name is written without escapes, so that the raw
// names are the names.
bool plain_names(const JsonNestingScan& scan) {
    for (const auto& m : scan.members)
        if (m.raw_name.find('\\') != std::string_view::npos) return false;
    return true;
}

// Parsing the slice resolves its escapes. A slice that is not a JSON string gives nullopt.
std::optional<std::string> text_value(std::string_view slice) {
    json v = json::parse(slice, nullptr, false);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

// The answer to a message whose "args" nest too deep.
std::string too_deep(const JsonNestingScan& scan) {
    const JsonMemberSlice* cmd = plain_names(scan) ? last_member(scan, "cmd") : nullptr;
    const JsonMemberSlice* args = plain_names(scan) ? last_member(scan, "args") : nullptr;
    std::optional<std::string> name = cmd ? text_value(cmd->value) : std::nullopt;
    // The detailed answer needs a readable command name and "args" as the member that went too
    // deep. Anything else gets the general message.
    if (!name || !args || !scan.deep_member || *scan.deep_member != "args") return kInvalidMessage;
    std::string key = "args";
    // Scans the arguments on their own to name the argument at fault. If args is not an object,
    // the key stays "args".
    JsonNestingScan inner = scan_json_nesting(args->value);
    if (inner.object && inner.deep_member) {
        // The raw name is put back in quotes and parsed, so that escapes in it show as the
        // characters they stand for.
        std::string quoted = "\"" + std::string(*inner.deep_member) + "\"";
        key = text_value(quoted).value_or(std::string(*inner.deep_member));
    }
    return fill("invalid args `{}` for command `{}`: {}", {key, *name, json_nesting_text()});
}

}  // namespace

Result<IpcRequest, std::string> parse_message(std::string_view text, const TextArgumentFn& takes_text) {
    // The message object is one level above its arguments.
    const JsonNestingScan scan = scan_json_nesting(text, kJsonNestingLimit + 1);
    if (scan.too_deep) return std::unexpected(too_deep(scan));
    // The shortcut for commands that take their arguments as text: no tree is built for them. It
    // relies on raw names, so a message with an escaped member name, or with a "bytes" member,
    // goes through the full parse below.
    if (takes_text && scan.object && plain_names(scan) && !last_member(scan, "bytes")) {
        const JsonMemberSlice* cmd = last_member(scan, "cmd");
        std::optional<std::string> name = cmd ? text_value(cmd->value) : std::nullopt;
        if (name && takes_text(*name)) {
            // The whole text is still checked for syntax, since the arguments are passed on
            // unparsed.
            if (!json::accept(text)) return std::unexpected(std::string(kInvalidMessage));
            IpcRequest req;
            req.command = std::move(*name);
            req.args = nullptr;
            req.args_as_text = true;
            const JsonMemberSlice* args = last_member(scan, "args");
            // A message without args counts as one with an empty object.
            req.args_text = args ? args->value : std::string_view("{}");
            return req;
        }
    }
    ParsedJson parsed = parse_noting_repeats(text);
    json& msg = parsed.value;
    if (!msg.is_object()) return std::unexpected(std::string(kInvalidMessage));
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return std::unexpected(std::string(kInvalidMessage));
    IpcRequest req;
    // Moves the name out of the tree, so msg must not be read for "cmd" after this.
    req.command = std::move(cmd->get_ref<std::string&>());
    auto bytes = msg.find("bytes");
    // "bytes": true marks a bytes payload whose content is not in the message, so req.bytes is
    // left unset here. In both bytes forms any "args" are ignored, while another value, such as
    // false, falls through to "args".
    if (bytes != msg.end() && bytes->is_boolean() && bytes->get<bool>()) {
        req.bytes_payload = true;
        return req;
    }
    if (bytes != msg.end() && bytes->is_string()) {
        auto decoded = base64_decode(bytes->get_ref<const std::string&>());
        if (!decoded) return std::unexpected(std::string(kInvalidMessage));
        req.bytes_payload = true;
        req.bytes = std::move(*decoded);
        return req;
    }
    if (auto args = msg.find("args"); args != msg.end()) {
        req.args = std::move(*args);
        // Keeps just the repeats found below "args".
        req.repeated = repeats_under(parsed.repeated, "/args");
    }
    return req;
}

std::string reply_text(IpcReply r) {
    // Raw text wins over value and is pasted in as it stands, so it must be one complete JSON
    // value. The wrapper adds 20 bytes for true and 21 for false, so reserving 24 avoids a second
    // allocation.
    if (!r.raw.empty()) {
        std::string wire;
        wire.reserve(r.raw.size() + 24);
        wire.append(r.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":").append(r.raw).append("}");
        return wire;
    }
    // Must come before dump, which would not write binary values in the bytes form the page reads.
    // The replace handler then puts a replacement character for invalid UTF-8, where the default
    // would throw.
    bytes_to_wire(r.value);
    return ordered_json{{"ok", r.ok}, {"value", std::move(r.value)}}.dump(-1, ' ', false,
                                                                        ordered_json::error_handler_t::replace);
}

IpcEngine::IpcEngine(std::string own_origin, bool dev_build, ShellServices& services, IpcHandler handler,
                     TextArgumentFn text_argument)
    : origin_(std::move(own_origin)),
      dev_build_(dev_build),
      services_(services),
      handler_(std::move(handler)),
      text_argument_(std::move(text_argument)) {}

namespace {

ReplyFn reply_once(SendFn send) {
    // The flag is shared, so all copies of the returned function count as one. The atomic exchange
    // lets the first answer through, even when two threads answer together, and later ones are
    // dropped.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, send = std::move(send)](IpcReply r) {
        if (answered->exchange(true)) return;
        send(reply_text(std::move(r)));
    };
}

// A message this long leaves the allocator with pages worth returning.
constexpr std::size_t kLargeMessage = std::size_t{16} << 20;

// Does nothing where the C library is not glibc.
void return_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::string part_refusal(std::string_view key, std::string why) {
    return fill("invalid args `{}` for command `{}`: {}", {key, "message part", why});
}

}  // namespace

void IpcEngine::receive(std::string_view text, const IpcSender& sender, SendFn send) {
    ReplyFn reply = reply_once(std::move(send));
    // Nothing of a message from elsewhere is read, not even its syntax.
    if (!ipc_sender_allowed(sender.uri, sender.main_frame, origin_, dev_build_)) {
        reply(IpcReply::reject(fill("IPC refused from {}", {sender.uri})));
        return;
    }
    handle(text, std::move(reply));
    if (text.size() >= kLargeMessage) return_free_memory();
}

// Parts must come in order from index 0. Each accepted part but the last is answered with null,
// and the last one gets the answer of the command itself. The sender is checked again for every
// part.
void IpcEngine::receive_part(const IpcPart& part, const IpcSender& sender, SendFn send) {
    ReplyFn reply = reply_once(std::move(send));
    if (!ipc_sender_allowed(sender.uri, sender.main_frame, origin_, dev_build_)) {
        reply(IpcReply::reject(fill("IPC refused from {}", {sender.uri})));
        return;
    }
    const std::string id = std::to_string(part.message);
    std::string whole;
    {
        // The lock covers the gathering but not the command, which runs after the block. Answers
        // given inside the block call send with the lock held, so send must not come back into
        // receive_part or drop_parts.
        std::lock_guard lk(parts_mu_);
        // One bad part discards everything gathered for its message, which must then begin again
        // from part 0. The capacity is taken off the total before the erase, while it can still be
        // read. Callers return at once, as their iterator may be gone.
        auto refuse = [&](std::string_view key, std::string why) {
            if (auto it = parts_.find(part.message); it != parts_.end()) {
                parts_bytes_ -= it->second.text.capacity();
                parts_.erase(it);
            }
            reply(IpcReply::reject(part_refusal(key, std::move(why))));
        };
        if (part.message < 0) return refuse("message", "no message number");
        if (part.count < 2 || part.count > kMessageParts)
            return refuse("count", fill("a message comes in 2 to {} parts", {std::to_string(kMessageParts)}));
        if (part.text.empty() || part.text.size() > kPartBytes)
            return refuse("text", fill("a part holds 1 to {} bytes", {std::to_string(kPartBytes)}));
        auto it = parts_.find(part.message);
        if (part.index == 0) {
            if (it != parts_.end()) return refuse("index", fill("message {} was already begun", {id}));
            if (parts_.size() >= kMessagesInParts)
                return refuse("message", fill("more than {} messages in parts at once",
                                              {std::to_string(kMessagesInParts)}));
            // Most parts are as long as the first.
            const std::size_t expected = std::min(part.text.size() * static_cast<std::size_t>(part.count),
                                                  kPartsBytes - parts_bytes_);
            Gathering g;
            g.count = part.count;
            // Four parts with a first of 1000 bytes reserve 4000, or what is left of the total
            // bound if that is less. The max keeps room for at least the first part, and the check
            // below refuses it if that breaks the bound.
            g.text.reserve(std::max(expected, part.text.size()));
            if (parts_bytes_ + g.text.capacity() > kPartsBytes)
                return reply(IpcReply::reject(part_refusal(
                    "text", fill("messages in parts hold at most {} bytes", {std::to_string(kPartsBytes)}))));
            it = parts_.emplace(part.message, std::move(g)).first;
            // The total counts reserved capacity, not text length, since that is the memory
            // actually held.
            parts_bytes_ += it->second.text.capacity();
        } else if (it == parts_.end()) {
            return refuse("index", fill("part {} of message {}, which was never begun",
                                        {std::to_string(part.index), id}));
        }
        Gathering& g = it->second;
        // The first part passes this test too, so a new Gathering must start with next at 0.
        if (part.index != g.next)
            return refuse("index", fill("part {} of message {} came where part {} was awaited",
                                        {std::to_string(part.index), id, std::to_string(g.next)}));
        if (part.count != g.count)
            return refuse("count", fill("message {} was begun in {} parts", {id, std::to_string(g.count)}));
        const std::size_t grown = g.text.size() + part.text.size();
        if (grown > g.text.capacity()) {
            // Grows by what it lacks (no doubling), within the bound.
            const std::size_t wanted = grown + (part.text.size() * static_cast<std::size_t>(g.count - g.next - 1));
            // This message's present capacity is left out of the sum because the new buffer
            // replaces it. Passing the check also means that room below is at least grown, so the
            // append does not reallocate behind the count.
            if (parts_bytes_ - g.text.capacity() + grown > kPartsBytes)
                return refuse("text", fill("messages in parts hold at most {} bytes", {std::to_string(kPartsBytes)}));
            const std::size_t room = std::min(wanted, kPartsBytes - (parts_bytes_ - g.text.capacity()));
            parts_bytes_ -= g.text.capacity();
            g.text.reserve(room);
            parts_bytes_ += g.text.capacity();
        }
        g.text.append(part.text);
        if (++g.next < g.count) return reply(IpcReply::resolve(nullptr));
        whole = std::move(g.text);
        // The buffer now belongs to whole, so its capacity is read there. It leaves the total
        // before the command runs.
        parts_bytes_ -= whole.capacity();
        parts_.erase(it);
    }
    handle(whole, std::move(reply));
    // Read before the swap empties whole. Swapping with a temporary frees the buffer, which clear
    // would keep, so that the trim has something to return.
    const bool large = whole.size() >= kLargeMessage;
    std::string().swap(whole);
    if (large) return_free_memory();
}

// Later parts of a message dropped here are refused as never begun.
void IpcEngine::drop_parts() {
    std::lock_guard lk(parts_mu_);
    parts_.clear();
    parts_bytes_ = 0;
}

void IpcEngine::handle(std::string_view text, ReplyFn reply) {
    auto req = parse_message(text, text_argument_);
    if (!req) {
        reply(IpcReply::reject(req.error()));
        return;
    }
    // Service commands are taken first, so handler_ cannot override them.
    if (ShellServices::is_service_command(req->command)) {
        services_.handle(*req, std::move(reply));
        return;
    }
    // The reply is not moved into the handler because it is needed again when the handler returns
    // false. If the handler had already answered, reply_once drops this second answer.
    if (!handler_ || !handler_(*req, reply)) reply(IpcReply::reject(fill("Command {} not found", {req->command})));
}

}  // namespace vt::shell
