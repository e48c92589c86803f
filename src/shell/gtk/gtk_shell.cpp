// The WebKitGTK 4.1 / GTK 3 implementation of the shell: one window with one
// web view, the page origin served through a custom URI scheme, IPC texts
// carried between script messages with replies and the neutral IPC engine,
// events evaluated into the page, the native file dialogs, downloads saved
// where the save dialog says, the print reports, the media permissions and
// the system opener through GIO.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shell/ipc.h"
#include "shell/services.h"
#include "shell/shell.h"
#include "shell/webrtc/page_script.h"
#include "shell/webrtc/service.h"

namespace vt::shell {
namespace {

constexpr const char* kHandlerName = "vt";
// The script world of the bridge's channel (see on_message).
constexpr const char* kBridgeWorld = "vt-bridge";

// The native open dialog (GtkFileChooserNative), used unless a test stands in.
class GtkFileDialog final : public FileDialog {
public:
    explicit GtkFileDialog(GtkWindow** parent) : parent_(parent) {}
    void open(const DialogOptions& o, std::function<void(std::vector<std::string>)> done) override {
        auto* chooser = gtk_file_chooser_native_new(o.title.empty() ? "Apri" : o.title.c_str(), *parent_,
                                                    o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    nullptr, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), o.multiple);
        if (o.default_path && std::filesystem::is_directory(*o.default_path))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), o.default_path->c_str());
        for (const auto& f : o.filters) {
            auto* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        }
        auto* cb = new std::function<void(std::vector<std::string>)>(std::move(done));
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             std::unique_ptr<std::function<void(std::vector<std::string>)>> fn(
                                 static_cast<std::function<void(std::vector<std::string>)>*>(data));
                             std::vector<std::string> paths;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                                 for (GSList* l = files; l; l = l->next) {
                                     paths.emplace_back(static_cast<char*>(l->data));
                                     g_free(l->data);
                                 }
                                 g_slist_free(files);
                             }
                             g_object_unref(d);
                             (*fn)(std::move(paths));
                         }),
                         cb);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    void save(const SaveOptions& o, std::function<void(std::optional<std::string>)> done) override {
        auto* chooser = gtk_file_chooser_native_new("Salva", *parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        if (!o.folder.empty() && std::filesystem::is_directory(o.folder))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), o.folder.c_str());
        if (!o.suggested_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), o.suggested_name.c_str());
        auto* cb = new std::function<void(std::optional<std::string>)>(std::move(done));
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             std::unique_ptr<std::function<void(std::optional<std::string>)>> fn(
                                 static_cast<std::function<void(std::optional<std::string>)>*>(data));
                             std::optional<std::string> path;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                     path = f;
                                     g_free(f);
                                 }
                             }
                             g_object_unref(d);
                             (*fn)(std::move(path));
                         }),
                         cb);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

private:
    GtkWindow** parent_;
};

// One download on its way to the place the save dialog chose: WebKit writes
// a temporary file beside it, renamed at the end; a failure or a
// cancellation removes the temporary file and leaves nothing.
struct DownloadJob {
    std::string final_path;
    std::string temp_path;
    bool failed = false;
    std::function<void()> saved;  // after the rename
};

// The program's own GStreamer plugins ("gstreamer-1.0" beside the program, or
// beside its folder for the test program) join GStreamer's plugin path before
// the web view's processes start, which inherit it.
void add_own_gstreamer_plugins() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    for (const auto& dir : {exe.parent_path() / "gstreamer-1.0", exe.parent_path().parent_path() / "gstreamer-1.0"}) {
        if (!std::filesystem::is_directory(dir, ec)) continue;
        const char* var = g_getenv("GST_PLUGIN_PATH_1_0") ? "GST_PLUGIN_PATH_1_0" : "GST_PLUGIN_PATH";
        const char* old = g_getenv(var);
        std::string value = dir.string() + (old && *old ? std::string(":") + old : std::string());
        g_setenv(var, value.c_str(), TRUE);
        return;
    }
}

