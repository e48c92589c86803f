// What the check-in server takes from outside, in one struct that `Stato`
// holds: the address source and the interface query, the clock, the random
// source, the listening-socket factory, the thread starter, the deadlines,
// the data folder and the database hosts. Each member holds the real part
// by default; tests replace members.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checkin_server/network.h"
#include "checkin_server/pairing.h"
#include "checkin_server/request.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "crm/devices/devices.h"

struct sqlite3;

namespace vt::ingressi {

struct ContestoIngressi;

// The local date and time without zone, to the microsecond.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The system clock as the server reads it.
struct Clock {
    // Whole seconds since 1970-01-01 UTC; 0 before it.
    std::function<std::uint64_t()> unix_now;
    // The local date and time in the computer's time zone.
    std::function<LocalDateTime()> local_now;
};
Clock system_clock();

// The time budgets of one connection.
struct Deadlines {
    std::chrono::milliseconds read_total{10'000};   // handshake, head and body
    std::chrono::milliseconds per_receive{5'000};   // one socket receive or send
    std::chrono::milliseconds write_total{5'000};   // the whole response
    // How long a connection thread that finished waits for the next
    // admitted connection before it ends.
    std::chrono::milliseconds thread_idle{2'000};
};

// A TCP socket bound to (address, port) and listening: its descriptor, or
// the errno of the failure.
using ListenSocket = std::function<Result<int, int>(const IpAddr& ip, std::uint16_t port)>;
Result<int, int> system_listen(const IpAddr& ip, std::uint16_t port);

// Starts a detached thread with that name running `body`; false when the
// system refuses the thread (nothing of `body` has run then).
using ThreadStarter = std::function<bool(const char* name, std::function<void()> body)>;
bool system_start_thread(const char* name, std::function<void()> body);

// One job on the open CRM connection, run under the database lock.
using ConnJob = std::function<void(sqlite3* conn)>;
// Runs the job through the application's database; a failure text
// ("database non registrato", "db/locked", "db/unavailable").
using DatabaseRunner = std::function<Result<void, std::string>(const AppHandle& app, const ConnJob& job)>;

// Runs a signed request's job with the jobs waiting beside it in one
// transaction (group commit); the same failure texts. Empty: each job runs
// alone in its own transaction through `database`.
using SharedRunner = std::function<Result<void, std::string>(const AppHandle& app, const crm::SharedJob& job)>;

// The data folder, or the text of why it cannot be found.
using DataFolder = std::function<Result<std::filesystem::path, std::string>()>;
inline constexpr const char* kNoDataFolder = "cartella dati non determinabile";

// An answer in place of a route's own handler: the request, the server's
// context and the route's now.
using Handler = std::function<Esito(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now)>;
// Handlers by route path that replace the table's own; empty in the program.
using ReplacedHandlers = std::map<std::string, Handler, std::less<>>;

struct Ambiente {
    // The addresses to listen on, as texts. Empty: `lan_addresses` over the
    // interface query and the default route. Only tests set it.
    std::function<std::vector<std::string>()> addresses;
    InterfaceQuery interfaces = &system_interfaces;
    DefaultRouteQuery default_route = &system_default_route;
    std::shared_ptr<const Clock> clock = std::make_shared<const Clock>(system_clock());
    RandomSource random = &system_random;
    ListenSocket listen = &system_listen;
    ThreadStarter start_thread = &system_start_thread;
    Deadlines deadlines;
    // Empty: the data folder cannot be determined. The program sets it.
    DataFolder data_dir;
    DatabaseRunner database;  // the CRM runner by default
    SharedRunner shared_database;  // the CRM group commit by default
    // Only tests set it.
    ReplacedHandlers replaced_handlers;

    Ambiente();
};

// The address list of one start: the injected source, else the LAN
// addresses of the interfaces.
std::vector<std::string> addresses_of(const Ambiente& a);

}  // namespace vt::ingressi
