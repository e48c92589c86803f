/*
 * Builds the application's fixed configuration and turns the page security policy into header
 * text. generated_context fills one AppConfig from constants and build macros and points it at the
 * caller's asset table. form_policy copies the configured directives, adds the nonces and hashes
 * of the page being answered and joins the result into one string, so the configuration itself
 * stays unchanged from page to page. with_loopback_sources works on the directive list before that
 * step: it returns a widened copy, which takes effect only if form_policy is given that copy.
 */
#include "config/config.h"

#include <algorithm>

namespace vt::config {

namespace {

// The shell-service commands the front-end's window may call: the default
// core set (read-only and harmless commands of the core services), the open
// dialog, reading a file and opening a URL.
std::vector<std::string> permission_set() {
    // Each entry names one command in the form plugin:service|command, so a further command needs
    // an entry of its own. The number in a group's heading has to follow its entries.
    std::vector<std::string> p = {
        // application information (8)
        "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
        "plugin:app|remove_listener", "plugin:app|shell_version", "plugin:app|supports_multiple_windows",
        "plugin:app|version",
        // dialog (1)
        "plugin:dialog|open",
        // events (4)
        "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
        // file reading (1)
        "plugin:fs|read_file",
        // images (5)
        "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
        // menus (22)
        "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
        "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
        "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
        "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
        "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
        "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
        // opener (1)
        "plugin:opener|open_url",
        // paths (8)
        "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
        "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
        // resources (1)
        "plugin:resources|close",
        // tray (12)
        "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
        "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
        "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
        "plugin:tray|set_tooltip", "plugin:tray|set_visible",
        // WebRTC (14)
        "plugin:webrtc|add_audio", "plugin:webrtc|add_ice_candidate", "plugin:webrtc|buffered_amount", "plugin:webrtc|close",
        "plugin:webrtc|close_channel", "plugin:webrtc|create", "plugin:webrtc|create_answer",
        "plugin:webrtc|create_data_channel", "plugin:webrtc|create_offer", "plugin:webrtc|send",
        "plugin:webrtc|set_audio_enabled", "plugin:webrtc|set_local_description", "plugin:webrtc|set_playback_enabled",
        "plugin:webrtc|set_remote_description",
        // web views (4)
        "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
        "plugin:webview|webview_size",
        // windows (28)
        "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|cursor_position",
        "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
        "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top", "plugin:window|is_closable",
        "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
        "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
        "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
        "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
        "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
        "plugin:window|theme", "plugin:window|title", "plugin:window|scale_factor_changed",
        "plugin:window|is_always_on_bottom",
    };
    // AppConfig promises a sorted list, and the groups above are not fully in order:
    // is_always_on_bottom, for example, stands last among the windows. Sorting here lets an entry
    // be added at any place.
    std::sort(p.begin(), p.end());
    return p;
}

}  // namespace

AppConfig generated_context(const assets::AssetTable& table) {
    AppConfig c;
    // The version is the build's project version, the one place it is set.
    c.identity = {"ventora Studio", VT_VERSION, {VT_VERSION_MAJOR, VT_VERSION_MINOR, VT_VERSION_PATCH},
                  "it.ventora.studio.desktop.client", "vt-studio"};
    // The values meet the members of Window by position: 1440 by 900 is the size, 1024 by 640 the
    // minimum, and the three unnamed true values after resizable are maximizable, minimizable and
    // closable. A bool inserted in the middle of Window would shift the ones behind it without a
    // type error.
    c.window = {"main", "ventora Studio", "index.html", 1440, 900, 1024, 640,
                /*resizable*/ true, true, true, true, /*decorations*/ true, /*visible*/ true, /*focus*/ true,
                /*fullscreen*/ false, /*maximized*/ false, /*file_drop*/ true, /*zoom_keys*/ false};
    // script-src is absent here because form_policy appends it with the values of the page. The
    // order of this list is also the order of the directives in the header.
    c.csp = {
        {"connect-src", {"'self'", "https://api.open-meteo.com", "https://0.peerjs.com", "wss://0.peerjs.com", "http:", "https:"}},
        {"default-src", {"'self'"}},
        {"font-src", {"'self'"}},
        {"frame-src", {"'none'"}},
        {"img-src", {"'self'", "data:", "blob:", "https://*.tile.openstreetmap.org"}},
        {"media-src", {"'self'", "blob:"}},
        {"object-src", {"'none'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"worker-src", {"'self'"}},
    };
    c.updater = {{}, VT_UPDATE_PUBKEY};
    c.permissions = permission_set();
    // Only the address is kept, so the table must outlive this configuration and its copies.
    // serve_request dereferences it without a null test.
    c.assets = &table;
    c.dev_url = "http://localhost:5173/";
    c.dist_dir = "../dist";
    return c;
}

namespace {

// "scheme://host[:port]" with a loopback host, nothing after.
bool loopback_origin(const std::string& o) {
    static const char* const schemes[] = {"http://", "https://", "ws://", "wss://"};
    std::string rest;
    for (const char* s : schemes)
        if (o.rfind(s, 0) == 0) rest = o.substr(std::char_traits<char>::length(s));
    // Empty for a scheme outside the list as well as for a scheme with no host behind it.
    if (rest.empty()) return false;
    std::string port;
    bool host_ok = false;
    // The host must be all of rest or be followed by a colon: localhost:9000 leaves the port 9000,
    // while localhost.example fits neither form. The brackets of [::1] keep its own colons apart
    // from the one before the port.
    for (const char* h : {"127.0.0.1", "localhost", "[::1]"}) {
        std::string host(h);
        if (rest == host) return true;
        if (rest.rfind(host + ":", 0) == 0) {
            port = rest.substr(host.size() + 1);
            host_ok = true;
        }
    }
    // A port has one to five characters, so a bare colon after the host is refused here. The digit
    // test below refuses a trailing path: 80/x is short enough, but the slash is no digit.
    if (!host_ok || port.empty() || port.size() > 5) return false;
    return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Result<std::vector<Directive>, std::string> with_loopback_sources(std::vector<Directive> csp,
                                                                  const std::vector<std::string>& origins) {
    // Every origin is tested before the first one is added; the error names the first that fails.
    for (const auto& o : origins)
        if (!loopback_origin(o)) return std::unexpected("not a loopback origin: " + o);
    // Only directives already in the list are widened, a missing one is not created. An origin
    // that is present already, or given twice, is listed once.
    for (auto& [name, sources] : csp) {
        if (name != "connect-src" && name != "img-src") continue;
        for (const auto& o : origins)
            if (std::find(sources.begin(), sources.end(), o) == sources.end()) sources.push_back(o);
    }
    return csp;
}

std::string form_policy(const std::vector<Directive>& configured, const std::vector<std::string>& script_hashes,
                        const std::vector<std::string>& script_nonces, const std::vector<std::string>& style_hashes,
                        const std::vector<std::string>& style_nonces) {
    std::vector<Directive> d = configured;
    auto extend = [&d](const char* name, const std::vector<std::string>& nonces, const std::vector<std::string>& hashes) {
        // With nothing to add the directive stays as configured. For style-src this matters:
        // browsers ignore 'unsafe-inline' once a nonce or hash is listed, so a needless addition
        // would block inline styles.
        if (nonces.empty() && hashes.empty()) return;
        auto it = std::find_if(d.begin(), d.end(), [&](const Directive& x) { return x.first == name; });
        // Once script-src exists, browsers no longer fall back to default-src for scripts, which
        // is why 'self' is added below. The push_back may move the list, so the iterator is taken
        // again after it.
        if (it == d.end()) {
            d.push_back({name, {}});
            it = d.end() - 1;
        }
        auto& src = it->second;
        if (std::find(src.begin(), src.end(), "'self'") == src.end()) src.push_back("'self'");
        // Nonces are wrapped into source form here, while hashes are added unchanged and so must
        // arrive with their quotes and algorithm prefix.
        for (const auto& n : nonces) src.push_back("'nonce-" + n + "'");
        for (const auto& h : hashes) src.push_back(h);
    };
    extend("script-src", script_nonces, script_hashes);
    extend("style-src", style_nonces, style_hashes);
    std::string out;
    // For a configured default-src 'self' and the single script nonce ab this gives: default-src
    // 'self'; script-src 'self' 'nonce-ab'
    for (const auto& [name, sources] : d) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) out += " " + s;
    }
    return out;
}

}  // namespace vt::config
