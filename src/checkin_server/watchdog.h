// Keeping the check-in server in step with the tablet switch: the switch
// as the settings read, the start at launch, the switch of the settings
// panel (stored in one transaction), the watchdog thread that restarts the
// server when the addresses or the port change and stops it when the
// switch reads off, and the stop at exit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checkin_server/network.h"
#include "checkin_server/state.h"
#include "common/app_error.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

// The thread's full name; the kernel keeps its first 15 bytes.
inline constexpr const char* kWatchdogThreadName = "ingressi-sorveglianza";
inline constexpr std::size_t kKernelThreadNameBytes = 15;
inline constexpr std::chrono::seconds kWatchdogPeriod{30};

enum class Switch { off, on, unreadable };
struct TabletSwitch {
    Switch state = Switch::unreadable;
    std::uint16_t port = 8787;
};

// The switch and the effective port as the CRM settings read now.
TabletSwitch tablet_enabled(const Stato& stato, const AppHandle& app);

// At launch: starts the server when the switch is on and none runs.
Result<void, std::string> start_if_enabled(Stato& stato, const AppHandle& app);
// The launch thread's body: the start, then the watchdog when the switch is on.
void autostart_checkin_server(AppHandle app);

enum class WatchdogKind { off, unreadable, unchanged, started, restarted };
struct WatchdogOutcome {
    WatchdogKind kind = WatchdogKind::unchanged;
    Result<void, std::string> start = {};
};

// One pass under the server mutex: off stops the server (and ends the
// watchdog), unreadable touches nothing, otherwise starts or restarts the
// server when none runs or the addresses or the port changed.
WatchdogOutcome watchdog_check(Stato& stato, const AppHandle& app, const std::vector<IpAddr>& current);

// The signal the watchdog sleeps on.
struct StopSignal {
    std::mutex mu;
    std::condition_variable cv;
    bool stopped = false;
    std::atomic<bool> ended{false};  // the thread has finished
};

class Watchdog {
public:
    Watchdog(std::shared_ptr<StopSignal> signal, std::thread thread);
    ~Watchdog();  // stops and joins (detaches when run by the thread itself)
    bool alive() const { return !signal_->ended.load(); }
    void stop_and_join();

private:
    std::shared_ptr<StopSignal> signal_;
    std::thread thread_;
};

// One watchdog at a time: nothing when a live one exists.
void start_watchdog(Stato& stato, std::chrono::nanoseconds period, AppHandle app);
void ensure_watchdog(const AppHandle& app);
// Stops the watchdog and waits for a pass in progress.
void stop_watchdog(Stato& stato);
void watchdog_loop(AppHandle app, std::chrono::nanoseconds period, std::shared_ptr<StopSignal> signal);

// The switch of the settings panel: stores the setting in one transaction,
// then keeps, starts or stops the server. A failed start is not a failure.
CmdResult<void> apply_tablet_switch(Stato& stato, bool attivo, store::Db& db, const AppHandle& app);
// The whole command: the switch, the watchdog, then the status record.
CmdResult<nlohmann::ordered_json> set_server_blocking(const AppHandle& app, bool attivo);

}  // namespace vt::ingressi
