// The program's entry: start-up order, managed states, the configuration
// thread, the run events and exit.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_handle.h"
#include "config/config.h"
#include "shell/shell.h"

namespace vt::app {

// The program's commands behind the shell's IPC; a test build's own
// commands come after the table, never in place of it.
shell::IpcHandler command_handler(const AppHandle& handle, shell::IpcHandler test_commands = {});

// Whether the command table's row of that name takes its argument as text.
bool takes_text_argument(std::string_view name);

// Writes the fatal-error report (thread name, source location, message) to
// standard error and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// The report's text, for tests.
std::string fatal_report(std::string_view thread, std::string_view message, const std::source_location& where);

inline constexpr std::size_t kConfigStackBytes = 8u * 1024 * 1024;

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it. `build` stands in for generated_context in tests. An error
// text when the thread could not be created ("unable to create thread with
// 8MiB stack") or failed while building.
struct ConfigFailure {
    bool thread_not_created;
    std::string message;
};
Result<config::AppConfig, ConfigFailure> build_config_on_thread(
    const std::function<config::AppConfig()>& build);

// What the check-in server provides at the Ready and Exit events: the start
// (and watchdog) when the tablet switch is on, and the stop.
struct CheckinLifecycle {
    std::function<void(AppHandle)> autostart;         // runs on its own thread
    std::function<void(const AppHandle&)> on_exit;    // runs on the main thread
};
CheckinLifecycle checkin_lifecycle();

struct Options {
    bool automation = false;
};
Options parse_options(int argc, char** argv);

// Runs the start-up sequence and the event loop; returns the exit code.
// Test builds pass hooks: a dialog that stands in for the person who picks or
// saves a file, the bare echo channel that benchmarks compare the bridge
// with, what points the updater at a loopback server (the authority to trust
// for its certificate, PEM, and the minisign public key, base64 of the key
// file, that checks its packages), an opener that records instead of
// launching, the print seam's recorder, the stand-in camera and microphone,
// loopback origins of stand-ins for outside services added to the page
// policy's `connect-src` and `img-src`, the page globals that point the
// front-end's outside addresses at them, commands of the test program's
// own (asked after the program's table), the addresses the check-in
// server listens on instead of the LAN's (loopback ones in the window tests),
// and the page's WebRTC audio: the capture and playback as GStreamer
// descriptions (a tone, a sink behind `level`) and who hears the level.
// Only code sets them; the release program passes none.
struct TestHooks {
    std::shared_ptr<shell::FileDialog> dialog;
    bool echo_channel = false;
    std::string update_ca_pem;
    std::string update_pubkey;
    shell::OpenerFn opener;
    shell::PrintSeam print_seam;
    bool capture_sources = false;
    std::vector<std::string> loopback_origins;
    std::vector<std::pair<std::string, nlohmann::json>> page_globals;
    shell::IpcHandler commands;
    std::vector<std::string> checkin_addresses;
    std::string audio_capture;
    std::string audio_playback;
    std::function<void(double rms_db)> audio_level;
};
int app_main(int argc, char** argv, TestHooks hooks = {});

}  // namespace vt::app
