// The shell's own services that the page may call by name ("plugin:dialog|open",
// "plugin:fs|read_file", "plugin:path|resolve_directory", "plugin:opener|open_url",
// "plugin:event|listen", "plugin:event|unlisten", "plugin:app|version"...).
// The permission check comes first; what a service needs of the platform
// (the dialog, the home folder, the system opener) is handed in. Beside them,
// the rules they apply: the permission lookup, the opener's URL rule and its
// in-page link script.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "wire/base64.h"

namespace vt::shell {

struct ServicePlatform {
    std::shared_ptr<FileDialog> dialog;
    std::function<std::string()> home_dir;
    // Hands the address to the system's default application. Returns an
    // error text, or empty on success.
    std::function<std::string(const std::string& url)> open_uri;
    // Delivers an event to the page's subscriptions (plugin:event|emit).
    std::function<void(const std::string& event, const json& payload)> emit;
    // Answers the page's WebRTC calls ("plugin:webrtc|..."), when the
    // platform has them.
    std::function<void(const IpcRequest& req, ReplyFn reply)> webrtc;
};

// One page subscription to an event.
struct Subscription {
    std::uint64_t id;
    std::string event;
    std::int64_t handler;  // page callback number
};

class ShellServices {
public:
    ShellServices(AppInfo info, std::vector<std::string> sorted_permissions, ServicePlatform platform);

    // Whether `name` is a shell-service command (begins with "plugin:").
    static bool is_service_command(const std::string& name);

    // Answers one service call (through `reply`, possibly later from the
    // dialog's callback).
    void handle(const IpcRequest& req, ReplyFn reply);

    // The subscriptions of one event, for delivery.
    std::vector<Subscription> subscribers(const std::string& event) const;

    // Records a path the dialog returned in this run (resolved to its real path).
    void admit_path(const std::string& path);
    bool path_admitted(const std::string& path) const;

    // Reads a file the dialog returned; the text of the refusal otherwise.
    Result<std::string> read_admitted_file(const std::string& path) const;

private:
    // One service: its name and what answers it.
    struct Row {
        std::string_view name;
        void (*run)(ShellServices& self, const IpcRequest& req, ReplyFn& reply);
    };
    static const std::vector<Row>& rows();
    static void emit(ShellServices& self, const IpcRequest& req, ReplyFn& reply);
    void dialog_open(const IpcRequest& req, ReplyFn reply);
    AppInfo info_;
    std::vector<std::string> permissions_;
    ServicePlatform platform_;
    mutable std::mutex mu_;
    std::set<std::string> admitted_;
    std::vector<Subscription> subs_;
    std::uint64_t next_sub_ = 1;
};

// Whether a shell-service command name ("plugin:dialog|open") is in the
// permission set (a sorted list of names).
bool command_permitted(const std::vector<std::string>& sorted_permissions, std::string_view name);

// Whether the opener's global URL rule admits the address
// ("http://*", "https://*", "mailto:*", "tel:*").
bool opener_url_allowed(std::string_view url);

// The opener's in-page link click script: a primary click on an outside
// link meant for a new window goes to the system's default application.
std::string link_click_script();

// Standard base64 carries bytes between the page and the shell.
using wire::base64_decode;
using wire::base64_encode;

}  // namespace vt::shell