// Whether the machine has a graphics processor the web view can composite
// with: a DRM render node. Without one, WebKit's OpenGL compositing runs on
// Mesa's software renderer, which loads LLVM and keeps its layer, tile and
// canvas buffers in the web process (over 100 MiB at start, some 200 MiB
// once the athlete pages have drawn their charts) and paints the pages more
// slowly than WebKit's own software painting does.
bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

std::string temporary_beside(const std::filesystem::path& final_path) {
    std::random_device rd;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    return (final_path.parent_path() / ("." + final_path.filename().string() + "." + suffix + ".part")).string();
}

class GtkApp final : public App {
public:
    explicit GtkApp(ShellConfig cfg)
        : App(cfg.info), cfg_(std::move(cfg)), origin_(page_origin(cfg_)) {}

    Result<int> run();

protected:
    void dispatch_impl(std::function<void()> fn) override {
        auto* heap = new std::function<void()>(std::move(fn));
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT,
                                   +[](gpointer d) -> gboolean {
                                       (*static_cast<std::function<void()>*>(d))();
                                       return G_SOURCE_REMOVE;
                                   },
                                   heap, +[](gpointer d) { delete static_cast<std::function<void()>*>(d); });
    }

    void emit_impl(const std::string& name, const json& payload) override {
        dispatch([this, name, payload] {
            if (!view_ || !services_) return;
            json wire = payload;
            bytes_to_wire(wire);
            std::string text = wire.dump(-1, ' ', false, json::error_handler_t::replace);
            const bool has_bytes = text.find(std::string("\"") + kBytesKey + "\"") != std::string::npos;
            for (const auto& sub : services_->subscribers(name)) {
                std::string js = "window.__VT_SHELL__&&window.__VT_SHELL__.__runCallback(" + std::to_string(sub.handler) +
                                 ",{\"event\":" + json(name).dump() + ",\"id\":" + std::to_string(sub.id) +
                                 ",\"payload\":" + text + "}" + (has_bytes ? ",true" : "") + ");";
                webkit_web_view_evaluate_javascript(view_, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        });
    }

    void exit_impl() override {
        dispatch([this] {
            if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
            else gtk_main_quit();
        });
    }

private:
    static void on_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static void on_print_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    std::string page_uri() const;
    void open_outside(const std::string& url);

    // The steps of run(), in their order.
    WebKitWebContext* create_web_context();
    void create_services();
    WebKitUserContentManager* create_content_manager();
    void create_window(WebKitUserContentManager* ucm);

    ShellConfig cfg_;
    std::string origin_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<ShellServices> services_;
    std::unique_ptr<IpcEngine> ipc_;
    // The page's peer connections: closed when a page starts loading and
    // with the window.
    std::unique_ptr<webrtc::WebRtcService> webrtc_;
    std::shared_ptr<FileDialog> dialog_;
    OpenerFn opener_;
    std::string last_save_folder_;  // the folder of the last saved download, for this run
};

std::string GtkApp::page_uri() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void GtkApp::open_outside(const std::string& url) {
    std::string err = opener_(url);
    if (!err.empty()) std::fprintf(stderr, "[vt-studio] %s: %s\n", url.c_str(), err.c_str());
}

void GtkApp::on_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse r = self->cfg_.serve ? self->cfg_.serve(path ? path : "/") : SchemeResponse{404, "text/plain", {}, "not found"};
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(r.status), nullptr);
    if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", self->origin_.c_str());
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Security-Policy, Content-Type, Content-Length");
    if (!r.content_type.empty()) soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
    for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

namespace {

// A whole number the page wrote as a member of a part, or -1.
std::int64_t part_number(JSCValue* part, const char* name) {
    JSCValue* v = jsc_value_object_get_property(part, name);
    std::int64_t out = -1;
    if (v && jsc_value_is_number(v)) {
        const double d = jsc_value_to_double(v);
        if (d >= 0 && d <= 9007199254740991.0 && d == static_cast<double>(static_cast<std::int64_t>(d)))
            out = static_cast<std::int64_t>(d);
    }
    if (v) g_object_unref(v);
    return out;
}

// The text member of a part (null when it has none).
char* part_text(JSCValue* part) {
    JSCValue* v = jsc_value_object_get_property(part, "text");
    char* out = v && jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr;
    if (v) g_object_unref(v);
    return out;
}

}  // namespace

