// The check-in server's state: the running server or none, the last start
// error, the port in use and the watchdog.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vt::ingressi {

class Server;    // the running check-in server
class Watchdog;  // the "ingressi-sorveglianza" thread

struct Stato {
    static constexpr const char* kStateName = "Stato";
    std::mutex mu;
    std::shared_ptr<Server> server;
    std::optional<std::string> last_error;
    std::optional<int> port;
    std::shared_ptr<Watchdog> watchdog;
};

}  // namespace vt::ingressi
