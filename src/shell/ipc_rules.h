// Platform-neutral rules of the shell's IPC and navigation: who may send a
// call, which navigations stay in the window, how the shell's own service
// commands are checked against the permission set, and the page-side script
// that carries calls and events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Whether a shell-service command name ("plugin:dialog|open") is in the
// permission set (a sorted list of names).
bool command_permitted(const std::vector<std::string>& sorted_permissions, std::string_view name);

// Whether the opener's global URL rule admits the address
// ("http://*", "https://*", "mailto:*", "tel:*").
bool opener_url_allowed(std::string_view url);

// The script injected at document start in the main frame: defines
// window.__VT_SHELL__ with invoke(), callbacks and the event hand-over.
std::string bridge_script(std::string_view handler_name);

// The opener's in-page link click script.
std::string link_click_script();

}  // namespace vt::shell
