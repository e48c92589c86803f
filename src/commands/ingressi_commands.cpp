// Bodies of the check-in server's nine commands. All run on the asynchronous
// runtime; the switch and the three certificate commands hand their work to
// the blocking pool and wait for it (a task that throws answers
// "crm/checkin-server" with the failure's description). Their records keep
// their key order.
#include <openssl/evp.h>

#include <future>

#include "commands/bodies.h"
#include "common/thread_pool.h"
#include "crm/devices/devices.h"
#include "crm/errors.h"
#include "crm/time.h"
#include "checkin_server/startup.h"
#include "checkin_server/certificate.h"
#include "checkin_server/server.h"
#include "checkin_server/watchdog.h"
#include "checkin_server/view.h"
#include "store/runner.h"

namespace vt::commands {

namespace {

using namespace vt::ingressi;

// Runs `work` on the blocking pool and waits for its answer.
template <class T, class F>
CmdResult<T> on_blocking_pool(F work) {
    // std::function needs a copyable callable and a packaged_task can only be moved, so the task
    // sits behind a shared pointer that the lambda copies. The packaged_task also stores a thrown
    // exception in the future, which is why it surfaces at get() below and not in the pool's own
    // catch.
    auto task = std::make_shared<std::packaged_task<CmdResult<T>()>>(std::move(work));
    auto answer = task->get_future();
    blocking_pool().submit([task] { (*task)(); });
    try {
        // Blocks the calling thread until a worker has finished the task. Don't call this from the
        // blocking pool itself: with all its workers waiting here, none would be left to run the
        // queued tasks.
        return answer.get();
    } catch (const std::exception& e) {
        return std::unexpected(checkin_server_error(e.what()));
    } catch (...) {
        return std::unexpected(checkin_server_error("attivita' non riuscita"));
    }
}

// States::get aborts the process when Stato was never registered, so it must be managed before any
// of these commands runs.
Stato& stato_of(const AppHandle& app) { return app.states->get<Stato>(); }

// An unset data_dir becomes the kNoDataFolder text; a set one is asked at each call and its own
// failure passes through.
Result<std::filesystem::path, std::string> data_folder(const Stato& stato) {
    if (!stato.ambiente.data_dir) return std::unexpected(std::string(kNoDataFolder));
    return stato.ambiente.data_dir();
}

// Reads the addresses afresh on each call and drops the IPv6 ones; the list is empty when no IPv4
// address is found.
std::vector<IpAddr> lan_v4(const Stato& stato) {
    std::vector<IpAddr> out;
    for (const auto& ip : read_addresses(addresses_of(stato.ambiente)))
        if (!ip.v6) out.push_back(ip);
    return out;
}

// The shape of the three certificate workers: under the server mutex, a
// running server stops, the operation runs, and the server starts again
// (also after a failed operation) on the port it had.
template <class Op>
auto with_server_stopped(Stato& stato, const AppHandle& app, Op op) -> decltype(op()) {
    // Held from the stop to the end of the restart, so other code that takes server_mu never sees
    // the gap in between.
    std::lock_guard lk(stato.server_mu);
    // Must be read before the reset below; a server that was off stays off and last_error is left
    // alone.
    const bool ran = stato.server != nullptr;
    stato.server.reset();
    auto result = op();
    if (ran) {
        auto started = start_server(stato.ambiente, app, stato.port);
        if (started) {
            stato.server = std::move(*started);
            stato.last_error.reset();
        } else {
            // A failed restart doesn't change what the caller gets: the operation's result is
            // still returned, the server stays empty and the reason is kept only in last_error.
            stato.last_error = started.error();
        }
    }
    return result;
}

Result<ServerCertificates, std::string> regenerate_certificate_worker(Stato& stato, const std::filesystem::path& folder,
                                                                       const AppHandle& app) {
    // Capturing by reference is fine here because the operation runs before with_server_stopped
    // returns.
    return with_server_stopped(stato, app, [&] {
        return regenerate_server_certificate(folder, lan_v4(stato), unix_seconds_now());
    });
}

Result<ServerCertificates, std::string> regenerate_root_worker(Stato& stato, const std::filesystem::path& folder,
                                                                const AppHandle& app) {
    return with_server_stopped(stato, app, [&] { return regenerate_root(folder, lan_v4(stato), unix_seconds_now()); });
}

Result<std::string, std::string> refresh_certificates_worker(Stato& stato, const std::filesystem::path& folder,
                                                              const AppHandle& app) {
    // The return type is spelled out because the two returns have different types, an unexpected
    // and a string, which deduction would reject.
    return with_server_stopped(stato, app, [&]() -> Result<std::string, std::string> {
        auto certs = load_or_create_server_certificate(folder, lan_v4(stato), unix_seconds_now());
        if (!certs) return std::unexpected(certs.error());
        return certs->root_pem;
    });
}

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. Five bytes give 4 * (7 / 3) + 1 = 9; empty input gives 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this trims it: 9 becomes 8 for five bytes, and 1
    // becomes 0 for empty input.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

CmdResult<ordered_json> certificate_blocking(const AppHandle& app, const std::filesystem::path& folder) {
    Stato& stato = stato_of(app);
    // Three outcomes: an error ends the command, a value is the PEM text to use, and an empty
    // optional leads to the refresh below.
    auto usable = usable_root_certificate(folder, unix_seconds_now());
    if (!usable) return std::unexpected(checkin_server_error(usable.error()));
    std::string pem;
    if (*usable) {
        pem = **usable;
    } else {
        // Only this branch goes through with_server_stopped; when a usable root is found, a
        // running server is not interrupted.
        auto refreshed = refresh_certificates_worker(stato, folder, app);
        if (!refreshed) return std::unexpected(checkin_server_error(refreshed.error()));
        pem = std::move(*refreshed);
    }
    // The DER bytes, fingerprint and expiry are all derived from the same PEM text, so the three
    // fields describe one certificate. The first failure ends the command without a partial
    // record.
    auto der = certificate_der(pem);
    if (!der) return std::unexpected(checkin_server_error(der.error()));
    auto fingerprint = pem_fingerprint(pem);
    if (!fingerprint) return std::unexpected(checkin_server_error(fingerprint.error()));
    auto expiry = expiry_date_text(pem);
    if (!expiry) return std::unexpected(checkin_server_error(expiry.error()));
    ordered_json out;
    out["derBase64"] = base64(*der);
    out["impronta"] = *fingerprint;
    out["scadenza"] = *expiry;
    return out;
}

// The data folder on the task, the work on the blocking pool.
template <class Work>
CmdResult<ordered_json> certificate_command(const AppHandle& app, Work work) {
    // A missing folder is answered here, before anything is queued on the blocking pool.
    auto folder = data_folder(stato_of(app));
    if (!folder) return std::unexpected(checkin_server_error(folder.error()));
    // The closure holds its own copies of the handle and the folder, so it doesn't depend on this
    // frame.
    return on_blocking_pool<ordered_json>([app, folder = *folder, work] { return work(app, folder); });
}

// The worker's certificates are dropped on success; the answer is the status record, taken after
// the worker's restart attempt.
template <class Worker>
CmdResult<ordered_json> regenerate_blocking(const AppHandle& app, const std::filesystem::path& folder, Worker worker) {
    Stato& stato = stato_of(app);
    if (auto r = worker(stato, folder, app); !r) return std::unexpected(checkin_server_error(r.error()));
    return status_record(stato);
}

// The runner's job answers JSON, so the typed result travels out through the captured `out` and
// the job itself returns null. The runner therefore sees success even when `job` failed; that
// failure is returned from `out`.
template <class T>
CmdResult<T> with_db(const AppHandle& app, const std::function<CmdResult<T>(sqlite3*)>& job) {
    // Starts as an error because a default CmdResult<void> would read as success; the job
    // overwrites it.
    CmdResult<T> out = std::unexpected(AppError{});
    auto r = store::with_db_locked(app.states->get<store::Db>(), store::Tx::None,
                                   [&](sqlite3* conn) -> CmdResult<nlohmann::json> {
                                       out = job(conn);
                                       return nullptr;
                                   });
    // The runner's own failure comes first, since `out` may then still hold the placeholder.
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace

CmdResult<std::vector<crm::Device>> list_devices_with_db(const AppHandle& app) {
    return with_db<std::vector<crm::Device>>(app, [](sqlite3* conn) { return crm::devices_list(conn); });
}

// `now` is the revocation time as text, chosen by the caller.
CmdResult<void> revoke_device_with_db(const AppHandle& app, std::int64_t id, const std::string& now) {
    return with_db<void>(app, [&](sqlite3* conn) { return crm::device_revoke(conn, id, now); });
}

CmdResult<ordered_json> ingressi_stato(const AppHandle& app, NoArgs&) { return status_record(stato_of(app)); }

// Copies the flag out of the record, so the pooled task doesn't refer to `a`.
CmdResult<ordered_json> ingressi_imposta(const AppHandle& app, CheckinSwitch& a) {
    return on_blocking_pool<ordered_json>([app, attivo = a.attivo] { return set_server_blocking(app, attivo); });
}

// An empty answer from open_pairing_window is reported as the check-in server being off.
CmdResult<ordered_json> ingressi_collega(const AppHandle& app, NoArgs&) {
    auto link = open_pairing_window(stato_of(app));
    if (!link) return std::unexpected(app_error_new(crm::code::kCheckinServerOff, crm::msg::kCheckinServerOff));
    return std::move(*link);
}

CmdResult<ordered_json> ingressi_chiudi_collegamento(const AppHandle& app, NoArgs&) {
    close_pairing_window(stato_of(app));
    return ordered_json(nullptr);
}

// Joins the device rows from the database with the addresses kept in Stato; a database failure
// returns before the addresses are read.
CmdResult<ordered_json> ingressi_dispositivi(const AppHandle& app, NoArgs&) {
    auto devices = list_devices_with_db(app);
    if (!devices) return std::unexpected(std::move(devices.error()));
    return ordered_json(device_views(*devices, device_addresses(stato_of(app))));
}

CmdResult<ordered_json> ingressi_scollega(const AppHandle& app, DeviceId& a) {
    if (auto r = revoke_device_with_db(app, a.id, crm::format_epoch_seconds(unix_seconds_now())); !r)
        return std::unexpected(std::move(r.error()));
    return ordered_json(nullptr);
}

// The lambda binds the worker, turning the three-argument regenerate_blocking into the
// two-argument work that certificate_command expects.
CmdResult<ordered_json> ingressi_rigenera_certificato(const AppHandle& app, NoArgs&) {
    return certificate_command(app, [](const AppHandle& h, const std::filesystem::path& f) {
        return regenerate_blocking(h, f, &regenerate_certificate_worker);
    });
}

CmdResult<ordered_json> ingressi_rigenera_radice(const AppHandle& app, NoArgs&) {
    return certificate_command(app, [](const AppHandle& h, const std::filesystem::path& f) {
        return regenerate_blocking(h, f, &regenerate_root_worker);
    });
}

// certificate_blocking already takes just the handle and the folder, so it needs no adapter.
CmdResult<ordered_json> ingressi_certificato(const AppHandle& app, NoArgs&) {
    return certificate_command(app, &certificate_blocking);
}

}  // namespace vt::commands
