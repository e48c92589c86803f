// The application configuration: identity, the one window, the page
// security policy, the updater settings and the shell's permission set.
// Assembled from constants once per process by generated_context().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "common/result.h"

namespace vt::config {

struct SemVer {
    int major, minor, patch;
};

struct Identity {
    std::string product_name;  // also the window title
    std::string version;
    SemVer semver;
    std::string identifier;    // reverse-domain, never changes between releases
    std::string short_id;      // "vt-studio"
};

struct Window {
    std::string label;
    std::string title;
    std::string start_page;
    int width, height, min_width, min_height;
    bool resizable, maximizable, minimizable, closable, decorations, visible, focus, fullscreen, maximized;
    bool file_drop, zoom_keys;
};

using Directive = std::pair<std::string, std::vector<std::string>>;

struct Updater {
    std::vector<std::string> endpoints;  // empty: the update address is built at run time
    std::string pubkey;                  // base64 of a minisign public-key file
};

struct AppConfig {
    Identity identity;
    Window window;
    std::vector<Directive> csp;  // directive name -> sources
    Updater updater;
    std::vector<std::string> permissions;  // sorted shell-service command names
    const assets::AssetTable* assets = nullptr;
    std::string dev_url;                   // development server (build setting)
    std::string dist_dir;                  // front-end distribution folder (build setting)
};

AppConfig generated_context(const assets::AssetTable& table);

// The page policy of an HTML page, as the header value: the configured
// directives, then `script-src` with 'self', the page's nonces and the
// script hashes (and the same for styles when there are any).
std::string form_policy(const std::vector<Directive>& configured, const std::vector<std::string>& script_hashes,
                        const std::vector<std::string>& script_nonces = {},
                        const std::vector<std::string>& style_hashes = {},
                        const std::vector<std::string>& style_nonces = {});

// Test builds only: the page policy with loopback origins of stand-ins for
// outside services (e.g. "http://127.0.0.1:8123", "ws://localhost:9000")
// added to `connect-src` and `img-src`. Anything but an http/https/ws/wss
// origin on 127.0.0.1, localhost or [::1] is refused with its text.
Result<std::vector<Directive>, std::string> with_loopback_sources(std::vector<Directive> csp,
                                                                  const std::vector<std::string>& origins);

// Placeholder tokens a page may carry; each occurrence gets a fresh nonce.
inline constexpr const char* kScriptNoncePlaceholder = "__VT_SCRIPT_NONCE__";
inline constexpr const char* kStyleNoncePlaceholder = "__VT_STYLE_NONCE__";

}  // namespace vt::config