void GtkApp::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    // A message is a text; a long one comes as parts, objects of the shape
    // {id, index, count, text} (see IpcEngine::receive_part).
    const bool is_part = jsc_value_is_object(value) && !jsc_value_is_array(value);
    // The text is read where JavaScriptCore writes it out, without a copy.
    std::unique_ptr<char, decltype(&g_free)> text(
        is_part ? part_text(value) : jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr, &g_free);
    // Where a message comes from: the signal names no frame, so the handler
    // is registered in a script world of its own (kBridgeWorld), and the
    // only script that runs in that world is the bridge's channel, injected
    // into the top frame alone. A sub-frame's scripts, whatever their
    // origin, live in the page's world, where this handler does not exist,
    // and no frame gets our channel script: a message here was posted by the
    // main frame's channel, on behalf of the main frame's document. (A
    // same-origin sub-frame that reaches into its parent's document acts as
    // that document; nothing in a web page can tell the two apart.) The
    // engine checks the main frame's origin, for every part as for every
    // message.
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    webkit_script_message_reply_ref(reply);
    JSCContext* ctx = jsc_value_get_context(value);
    g_object_ref(ctx);
    SendFn send = [self, reply, ctx](std::string wire) {
        self->dispatch([reply, ctx, wire = std::move(wire)]() mutable {
            // The text goes to the page with its length: read that way, a long answer (a season of an athlete's
            // sessions is megabytes) becomes the page's string several times faster than as a C string.
            auto* held = new std::string(std::move(wire));
            GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
            JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
            g_bytes_unref(bytes);
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    };
    const IpcSender sender{uri ? uri : "", true};
    if (is_part) {
        IpcPart part{part_number(value, "id"), part_number(value, "index"), part_number(value, "count"),
                     text ? std::string_view(text.get()) : std::string_view()};
        self->ipc_->receive_part(part, sender, std::move(send));
        return;
    }
    self->ipc_->receive(text ? std::string_view(text.get()) : std::string_view(), sender, std::move(send));
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    if (t == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // New windows never open and every page shown is ours: no outside
        // page ever receives the IPC object. Outside links go to the opener.
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        const std::string target = uri ? uri : "";
        const std::string page = self->page_uri();
        const bool new_window = t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        NavigationAsk ask{target, page,
                          new_window ? webkit_navigation_action_is_user_gesture(action) != FALSE
                                     : webkit_navigation_action_get_navigation_type(action) ==
                                           WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
                          new_window};
        switch (route_navigation(ask, self->origin_, self->cfg_.dev_build)) {
        case NavigationRoute::Load:
            return FALSE;
        case NavigationRoute::Opener:
            webkit_policy_decision_ignore(d);
            self->open_outside(target);
            return TRUE;
        case NavigationRoute::Refuse:
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
    }
    if (t == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(d);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(rd)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(rd));
        // A blob: or data: address that was not a download is no page of ours.
        if (!main_response_allowed(uri ? uri : "", self->origin_, self->cfg_.dev_build)) {
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
    }
    return FALSE;
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->info().name.c_str());
    const AppInfo& app = self->info();
    webkit_application_info_set_version(info, static_cast<guint64>(app.version_major),
                                        static_cast<guint64>(app.version_minor), static_cast<guint64>(app.version_patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                         return static_cast<GtkApp*>(d)->view_;
                     }),
                     self);
}

