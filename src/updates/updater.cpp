#include "updates/updater.h"

#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "updates/http.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/package_writer.h"
#include "updates/pending.h"
#include "updates/replace.h"

#ifndef VT_UPDATE_BASE
#define VT_UPDATE_BASE "https://ventora.it/download/aggiornamenti"
#endif

namespace vt::aggiornamenti {

namespace {

using ojson = nlohmann::ordered_json;

struct Wiring {
    std::mutex mu;
    std::function<void()> stop;
    std::string test_ca_pem;
    std::string test_pubkey;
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
    if (!w.test_pubkey.empty()) s.pubkey = w.test_pubkey;
    s.ca_pem = w.test_ca_pem;
    s.stop_before_restart = w.stop;
    return s;
}

void set_stop_before_restart(std::function<void()> stop) {
    Wiring& w = wiring();
    std::lock_guard lk(w.mu);
    w.stop = std::move(stop);
}

void set_test_endpoint(std::string ca_pem, std::string pubkey) {
    Wiring& w = wiring();
    std::lock_guard lk(w.mu);
    w.test_ca_pem = std::move(ca_pem);
    w.test_pubkey = std::move(pubkey);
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

Result<StagedFile> download_verified(const AppHandle& app, const Settings& s, const PendingUpdate& update,
                                     const std::filesystem::path& exe) {
    auto key = parse_public_key(s.pubkey);
    if (!key) return fail("key", "chiave pubblica degli aggiornamenti non valida: " + key.error().message);
    auto sig = parse_signature(update.signature);
    if (!sig) return fail("signature", "firma dell'aggiornamento non valida: " + sig.error().message);
    if (auto ok = check_https_url(update.url); !ok)
        return fail("address", "indirizzo del pacchetto non ammesso: " + ok.error().message);

    // Download into a file beside the executable, one event per chunk.
    auto staged = stage_beside(exe);
    if (!staged) return std::unexpected(staged.error());
    std::uint64_t received = 0;
    HttpOptions o = http_options(s);
    o.max_bytes = s.max_package_bytes;
    // A prehashed signature is checked against the digest taken while the
    // package arrives; a legacy one needs the whole file afterwards.
    PackageWriter writer(staged->fd, staged->path.string(), sig->prehashed);
    auto downloaded = http_download(update.url, o, [&](const char* data, std::size_t n, std::optional<std::uint64_t> total) {
        if (!writer.append(data, n)) return false;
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
    auto written = writer.finish();
    if (!downloaded || !written) {
        discard(*staged);
        return fail("download", "scaricamento dell'aggiornamento non riuscito: " +
                                    (written ? downloaded.error().message : written.error().message));
    }

    // Verify against the configured key.
    auto verified = sig->prehashed ? verify_digest(*key, *sig, *writer.digest())
                                   : verify_file(*key, *sig, staged->path, s.max_package_bytes);
    if (!verified) {
        discard(*staged);
        return fail("signature", "firma dell'aggiornamento non valida: " + verified.error().message);
    }
    return std::move(*staged);
}

CmdResult<ojson> install(const AppHandle& app, const Settings& s) {
    // 1. Take the pending update.
    InAttesa& state = app.states->get<InAttesa>();
    auto taken = state.take();
    if (!taken) return err(kErrNone, kNoneMessage);
    const PendingUpdate& update = taken->update;

    // Every failure before the executable is replaced hands the update back
    // (unless a check stored something newer meanwhile), so the page's
    // "try again" finds it.
    auto failed = [&](std::string message) {
        state.put_back(*taken);
        return err(kErrInstall, std::move(message));
    };

    std::filesystem::path exe = s.executable;
    if (exe.empty()) {
        auto running = running_executable();
        if (!running) return failed(running.error().message);
        exe = *running;
    }

    // 2-3. Download and verify, then put the file in place.
    auto staged = download_verified(app, s, update, exe);
    if (!staged) return failed(staged.error().message);
    if (auto ok = replace_executable(*staged, exe); !ok) {
        discard(*staged);
        return failed("sostituzione del programma non riuscita: " + ok.error().message);
    }

    // 5. Start again. The new version is in place now: a failed start is
    // reported, but the update is not offered again.
    if (auto ok = restart(app, s, exe); !ok)
        return err(kErrInstall, fill("versione {} installata, ma il riavvio non e' riuscito: {}", {update.version, ok.error().message}));
    return ojson(nullptr);
}

}  // namespace vt::aggiornamenti
