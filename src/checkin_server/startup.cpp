// The start, stop and restart of the check-in server.
#include "checkin_server/startup.h"

#include "checkin_server/certificate.h"
#include "checkin_server/context.h"
#include "checkin_server/watchdog.h"
#include "common/text.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

// Builds a complete server and swaps it in and out of the shared state. start_server gathers the
// folder, IPv4 addresses, certificates, database hosts and context in that order and returns at
// the first failure, with the listeners last. restart_server relies on its caller holding
// `server_mu`, whereas stop_server locks it itself and so must not be called with it held.
Stato::Stato(Ambiente a) : ambiente(std::move(a)) {}
// The watchdog goes first: its pass may hold the server mutex.
Stato::~Stato() { stop_watchdog(*this); }

Result<std::unique_ptr<ServerIngressi>, std::string> start_server(const Ambiente& a, AppHandle app,
                                                                  std::uint16_t port) {
    if (!a.data_dir) return std::unexpected(std::string(kNoDataFolder));
    auto folder = a.data_dir();
    if (!folder) return std::unexpected(folder.error());

    // One reading of the addresses serves the certificate and the listeners.
    std::vector<IpAddr> v4;
    for (const auto& ip : read_addresses(addresses_of(a)))
        if (!ip.v6) v4.push_back(ip);
    if (v4.empty()) return std::unexpected(std::string("nessun indirizzo di rete locale"));

    auto certs = load_or_create_server_certificate(*folder, v4, static_cast<std::int64_t>(a.clock->unix_now()));
    if (!certs) return std::unexpected(fill("certificato: {}", {certs.error()}));
    auto root_der = certificate_der(certs->root_pem);
    if (!root_der) return std::unexpected(fill("certificato: {}", {root_der.error()}));

    // The runner and the app handle are copied into the closure, so it does not depend on `a`
    // staying alive. A missing runner shows up only when a job is run, and run_host_job answers
    // that with 503.
    DatabaseHost host = [runner = a.database, app](const ConnJob& job) -> Result<void, std::string> {
        if (!runner) return std::unexpected(std::string("database non registrato"));
        return runner(app, job);
    };
    SharedHost shared = [shared = a.shared_database, runner = a.database, app](const crm::SharedJob& job) -> Result<void, std::string> {
        if (shared) return shared(app, job);
        if (!runner) return std::unexpected(std::string("database non registrato"));
        // Without a shared host the job runs alone on the ordinary one. It is captured by
        // reference, so it is valid only until this call returns.
        return runner(app, [&job](sqlite3* conn) { crm::run_shared_alone(conn, job); });
    };
    auto context = build_context(std::move(*root_der), std::move(host), std::move(shared), a, emit_device_paired(app));
    return start_listeners(std::move(context), v4, port, *certs, a.listen);
}

Result<void, std::string> restart_server(Stato& stato, std::uint16_t port, const AppHandle& app) {
    // The old server goes first so that the same port can be bound again; if the new start fails,
    // none is left running.
    stato.server.reset();
    // Recorded before the attempt, so the status shows the requested port even after a failed
    // start.
    stato.port = port;
    auto started = start_server(stato.ambiente, app, port);
    if (!started) {
        stato.last_error = started.error();
        return std::unexpected(started.error());
    }
    stato.server = std::move(*started);
    stato.last_error.reset();
    return {};
}

void stop_server(Stato& stato) {
    std::lock_guard lk(stato.server_mu);
    stato.server.reset();
    stato.last_error.reset();
}

std::uint16_t effective_port(std::int64_t p) {
    // The range is tested before narrowing: 70000 gives the default 8787 instead of wrapping to
    // 4464.
    return (p >= kLowestPort && p <= 65535) ? static_cast<std::uint16_t>(p) : kDefaultPort;
}

AppError checkin_server_error(std::string text) { return app_error_new(crm::code::kCheckinServer, std::move(text)); }

}  // namespace vt::ingressi