void GtkApp::on_print_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
    // Reports count only while our own page is shown.
    if (!self->cfg_.print_seam || origin_of(self->page_uri()) != self->origin_ || !jsc_value_is_string(value)) return;
    char* s = jsc_value_to_string(value);
    auto report = parse_print_report(s ? s : "");
    g_free(s);
    if (report) self->cfg_.print_seam(*report);
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    auto* job = new DownloadJob;
    g_object_set_data_full(G_OBJECT(download), "vt-job", job, +[](gpointer p) { delete static_cast<DownloadJob*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkApp::on_decide_destination), self);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* dl, GError*, gpointer) {
                         auto* j = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(dl), "vt-job"));
                         if (!j) return;
                         j->failed = true;
                         std::error_code ec;
                         if (!j->temp_path.empty()) std::filesystem::remove(j->temp_path, ec);
                     }),
                     nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* dl, gpointer) {
                         auto* j = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(dl), "vt-job"));
                         if (!j || j->failed || j->temp_path.empty()) return;
                         std::error_code ec;
                         std::filesystem::rename(j->temp_path, j->final_path, ec);
                         if (ec) {
                             std::fprintf(stderr, "[vt-studio] %s: %s\n", j->final_path.c_str(), ec.message().c_str());
                             std::filesystem::remove(j->temp_path, ec);
                         } else if (j->saved) {
                             j->saved();
                         }
                     }),
                     nullptr);
}

gboolean GtkApp::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    SaveOptions o;
    o.suggested_name = suggested ? std::filesystem::path(suggested).filename().string() : std::string();
    if (o.suggested_name.empty()) o.suggested_name = "download";
    if (!self->last_save_folder_.empty()) {
        o.folder = self->last_save_folder_;
    } else if (const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        o.folder = dl;
    } else {
        o.folder = g_get_home_dir();
    }
    g_object_ref(download);
    self->dialog_->save(o, [self, download](std::optional<std::string> path) {
        auto* job = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(download), "vt-job"));
        if (!path || path->empty() || !job) {
            webkit_download_cancel(download);
            g_object_unref(download);
            return;
        }
        std::filesystem::path final_path(*path);
        job->final_path = final_path.string();
        job->saved = [self, folder = final_path.parent_path().string()] { self->last_save_folder_ = folder; };
        job->temp_path = temporary_beside(final_path);
        GError* err = nullptr;
        char* uri = g_filename_to_uri(job->temp_path.c_str(), nullptr, &err);
        if (!uri) {
            if (err) g_error_free(err);
            job->temp_path.clear();
            webkit_download_cancel(download);
        } else {
            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, uri);
            g_free(uri);
        }
        g_object_unref(download);
    });
    return TRUE;
}

// window.open() asks here, not through the policy: no window opens, and an
// outside address opened from a click of our page goes to the opener.
GtkWidget* GtkApp::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const std::string page = self->page_uri();
    NavigationAsk ask{target, page, webkit_navigation_action_is_user_gesture(action) != FALSE, true};
    if (navigation_allowed(page, self->origin_, self->cfg_.dev_build) &&
        route_navigation(ask, self->origin_, self->cfg_.dev_build) == NavigationRoute::Opener)
        self->open_outside(target);
    return nullptr;
}

gboolean GtkApp::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    const bool ours = media_allowed(self->page_uri(), self->origin_);
    bool allow = false;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        allow = ours && !webkit_user_media_permission_is_for_display_device(media);
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        allow = ours;
    }
    if (allow) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

// The page's languages, from the system's as BCP 47 tags ("en_US" gives
// "en-US"). The C and POSIX locales name no language: a page handing WebKit's
// "c" to Intl gets a RangeError, so without a named language the page gets
// "en-US".
static std::vector<std::string> page_languages() {
    std::vector<std::string> out;
    for (const gchar* const* n = g_get_language_names(); n && *n; ++n) {
        std::string tag = *n;
        if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos) continue;
        for (char& c : tag)
            if (c == '_') c = '-';
        if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    }
    if (out.empty()) out.emplace_back("en-US");
    return out;
}

