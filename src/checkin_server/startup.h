// Switching the check-in server on and off as a whole: the start (data
// folder, one address list, certificates, context, listeners), the stop and
// the restart, and the port rule of the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "checkin_server/server.h"
#include "checkin_server/state.h"

namespace vt::ingressi {

// Nothing is left bound or running when it fails; the error texts begin
// "cartella dati non determinabile", "nessun indirizzo", "certificato",
// "porta occupata" and so on.
Result<std::unique_ptr<ServerIngressi>, std::string> start_server(const Ambiente& ambiente, AppHandle app,
                                                                  std::uint16_t port);

// The caller holds `stato.server_mu`: stops a running server, records the
// port, starts anew; the outcome goes to `server` and `last_error`.
Result<void, std::string> restart_server(Stato& stato, std::uint16_t port, const AppHandle& app);

// Takes the server mutex; stops a running server and clears the last error.
void stop_server(Stato& stato);

// The stored port when it lies in 1024..65535 (the range that saving the
// settings accepts), else 8787.
inline constexpr std::int64_t kLowestPort = 1024;
inline constexpr std::uint16_t kDefaultPort = 8787;
std::uint16_t effective_port(std::int64_t checkin_port);

// {"crm/checkin-server", text}.
AppError checkin_server_error(std::string text);

// The program's exit: stops the watchdog, then the server.
void on_exit_stop_checkin(const AppHandle& app);

}  // namespace vt::ingressi
