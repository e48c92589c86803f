// The update commands: the check against the release manifest and the
// install of the announced package (download with progress events, minisign
// verification, replacement of the executable, restart).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "updates/pending.h"
#include "updates/replace.h"

namespace vt::aggiornamenti {

// The manifest's key for this build's package.
inline constexpr const char* kPlatform = "linux-x86_64";
inline constexpr const char* kProgressEvent = "aggiornamento:progresso";

// Codes of the command errors.
inline constexpr const char* kErrAddress = "aggiornamento/indirizzo";
inline constexpr const char* kErrConfig = "aggiornamento/configurazione";
inline constexpr const char* kErrNetwork = "aggiornamento/rete";
inline constexpr const char* kErrNone = "aggiornamento/nessuno";
inline constexpr const char* kErrInstall = "aggiornamento/installazione";
inline constexpr const char* kNoneMessage = "nessun aggiornamento in attesa: controlla di nuovo";

// The base of the update endpoint built into the program.
std::string builtin_base();

// Starts the new program in place of this one; returns only on failure.
using StartProgram = std::function<Result<void>(const std::filesystem::path& executable)>;

struct Settings {
    std::string running_version;           // compared with the manifest's version
    std::string pubkey;                    // base64 of the minisign public-key file
    std::string builtin_base;              // used unless the variable says otherwise
    std::optional<std::string> base_variable;  // VT_AGGIORNAMENTI_BASE as read for this check
    std::string platform = kPlatform;
    std::chrono::milliseconds manifest_timeout{20'000};
    std::chrono::milliseconds stall_timeout{60'000};  // a download that receives nothing for this long ends
    std::uint64_t max_manifest_bytes = 1u << 20;
    std::uint64_t max_package_bytes = 256ull << 20;
    std::string ca_pem;                    // trust anchors in place of the system's (tests only)
    std::filesystem::path executable;      // the file to replace; empty: the running program
    std::function<void()> stop_before_restart;  // the exit path's stop of the check-in server
    StartProgram start_program;            // empty: exec with the same arguments
};

// What the command bodies use: the build's version and key, the variable
// read now, and the hook given to set_stop_before_restart.
Settings current_settings();

// Wired once at start-up: what must stop before the program starts again
// (the same work as the exit event's stop of the check-in server).
void set_stop_before_restart(std::function<void()> stop);

// What a test build of the program trusts and checks with in place of the
// build's own values, so that it can be pointed at a loopback server: PEM
// trust anchors for the update endpoint and the public key (base64 of the
// minisign key file). Only code can set them; the release program never
// calls this. Empty values keep the build's.
void set_test_endpoint(std::string ca_pem, std::string pubkey);

// Replaces what current_settings() answers (nullopt restores the default);
// for tests that go through the command table.
void override_settings(std::optional<Settings> s);

// The download and verification of an install: the package lands in a
// staged file beside `executable` with one progress event per chunk (no
// time-out over the whole download; a stall or a package over the size cap
// ends it) and its signature is checked against the configured key. The
// staged file is removed on failure; the message says what failed.
Result<StagedFile> download_verified(const AppHandle& app, const Settings& s, const PendingUpdate& update,
                                     const std::filesystem::path& executable);

// aggiornamento_controlla: UpdateInfo or null; InAttesa replaced on success.
CmdResult<nlohmann::ordered_json> check(const AppHandle& app, const Settings& s);

// aggiornamento_installa: takes InAttesa's update, downloads, verifies,
// replaces the executable and restarts. When the attempt fails before the
// executable was replaced, the update goes back into InAttesa unless a check
// stored something there meanwhile, so the page can try again. Answers null only when the start
// function returned without error (in tests); in the program it does not
// return on success.
CmdResult<nlohmann::ordered_json> install(const AppHandle& app, const Settings& s);

}  // namespace vt::aggiornamenti
