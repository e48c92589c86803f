// The shell's IPC, platform-neutral: who may send a call and which
// navigations stay in the window, the page-side script that carries calls
// and events, the reading of a message, the routing of a call to the shell's
// services or the program's handler, and the text of its reply. A backend
// only moves strings: it hands each message's text and sender to the engine
// and carries the reply's text back to the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/services.h"
#include "shell/shell.h"

namespace vt::shell {

// The page origin of a URI ("vt://app/x?y" -> "vt://app"); empty when the
// text has no scheme and host.
std::string origin_of(std::string_view uri);

// Whether a call may reach a command: it must come from the main frame of a
// page of our own origin (or, in a development build only, of the
// development server's origin).
bool ipc_sender_allowed(std::string_view sender_uri, bool main_frame, std::string_view own_origin,
                        bool dev_build);

// Whether a top-level navigation may happen in the window.
bool navigation_allowed(std::string_view target_uri, std::string_view own_origin, bool dev_build);

// What becomes of one navigation the web view asks about.
enum class NavigationRoute {
    Load,    // it goes ahead
    Refuse,  // it is dropped and the window stays where it was
    Opener,  // the address goes to the system's default application instead
};

// One navigation as the web view describes it.
struct NavigationAsk {
    std::string_view target;    // the address to load
    std::string_view page_uri;  // the address of the window's page now
    bool link_click = false;    // a click on a link (with or without target="_blank")
    bool new_window = false;    // it asks for a new window
};

// The navigation rule: our own origin loads; so do frames of our own document
// (about:srcdoc, about:blank; the page policy refuses every other frame); so
// do links to our own blob: and to data: addresses while our page is shown,
// which become downloads when the link asks for one (a plain navigation to
// them is refused when its answer arrives, see `main_response_allowed`). A
// click on an outside link the opener's rule admits goes to the opener; every
// other navigation and every new window is refused.
NavigationRoute route_navigation(const NavigationAsk& ask, std::string_view own_origin, bool dev_build);

// Whether the answer to a navigation of the main frame may be shown: only our
// own pages (blob: and data: answers are downloads, or nothing).
bool main_response_allowed(std::string_view uri, std::string_view own_origin, bool dev_build);

// Whether the page's media requests (camera, microphone, their device list)
// are allowed: only for a page of our own origin.
bool media_allowed(std::string_view page_uri, std::string_view own_origin);

// A JSON value holding these bytes ({"__vtBytes": base64}).
json bytes_value(std::string_view bytes);

// The bytes a JSON value holds, when it is a bytes value.
std::optional<std::string> bytes_of(const json& value);

// Bytes inside a value made by the program (nlohmann binary values) become
// bytes values as the page reads them, at any depth.
void bytes_to_wire(json& value);
void bytes_to_wire(ordered_json& value);

// The script injected at document start in every frame of our own document:
// print() there is reported on the "vtprint" channel before the platform
// prints, so the print seam sees each request.
std::string print_script(std::string_view own_origin);

// Reads one report of the print script.
Result<PrintRequest, std::string> parse_print_report(std::string_view text);

// The development server's origin (admitted only in a development build).
inline constexpr std::string_view kDevServerOrigin = "http://localhost:5173";

// The script injected at document start in the main frame: defines
// window.__VT_SHELL__ with invoke(), callbacks and the event hand-over. Its
// calls go as events on the document to the bridge's channel.
std::string bridge_script(std::string_view handler_name);

// The bridge's channel: injected into the main frame only, in a script
// world of its own, where the message handler `handler_name` is the only
// way to the program. No page script of any frame runs in that world, so a
// message reaches the handler only through the main frame's document (see
// the backend's on_message).
std::string bridge_channel_script(std::string_view handler_name);

// Which commands take their argument as text.
using TextArgumentFn = std::function<bool(std::string_view command)>;

// Reads one message of the bridge: {"cmd": name, "args": value} or
// {"cmd": name, "bytes": base64} (raw bytes instead of arguments; `true`
// stands for no bytes); a missing "args" is an empty object. Bytes inside
// "args" stay bytes values ({"__vtBytes": base64}). The members that "args" gives twice are noted
// in the request. "invalid IPC message" for anything else.
//
// Before anything is parsed, "args" may nest at most kJsonNestingLimit
// levels (the value itself is the first): deeper, the message gets the
// invalid-arguments error naming the command, the member of "args" that
// goes too deep ("args" when it is no object) and the limit. A command that
// `takes_text` admits gets the text of "args" (IpcRequest::args_text) once
// the whole message is known to be JSON, and is never parsed here.
Result<IpcRequest, std::string> parse_message(std::string_view text, const TextArgumentFn& takes_text = {});

// The reply as the bridge reads it: {"ok":true|false,"value":…}, the value
// taken as written when the reply carries its text already.
std::string reply_text(IpcReply reply);

// Where a message came from, as the backend knows it.
struct IpcSender {
    std::string uri;         // address of the page that sent it
    bool main_frame = true;  // sent from the web view's main frame
};

// Carries a reply's text back to the page. Any thread.
using SendFn = std::function<void(std::string text)>;

// A long message comes in parts (the page's bridge cuts its text into
// pieces of at most kPartChars characters, never inside a character), each
// posted once the previous one is answered.
struct IpcPart {
    std::int64_t message = -1;  // the page's number for the message
    std::int64_t index = -1;    // 0 for the first part
    std::int64_t count = -1;    // parts in all, at least 2
    std::string_view text;
};

// How the bridge cuts a message, in characters of the page's text.
inline constexpr std::size_t kPartChars = std::size_t{1} << 20;
// A part's text may hold at most this many bytes (3 per character at most).
inline constexpr std::size_t kPartBytes = 3 * kPartChars;
// At most this many parts to a message,
inline constexpr std::int64_t kMessageParts = 1024;
// at most this many bytes in all the parts being gathered,
inline constexpr std::size_t kPartsBytes = std::size_t{512} << 20;
// and at most this many messages being gathered at once.
inline constexpr std::size_t kMessagesInParts = 4;

class IpcEngine {
public:
    IpcEngine(std::string own_origin, bool dev_build, ShellServices& services, IpcHandler handler,
              TextArgumentFn text_argument = {});

    // One message from the page: the sender is checked before the text is
    // read; then the call goes to the shell's services ("plugin:" names) or
    // to the program's handler ("Command {} not found" when it has no such
    // command). `send` receives exactly one reply text, now or later.
    void receive(std::string_view text, const IpcSender& sender, SendFn send);

    // One part of a long message: the sender is checked as for a message;
    // each part but the last is answered with null once kept, and the last
    // hands the whole text to `receive`'s reading. A part that does not
    // follow the one before it (or that starts no message), a message of too
    // many parts or bytes, or one too many messages at once is refused with
    // the invalid-arguments error, and what came of its message is dropped.
    void receive_part(const IpcPart& part, const IpcSender& sender, SendFn send);

    // Drops the parts of every message not yet whole (the page that sent
    // them went away).
    void drop_parts();

private:
    struct Gathering {
        std::int64_t count = 0;
        std::int64_t next = 0;  // the index of the part awaited
        std::string text;
    };

    void handle(std::string_view text, ReplyFn reply);

    std::mutex parts_mu_;
    std::map<std::int64_t, Gathering> parts_;
    std::size_t parts_bytes_ = 0;

    std::string origin_;
    bool dev_build_;
    ShellServices& services_;
    IpcHandler handler_;
    TextArgumentFn text_argument_;
};

}  // namespace vt::shell
