/*
 * Answers the page's "plugin:" calls for dialogs, files, links, events and application details. A
 * call enters at handle, which checks its name against the sorted permissions and then runs the
 * matching row of a fixed table; the row reads its arguments, works through the platform's hooks
 * and replies. File access depends on the dialog: the paths it returns are admitted, and read_file
 * refuses others. One mutex guards the admitted paths, the subscriptions and the next subscription
 * number.
 */
#include "shell/services.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits.h>

#include "common/text.h"

namespace vt::shell {

namespace {

// Resolves links, "." and ".." to one absolute spelling, so that two ways of writing a path
// compare equal. It needs the path to exist, and gives nothing otherwise. realpath requires a
// buffer of PATH_MAX bytes.
std::optional<std::string> real_path(const std::string& p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
    return std::string(buf);
}

// A missing key or a value of the wrong type, in the shell's own words.
std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& why) {
    return fill("invalid args `{}` for command `{}`: {}", {key, cmd, why});
}

}  // namespace

// Relies on the constructor's sort. The comparison works on views, so looking up a name builds no
// string.
bool command_permitted(const std::vector<std::string>& sorted_permissions, std::string_view name) {
    return std::binary_search(sorted_permissions.begin(), sorted_permissions.end(), name,
                              [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

// Only the start of the address is tested; what follows the prefix is left to the platform's
// opener.
bool opener_url_allowed(std::string_view url) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.size() >= prefix.size() && url.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// The window flag keeps a second run from adding a second listener, which would matter because
// each one makes its own open_url call. A plain click on a link without "_blank" is left alone and
// becomes an ordinary navigation. A refusal from the opener is swallowed, so the page sees no
// unhandled rejection.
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

ShellServices::ShellServices(AppInfo info, std::vector<std::string> perms, ServicePlatform platform)
    : info_(std::move(info)), permissions_(std::move(perms)), platform_(std::move(platform)) {
    // command_permitted searches this list by halves, so it must be in order before the first
    // call.
    std::sort(permissions_.begin(), permissions_.end());
}

// rfind with position 0 tests the very start only, so "x-plugin:" does not count.
bool ShellServices::is_service_command(const std::string& name) { return name.rfind("plugin:", 0) == 0; }

// Stores the resolved path, so a file picked through a link is later admitted under the link's
// name and its real one alike. A path that cannot be resolved is kept as given.
void ShellServices::admit_path(const std::string& path) {
    auto rp = real_path(path);
    std::lock_guard lk(mu_);
    admitted_.insert(rp ? *rp : path);
}

bool ShellServices::path_admitted(const std::string& path) const {
    auto rp = real_path(path);
    // A path that does not resolve now is refused, even if the same text was admitted earlier.
    if (!rp) return false;
    std::lock_guard lk(mu_);
    return admitted_.count(*rp) > 0;
}

Result<std::string> ShellServices::read_admitted_file(const std::string& path) const {
    if (!path_admitted(path)) {
        return fail("fs/forbidden", fill("forbidden path: {}, the file was not picked in the dialog", {path}));
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail("fs/read", fill("failed to read file {}: {}", {path, ec.message()}));
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxReadBytes) {
        return fail("fs/too-large", fill("failed to read file {}: the file is larger than 512 MiB", {path}));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("fs/read", fill("failed to read file {}: {}", {path, std::strerror(errno)}));
    std::string bytes;
    bytes.resize(size);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken yields fewer bytes than asked for; it is refused
    // rather than returned with a tail of zeros.
    if (static_cast<std::uint64_t>(in.gcount()) != size) {
        return fail("fs/read", fill("failed to read file {}: the file changed while it was read", {path}));
    }
    return bytes;
}

// Returns copies, so the caller can go through them without the lock while listen and unlisten
// change the list.
std::vector<Subscription> ShellServices::subscribers(const std::string& event) const {
    std::lock_guard lk(mu_);
    std::vector<Subscription> out;
    for (const auto& s : subs_)
        if (s.event == event) out.push_back(s);
    return out;
}

void ShellServices::dialog_open(const IpcRequest& req, ReplyFn reply) {
    DialogOptions opts;
    // The options may come under "options" or be the arguments themselves. contains is false for a
    // value that is no object, so such arguments reach the check below and are refused.
    const json options = req.args.contains("options") ? req.args["options"] : req.args;
    if (!options.is_object()) {
        reply(IpcReply::reject(invalid_args("options", req.command, "expected an object")));
        return;
    }
    // From here on a member of the wrong type is ignored and the default stays; it does not fail
    // the call.
    if (auto t = options.find("title"); t != options.end() && t->is_string()) opts.title = *t;
    if (auto d = options.find("defaultPath"); d != options.end() && d->is_string()) opts.default_path = d->get<std::string>();
    if (auto m = options.find("multiple"); m != options.end() && m->is_boolean()) opts.multiple = *m;
    if (auto dir = options.find("directory"); dir != options.end() && dir->is_boolean()) opts.directory = *dir;
    if (auto f = options.find("filters"); f != options.end() && f->is_array()) {
        for (const auto& item : *f) {
            // Entries that are not objects are skipped, while a filter without a name or
            // extensions is still passed on.
            if (!item.is_object()) continue;
            DialogOptions::Filter filter;
            if (auto n = item.find("name"); n != item.end() && n->is_string()) filter.name = *n;
            if (auto e = item.find("extensions"); e != item.end() && e->is_array())
                for (const auto& ext : *e)
                    if (ext.is_string()) filter.extensions.push_back(ext);
            opts.filters.push_back(std::move(filter));
        }
    }
    // Without a dialog the page gets null, the same answer as when nothing was picked.
    if (!platform_.dialog) {
        reply(IpcReply::resolve(nullptr));
        return;
    }
    bool multiple = opts.multiple;
    // The callback may run after this method has returned. It holds its own copy of the reply but
    // only a plain pointer to the services, which must therefore outlive an open dialog.
    platform_.dialog->open(opts, [this, reply, multiple](std::vector<std::string> paths) mutable {
        // Paths are admitted before the reply goes out, because the page may ask to read a file as
        // soon as it learns the path.
        for (const auto& p : paths) admit_path(p);
        if (paths.empty()) {
            reply(IpcReply::resolve(nullptr));
        } else if (multiple) {
            // The answer's shape follows the request, not the number of picks: one file "/a" gives
            // ["/a"] here and "/a" below.
            reply(IpcReply::resolve(paths));
        } else {
            reply(IpcReply::resolve(paths.front()));
        }
    });
}

namespace {

// A text argument of a service call; nothing, with the refusal sent, when it
// is missing or not a text.
std::optional<std::string> text_arg(const IpcRequest& req, const char* key, ReplyFn& reply) {
    const std::string& name = req.command;
    // find on a value that is no object gives end(), so arguments of another kind are reported as
    // a missing key.
    auto it = req.args.find(key);
    if (it == req.args.end()) {
        reply(IpcReply::reject(invalid_args(key, name, fill("command {} missing required key {}", {name, key}))));
        return std::nullopt;
    }
    if (!it->is_string()) {
        reply(IpcReply::reject(invalid_args(key, name, std::string("invalid type: ") + it->type_name() + ", expected a string")));
        return std::nullopt;
    }
    return it->get<std::string>();
}

// An integer argument of a service call; nothing, with the refusal sent,
// when it is missing or not an integer.
const json* integer_arg(const IpcRequest& req, const char* key, ReplyFn& reply) {
    const std::string& name = req.command;
    auto it = req.args.find(key);
    // A number written as 3.0 is a floating value in JSON and is refused here, with the same text
    // as a missing key.
    if (it == req.args.end() || !it->is_number_integer()) {
        reply(IpcReply::reject(invalid_args(key, name, fill("command {} missing required key {}", {name, key}))));
        return nullptr;
    }
    // The pointer leads into the request's arguments and is good only while the request lives.
    return &*it;
}

}  // namespace

// Every service by name. The page's WebRTC calls ("plugin:webrtc|...") go
// on to the platform's own table.
const std::vector<ShellServices::Row>& ShellServices::rows() {
    // Built once, on the first call. Rows are found by exact name, and a row whose argument helper
    // returned nothing must just return, since the refusal has already been sent.
    static const std::vector<Row> table = {
        {"plugin:dialog|open", [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) { s.dialog_open(req, std::move(reply)); }},
        {"plugin:fs|read_file",
         [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
             auto path = text_arg(req, "path", reply);
             if (!path) return;
             auto bytes = s.read_admitted_file(*path);
             if (!bytes) return reply(IpcReply::reject(bytes.error().message));
             // The object must have this one member only: the page's bridge turns a value into
             // bytes only when it has exactly one key.
             reply(IpcReply::resolve(json{{kBytesKey, base64_encode(*bytes)}}));
         }},
        {"plugin:path|resolve_directory",
         [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
             const std::string& name = req.command;
             auto dir = req.args.find("directory");
             if (dir == req.args.end())
                 return reply(IpcReply::reject(invalid_args("directory", name, fill("command {} missing required key {}", {name, "directory"}))));
             // Compares JSON values, so a number or null is refused here too. The message shows
             // the value as JSON, with a string in its quotes.
             if (*dir != "home") return reply(IpcReply::reject(fill("unknown path: {}", {dir->dump()})));
             std::string home = s.platform_.home_dir ? s.platform_.home_dir() : std::string{};
             if (home.empty()) return reply(IpcReply::reject("unknown path: home"));
             reply(IpcReply::resolve(home));
         }},
        {"plugin:opener|open_url",
         [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
             auto url = text_arg(req, "url", reply);
             if (!url) return;
             if (!opener_url_allowed(*url)) return reply(IpcReply::reject(fill("Not allowed to open url {}{}", {*url, ""})));
             // An empty text from the platform means success; anything else is the error the page
             // receives. With no hook set, the call is rejected.
             std::string err = s.platform_.open_uri ? s.platform_.open_uri(*url) : std::string("no opener");
             if (!err.empty()) return reply(IpcReply::reject(err));
             reply(IpcReply::resolve(nullptr));
         }},
        {"plugin:event|listen",
         [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
             auto event = text_arg(req, "event", reply);
             if (!event) return;
             const json* h = integer_arg(req, "handler", reply);
             if (!h) return;
             // Taking the number and adding the entry under one lock keeps numbers distinct
             // between calls on different threads.
             std::lock_guard lk(s.mu_);
             auto id = s.next_sub_++;
             s.subs_.push_back({id, *event, h->get<std::int64_t>()});
             reply(IpcReply::resolve(id));
         }},
        {"plugin:event|unlisten",
         [](ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
             auto event = text_arg(req, "event", reply);
             if (!event) return;
             const json* id = integer_arg(req, "eventId", reply);
             if (!id) return;
             std::lock_guard lk(s.mu_);
             auto want = id->get<std::uint64_t>();
             // Both the number and the event name must match: if 7 was given for "a", unlisten
             // with 7 and "b" removes nothing. The call resolves with null either way.
             std::erase_if(s.subs_, [&](const Subscription& sub) { return sub.id == want && sub.event == *event; });
             reply(IpcReply::resolve(nullptr));
         }},
        {"plugin:event|emit", &ShellServices::emit},
        {"plugin:event|emit_to", &ShellServices::emit},
        {"plugin:app|version", [](ShellServices& s, const IpcRequest&, ReplyFn& reply) { reply(IpcReply::resolve(s.info_.version)); }},
        {"plugin:app|name", [](ShellServices& s, const IpcRequest&, ReplyFn& reply) { reply(IpcReply::resolve(s.info_.name)); }},
        {"plugin:app|identifier",
         [](ShellServices& s, const IpcRequest&, ReplyFn& reply) { reply(IpcReply::resolve(s.info_.identifier)); }},
    };
    return table;
}

// Serves both emit and emit_to, and reads only the event and its payload, so a target in the
// arguments has no effect here. With no platform hook the call still resolves with null.
void ShellServices::emit(ShellServices& s, const IpcRequest& req, ReplyFn& reply) {
    auto event = text_arg(req, "event", reply);
    if (!event) return;
    // value() throws on anything but an object; text_arg has already found a key, which proves the
    // arguments are one. A missing payload becomes null.
    if (s.platform_.emit) s.platform_.emit(*event, req.args.value("payload", json()));
    reply(IpcReply::resolve(nullptr));
}

void ShellServices::handle(const IpcRequest& req, ReplyFn reply) {
    const std::string& name = req.command;
    // Permission comes first, so a name outside the set gets the same refusal whether or not such
    // a service exists. The WebRTC names need a permission as well.
    if (!command_permitted(permissions_, name)) {
        reply(IpcReply::reject(fill("Command {} not allowed by ACL", {name})));
        return;
    }
    for (const Row& row : rows())
        if (row.name == name) return row.run(*this, req, reply);
    // Tried only after the table, so a row with such a name would win. Without a platform handler
    // the call ends as not found.
    if (name.starts_with("plugin:webrtc|") && platform_.webrtc) return platform_.webrtc(req, std::move(reply));
    reply(IpcReply::reject(fill("Command {} not found", {name})));
}

}  // namespace vt::shell