// The web context: the persistent profile (local storage, IndexedDB and
// caches), the page's languages, the page scheme as secure and CORS-enabled (not as local: the
// blob: addresses of a local scheme's pages load nothing, no image, no
// download), the downloads, and the automation switch.
WebKitWebContext* GtkApp::create_web_context() {
    WebKitWebsiteDataManager* mgr = nullptr;
    if (!cfg_.profile_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cfg_.profile_dir, ec);
        std::string cache = cfg_.profile_dir + "/cache";
        mgr = webkit_website_data_manager_new("base-data-directory", cfg_.profile_dir.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr);
    } else {
        mgr = webkit_website_data_manager_new(nullptr);
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(mgr);
    g_object_unref(mgr);

    const std::vector<std::string> languages = page_languages();
    std::vector<const gchar*> language_ptrs;
    for (const std::string& l : languages) language_ptrs.push_back(l.c_str());
    language_ptrs.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, language_ptrs.data());

    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(sec, cfg_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, cfg_.scheme.c_str());
    webkit_web_context_register_uri_scheme(context, cfg_.scheme.c_str(), &GtkApp::on_scheme, this, nullptr);

    if (cfg_.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&GtkApp::on_automation_started), this);
    }
    g_signal_connect(context, "download-started", G_CALLBACK(&GtkApp::on_download_started), this);
    return context;
}

// The shell's services with what they need of the platform, and the IPC
// engine that routes the page's calls to them and to the program.
void GtkApp::create_services() {
    ServicePlatform platform;
    dialog_ = cfg_.dialog ? cfg_.dialog : std::make_shared<GtkFileDialog>(&window_);
    platform.dialog = dialog_;
    platform.home_dir = [] { return std::string(g_get_home_dir()); };
    opener_ = cfg_.opener ? cfg_.opener : [](const std::string& url) -> std::string {
        GError* err = nullptr;
        // The address goes to the system as one argument, never through a shell.
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
            std::string msg = err ? err->message : "unable to open";
            if (err) g_error_free(err);
            return msg;
        }
        return {};
    };
    platform.open_uri = opener_;
    platform.emit = [this](const std::string& e, const json& p) { emit(e, p); };
    webrtc::AudioPlan audio;
    if (!cfg_.webrtc_capture.empty()) audio.capture = cfg_.webrtc_capture;
    if (!cfg_.webrtc_playback.empty()) audio.playback = cfg_.webrtc_playback;
    webrtc::WebRtcService::LevelFn level;
    if (cfg_.webrtc_playback_level) level = [fn = cfg_.webrtc_playback_level](std::int64_t, double db) { fn(db); };
    webrtc_ = std::make_unique<webrtc::WebRtcService>([this](std::function<void()> fn) { dispatch(std::move(fn)); },
                                                      [this](const json& p) { emit(webrtc::kEventName, p); },
                                                      std::move(audio), std::move(level));
    platform.webrtc = [this](const IpcRequest& req, ReplyFn reply) {
        if (webrtc_) webrtc_->handle(req, std::move(reply));
    };
    services_ = std::make_unique<ShellServices>(info(), cfg_.permissions, std::move(platform));
    ipc_ = std::make_unique<IpcEngine>(origin_, cfg_.dev_build, *services_, cfg_.handler, cfg_.text_argument);
}

