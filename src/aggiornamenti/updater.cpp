#include "aggiornamenti/updater.h"

#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>

#include "aggiornamenti/http.h"
#include "aggiornamenti/in_attesa.h"
#include "aggiornamenti/manifest.h"
#include "aggiornamenti/minisign.h"
#include "aggiornamenti/replace.h"
#include "common/text.h"

#ifndef VT_UPDATE_BASE
#define VT_UPDATE_BASE "https://ventora.it/download/aggiornamenti"
#endif
#ifndef VT_VERSION
#define VT_VERSION "1.0.1"
#endif

namespace vt::aggiornamenti {

namespace {

using ojson = nlohmann::ordered_json;

struct Wiring {
    std::mutex mu;
    std::function<void()> stop;
    std::optional<Settings> override_;
};

Wiring& wiring() {
    static Wiring w;
    return w;
}

std::unexpected<AppError> err(const char* code, std::string message) {
    return std::unexpected(app_error_new(code, std::move(message)));
}

HttpOptions http_options(const Settings& s) {
    HttpOptions o;
    o.ca_pem = s.ca_pem;
    o.stall_timeout = s.stall_timeout;
    o.user_agent = "vt-studio/" + s.running_version;
    return o;
}

// Runs the stop and the start of the new program. With a main-thread
// dispatcher they run there, after the events already queued and never in
// the middle of a synchronous command; this thread waits for the outcome,
// which arrives only when the start failed or the job was dropped unrun.
Result<void> restart(const AppHandle& app, const Settings& s, const std::filesystem::path& exe) {
    auto job = [stop = s.stop_before_restart, start = s.start_program, exe]() -> Result<void> {
        try {
            if (stop) stop();
            return start ? start(exe) : exec_program(exe);
        } catch (const std::exception& e) {
            return fail("restart", e.what());
        }
    };
    if (!app.dispatch) return job();

    struct Outcome {
        std::promise<Result<void>> promise;
        bool ran = false;
        ~Outcome() {
            if (!ran) promise.set_value(fail("restart", "il programma si sta chiudendo"));
        }
    };
    auto outcome = std::make_shared<Outcome>();
    auto answer = outcome->promise.get_future();
    app.dispatch([outcome, job] {
        outcome->ran = true;
        outcome->promise.set_value(job());
    });
    outcome.reset();
    return answer.get();
}

}  // namespace

std::string builtin_base() { return VT_UPDATE_BASE; }

Settings current_settings() {
    Wiring& w = wiring();
    std::lock_guard lk(w.mu);
    if (w.override_) return *w.override_;
    Settings s;
    s.running_version = VT_VERSION;
    s.pubkey = VT_UPDATE_PUBKEY;
    s.builtin_base = builtin_base();
    if (const char* v = std::getenv(kBaseVariable)) s.base_variable = std::string(v);
    s.stop_before_restart = w.stop;
    return s;
}

void set_stop_before_restart(std::function<void()> stop) {
    Wiring& w = wiring();
    std::lock_guard lk(w.mu);
    w.stop = std::move(stop);
}

void override_settings(std::optional<Settings> s) {
    Wiring& w = wiring();
    std::lock_guard lk(w.mu);
    w.override_ = std::move(s);
}

CmdResult<ojson> check(const AppHandle& app, const Settings& s) {
    // 1. The address, afresh at every check; https only.
    const std::string address = manifest_address(s.base_variable, s.builtin_base, s.running_version);
    if (auto ok = check_https_url(address); !ok) return err(kErrAddress, ok.error().message);

    // 2. The client's configuration: a real minisign key is required.
    if (auto key = parse_public_key(s.pubkey); !key)
        return err(kErrConfig, "chiave pubblica degli aggiornamenti non valida: " + key.error().message);

    // 3. The manifest request, bounded in time and size.
    HttpOptions o = http_options(s);
    o.timeout = s.manifest_timeout;
    o.max_bytes = s.max_manifest_bytes;
    auto answer = http_get(address, o);
    if (!answer) return err(kErrNetwork, answer.error().message);
    std::optional<PendingUpdate> found;
    if (answer->status != 204) {
        if (answer->status < 200 || answer->status >= 300)
            return err(kErrNetwork, fill("il server degli aggiornamenti ha risposto {} per {}",
                                         {std::to_string(answer->status), address}));
        auto manifest = parse_manifest(answer->body, s.platform);
        if (!manifest) return err(kErrNetwork, manifest.error().message);
        found = newer_update(*manifest, s.running_version);
    }

    // 4-6. Remember what was found (or that nothing was) and answer it.
    ojson info = found ? update_info(*found) : ojson(nullptr);
    app.states->get<InAttesa>().replace(std::move(found));
    return info;
}

CmdResult<ojson> install(const AppHandle& app, const Settings& s) {
    // 1. Take the pending update; it is not put back, whatever follows.
    auto update = app.states->get<InAttesa>().take();
    if (!update) return err(kErrNone, kNoneMessage);

    auto key = parse_public_key(s.pubkey);
    if (!key) return err(kErrInstall, "chiave pubblica degli aggiornamenti non valida: " + key.error().message);
    auto sig = parse_signature(update->signature);
    if (!sig) return err(kErrInstall, "firma dell'aggiornamento non valida: " + sig.error().message);
    if (auto ok = check_https_url(update->url); !ok)
        return err(kErrInstall, "indirizzo del pacchetto non ammesso: " + ok.error().message);

    std::filesystem::path exe = s.executable;
    if (exe.empty()) {
        auto running = running_executable();
        if (!running) return err(kErrInstall, running.error().message);
        exe = *running;
    }

    // 2. Download into a file beside the executable, one event per chunk.
    auto staged = stage_beside(exe);
    if (!staged) return err(kErrInstall, staged.error().message);
    std::uint64_t received = 0;
    std::optional<std::string> write_error;
    HttpOptions o = http_options(s);
    o.max_bytes = s.max_package_bytes;
    auto downloaded = http_download(update->url, o, [&](const char* data, std::size_t n, std::optional<std::uint64_t> total) {
        if (auto w = write_all(*staged, data, n); !w) {
            write_error = w.error().message;
            return false;
        }
        received += n;
        if (app.emit) {
            try {
                app.emit(kProgressEvent, {{"scaricati", received}, {"totale", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
            } catch (...) {
                // A failed event does not stop the download.
            }
        }
        return true;
    });
    if (!downloaded) {
        discard(*staged);
        return err(kErrInstall, "scaricamento dell'aggiornamento non riuscito: " + write_error.value_or(downloaded.error().message));
    }

    // 3. Verify against the configured key, then put the file in place.
    if (auto ok = verify_file(*key, *sig, staged->path, s.max_package_bytes); !ok) {
        discard(*staged);
        return err(kErrInstall, "firma dell'aggiornamento non valida: " + ok.error().message);
    }
    if (auto ok = replace_executable(*staged, exe); !ok) {
        discard(*staged);
        return err(kErrInstall, "sostituzione del programma non riuscita: " + ok.error().message);
    }

    // 5. Start again.
    if (auto ok = restart(app, s, exe); !ok)
        return err(kErrInstall, fill("versione {} installata, ma il riavvio non e' riuscito: {}", {update->version, ok.error().message}));
    return ojson(nullptr);
}

}  // namespace vt::aggiornamenti
