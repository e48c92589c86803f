// The platform layer's neutral face: the application, its one window, the
// custom scheme that serves the embedded front-end, IPC in and replies out,
// events to the page, main-thread dispatch, the run events, the file dialogs,
// the system opener, the print seam and the async runtime. One implementation per platform lives below this folder
// (src/shell/gtk for WebKitGTK); nothing here names a platform type.
//
// Public methods are non-virtual: they check their arguments and call the
// protected *_impl virtuals a backend implements. Failures are values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "wire/json_repeats.h"

namespace vt::shell {

using json = nlohmann::json;
// Replies keep the order in which an answer's keys were written.
using ordered_json = nlohmann::ordered_json;

// ---------------------------------------------------------------- configuration

struct WindowSettings {
    std::string label = "main";
    std::string title;
    std::string start_page = "index.html";
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool file_drop = true;
    bool zoom_keys = false;
};

// One answer of the custom scheme.
struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Serves one request path of the page origin (the path part only, with its
// leading slash). Runs on the main thread.
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// ---------------------------------------------------------------- IPC

// Bytes inside a JSON value travel as an object with this one member, whose
// value is the bytes in standard base64 ({"__vtBytes": "AAEC"}); the page's
// bridge turns it into a Uint8Array and back.
inline constexpr const char* kBytesKey = "__vtBytes";

// One call from the page: a command name and its argument object.
struct IpcRequest {
    std::string command;
    json args = json::object();
    bool bytes_payload = false;  // the page sent raw bytes instead of a JSON object
    std::string bytes;           // those bytes
    // Members that an object inside `args` gave twice (`args` keeps the
    // later); pointers relative to `args`.
    std::vector<RepeatedMember> repeated;
    // For a command that takes its argument as text: the text of "args" as
    // the message wrote it ("{}" when it gave none), `args` left empty. It
    // points into the message, so it lives only while the handler is
    // called; a command that answers later keeps a copy.
    bool args_as_text = false;
    std::string_view args_text;
};

// The answer: a resolved value, or a rejection carrying either an AppError
// object or a plain text (the shell's own failures).
struct IpcReply {
    bool ok = true;
    ordered_json value;
    std::string raw;  // the value already written as JSON text; used when not empty
    static IpcReply resolve(ordered_json v) { return {true, std::move(v)}; }
    static IpcReply reject(ordered_json v) { return {false, std::move(v)}; }
};

// Sends the reply back to the page. May be called from any thread, once.
using ReplyFn = std::function<void(IpcReply)>;

// The program's command handler: returns false when the name is not one of
// its commands (the shell then answers "Command {} not found").
// The request is the handler's to take apart (its arguments may be moved out).
using IpcHandler = std::function<bool(IpcRequest&, ReplyFn&)>;

enum class RunEvent { Ready, Exit };

// ---------------------------------------------------------------- services

// Stands in for the person who picks a file, so tests can replace it.
struct DialogOptions {
    std::string title;
    std::optional<std::string> default_path;  // start folder
    struct Filter {
        std::string name;
        std::vector<std::string> extensions;
    };
    std::vector<Filter> filters;
    bool multiple = false;
    bool directory = false;
};

// What the save dialog of a download starts from.
struct SaveOptions {
    std::string suggested_name;  // the file name the page gave its link
    std::string folder;          // the folder shown first (the last one used in this run)
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the open dialog and calls `done` on the main thread with the
    // picked paths (empty when cancelled).
    virtual void open(const DialogOptions& options, std::function<void(std::vector<std::string>)> done) = 0;
    // Shows the save dialog of a download and calls `done` on the main
    // thread with the chosen path (nothing when cancelled).
    virtual void save(const SaveOptions& options, std::function<void(std::optional<std::string>)> done) = 0;
};

// Hands an outside address to the system's default application. Returns an
// error text, or empty on success.
using OpenerFn = std::function<std::string(const std::string& url)>;

// A print() of our page or of a frame of our own document, as the page saw
// it. The platform's print dialog opens for that frame by itself; the seam
// lets a test build record the request (a view under automation never gets
// to the dialog).
struct PrintRequest {
    std::string frame;  // the printing frame's address ("vt://app/...", "about:srcdoc")
    bool main_frame = true;
    std::string title;  // its document title
    std::string text;   // its document text as rendered
};
using PrintSeam = std::function<void(const PrintRequest&)>;

// ---------------------------------------------------------------- application

struct AppInfo {
    std::string name;
    std::string version;  // "1.0.1"
    std::string identifier;
    // The version's numbers, for the platform's own application info.
    int version_major = 0;
    int version_minor = 0;
    int version_patch = 0;
};

class App {
public:
    virtual ~App() = default;

    // Runs `fn` on the main thread (from any thread; never blocks).
    void dispatch(std::function<void()> fn) {
        if (fn) dispatch_impl(std::move(fn));
    }

    // Delivers an event to every page subscription of `name`. Any thread.
    void emit(const std::string& name, const json& payload) {
        if (!name.empty()) emit_impl(name, payload);
    }

    // Ends the event loop (the Exit run event follows). Any thread.
    void exit() { exit_impl(); }

    const AppInfo& info() const { return info_; }

protected:
    explicit App(AppInfo info) : info_(std::move(info)) {}
    virtual void dispatch_impl(std::function<void()> fn) = 0;
    virtual void emit_impl(const std::string& name, const json& payload) = 0;
    virtual void exit_impl() = 0;

private:
    AppInfo info_;
};

// Everything the shell needs to build and run the program.
struct ShellConfig {
    AppInfo info;
    WindowSettings window;
    std::string scheme = "vt";       // page origin scheme
    std::string host = "app";        // page origin host
    std::string profile_dir;         // persistent web-view profile (empty: shell default)
    bool automation = false;         // allow WebDriver sessions
    SchemeHandler serve;
    IpcHandler handler;
    // Whether a command of the handler takes its argument as text (see
    // IpcRequest::args_text); none: every command takes a parsed value.
    std::function<bool(std::string_view command)> text_argument;
    std::function<void(App&, RunEvent)> on_run_event;
    std::shared_ptr<FileDialog> dialog;  // null: the platform's own dialog
    std::vector<std::string> permissions;  // shell-service commands the page may call, sorted
    bool link_script = true;               // opener's in-page link click handling
    bool echo_channel = false;             // test builds: a bare "vtecho" message handler that answers its message
    bool dev_build = false;
    OpenerFn opener;                       // null: the system's default application
    PrintSeam print_seam;                  // null: nothing but the platform's dialog
    // Test builds: the platform's stand-in camera and microphone (GStreamer
    // sources) instead of the devices of the machine.
    bool test_capture_sources = false;
    // Test builds: globals defined in our pages before their own scripts,
    // name -> JSON value (frozen).
    std::vector<std::pair<std::string, json>> page_globals;
    // The page's WebRTC audio, as GStreamer pipeline descriptions (empty: the
    // machine's default input and output), and, for tests, who hears the
    // loudness (RMS, dB) that a `level` element of the playback measures.
    std::string webrtc_capture;
    std::string webrtc_playback;
    std::function<void(double rms_db)> webrtc_playback_level;
};

// Largest file the file-reading service hands to the page.
inline constexpr std::uint64_t kMaxReadBytes = 512ull * 1024 * 1024;

// Builds the platform's application from the configuration and runs its event
// loop on the calling thread until the last window closes. Returns the
// process exit code, or the error that stopped the build.
Result<int> run(ShellConfig config);

// The page origin, e.g. "vt://app".
inline std::string page_origin(const ShellConfig& c) { return c.scheme + "://" + c.host; }

}  // namespace vt::shell
