// The check-in server's state: under the server mutex the running server or
// none, the last start error and the port of the last start attempt; under
// the watchdog mutex the watchdog; and the parts the server takes from
// outside, fixed when the state is made.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "checkin_server/environment.h"

namespace vt::ingressi {

struct ServerIngressi;  // the running check-in server
class Watchdog;         // the "ingressi-sorveglianza" thread

struct Stato {
    static constexpr const char* kStateName = "Stato";

    explicit Stato(Ambiente ambiente = Ambiente());
    ~Stato();
    Stato(const Stato&) = delete;
    Stato& operator=(const Stato&) = delete;

    const Ambiente ambiente;

    // Held for a whole start, stop or restart; taken before the Db lock.
    std::mutex server_mu;
    std::unique_ptr<ServerIngressi> server;
    std::optional<std::string> last_error;
    std::uint16_t port = 0;  // of the last start attempt; 0 before any

    // Never held together with the server mutex.
    std::mutex watchdog_mu;
    std::shared_ptr<Watchdog> watchdog;
};

}  // namespace vt::ingressi
