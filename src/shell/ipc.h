// The shell's IPC, platform-neutral: who may send a call and which
// navigations stay in the window, the page-side script that carries calls
// and events, the reading of a message, the routing of a call to the shell's
// services or the program's handler, and the text of its reply. A backend
// only moves strings: it hands each message's text and sender to the engine
// and carries the reply's text back to the page.
#pragma once

#include <functional>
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

// The development server's origin (admitted only in a development build).
inline constexpr std::string_view kDevServerOrigin = "http://localhost:5173";

// The script injected at document start in the main frame: defines
// window.__VT_SHELL__ with invoke(), callbacks and the event hand-over.
std::string bridge_script(std::string_view handler_name);

// Reads one message of the bridge: {"cmd": name, "args": value} or
// {"cmd": name, "bytes": true} (raw bytes instead of arguments); a missing
// "args" is an empty object. The members that "args" gives twice are noted
// in the request. "invalid IPC message" for anything else.
Result<IpcRequest, std::string> parse_message(std::string_view text);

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

class IpcEngine {
public:
    IpcEngine(std::string own_origin, bool dev_build, ShellServices& services, IpcHandler handler);

    // One message from the page: the sender is checked before the text is
    // read; then the call goes to the shell's services ("plugin:" names) or
    // to the program's handler ("Command {} not found" when it has no such
    // command). `send` receives exactly one reply text, now or later.
    void receive(std::string_view text, const IpcSender& sender, SendFn send);

private:
    std::string origin_;
    bool dev_build_;
    ShellServices& services_;
    IpcHandler handler_;
};

}  // namespace vt::shell