// The content manager: the bridge, WebRTC and link scripts for our own pages, and
// the message channel with replies (plus the bare echo channel of test
// builds).
WebKitUserContentManager* GtkApp::create_content_manager() {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    std::string own_pattern = origin_ + "/*";
    const char* allow[] = {own_pattern.c_str(), cfg_.dev_build ? "http://localhost:5173/*" : nullptr, nullptr};
    std::string channel = bridge_channel_script(kHandlerName);
    WebKitUserScript* cs = webkit_user_script_new_for_world(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                            allow, nullptr);
    webkit_user_content_manager_add_script(ucm, cs);
    webkit_user_script_unref(cs);
    std::string bridge = bridge_script(kHandlerName);
    WebKitUserScript* us = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
    // The page's WebRTC objects, over the bridge: our own pages only.
    std::string rtc = webrtc::page_script();
    WebKitUserScript* rs = webkit_user_script_new(rtc.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, rs);
    webkit_user_script_unref(rs);
    if (!cfg_.page_globals.empty()) {
        std::string globals = "(function(){";
        for (const auto& [name, value] : cfg_.page_globals)
            globals += "Object.defineProperty(window," + json(name).dump() + ",{value:Object.freeze(" +
                       value.dump(-1, ' ', true) + ")});";
        globals += "})();";
        WebKitUserScript* gs = webkit_user_script_new(globals.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(ucm, gs);
        webkit_user_script_unref(gs);
    }
    // Every frame: the script checks that it sits in our own document.
    std::string print = print_script(origin_);
    WebKitUserScript* ps = webkit_user_script_new(print.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, ps);
    webkit_user_script_unref(ps);
    g_signal_connect(ucm, "script-message-with-reply-received::vtprint", G_CALLBACK(&GtkApp::on_print_report), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "vtprint", nullptr);
    if (cfg_.link_script) {
        std::string links = link_click_script();
        WebKitUserScript* ls = webkit_user_script_new(links.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(ucm, ls);
        webkit_user_script_unref(ls);
    }
    g_signal_connect(ucm, "script-message-with-reply-received::vt", G_CALLBACK(&GtkApp::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, kBridgeWorld);
    if (cfg_.echo_channel) {
        // The bare round trip that benchmarks compare the bridge with.
        g_signal_connect(ucm, "script-message-with-reply-received::vtecho",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer) { webkit_script_message_reply_return_value(reply, value); }),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "vtecho", nullptr);
    }
    return ucm;
}

// The window of the configuration with its web view, which loads the start
// page; closing the window ends the event loop.
void GtkApp::create_window(WebKitUserContentManager* ucm) {
    const auto& w = cfg_.window;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, w.title.c_str());
    gtk_window_set_default_size(window_, w.width, w.height);
    gtk_window_set_resizable(window_, w.resizable);
    if (w.min_width > 0 || w.min_height > 0) {
        GdkGeometry geo{};
        geo.min_width = w.min_width;
        geo.min_height = w.min_height;
        gtk_window_set_geometry_hints(window_, nullptr, &geo, GDK_HINT_MIN_SIZE);
    }
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                         "is-controlled-by-automation", cfg_.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Every page is painted without OpenGL compositing on a machine with no
    // graphics processor (see has_render_node); with one, WebKit decides.
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (cfg_.test_capture_sources) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkApp::on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkApp::on_permission_request), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkApp::on_create), this);
    // A page that goes away takes its peer connections with it.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer d) {
                         auto* self = static_cast<GtkApp*>(d);
                         if (event == WEBKIT_LOAD_STARTED && self->webrtc_) self->webrtc_->close_all();
                         // and the parts of a message it had not finished sending.
                         if (event == WEBKIT_LOAD_COMMITTED && self->ipc_) self->ipc_->drop_parts();
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         auto* self = static_cast<GtkApp*>(d);
                         if (self->webrtc_) self->webrtc_->close_all();
                         self->window_ = nullptr;
                         self->view_ = nullptr;
                         gtk_main_quit();
                     }),
                     this);
    std::string start = origin_ + "/" + w.start_page;
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

Result<int> GtkApp::run() {
    if (!gtk_init_check(nullptr, nullptr)) return fail("shell/display", "cannot open display");
    add_own_gstreamer_plugins();
    context_ = create_web_context();
    create_services();
    WebKitUserContentManager* ucm = create_content_manager();
    // Ready: the shell's own set-up creates the window of the configuration.
    create_window(ucm);
    g_object_unref(ucm);

    if (cfg_.on_run_event) cfg_.on_run_event(*this, RunEvent::Ready);
    gtk_main();
    if (cfg_.on_run_event) cfg_.on_run_event(*this, RunEvent::Exit);
    // Let pending replies and sources drain before the context goes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(context_);
    context_ = nullptr;
    return 0;
}

}  // namespace

Result<int> run(ShellConfig config) {
    GtkApp app(std::move(config));
    return app.run();
}

}  // namespace vt::shell
