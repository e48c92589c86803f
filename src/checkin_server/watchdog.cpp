// The tablet switch, the start at launch, the watchdog and the exit.
#include "checkin_server/watchdog.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "checkin_server/server.h"
#include "checkin_server/startup.h"
#include "checkin_server/view.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

namespace {

void report_start_failure(const std::string& text) {
    std::fprintf(stderr, "[vt-studio] server degli ingressi non avviato: %s\n", text.c_str());
}

// Null when the handle carries no states or none of them is a Stato. The launch, the watchdog and
// the exit then do nothing, while set_server_blocking answers with an error.
Stato* stato_of(const AppHandle& app) { return app.states ? app.states->try_get<Stato>() : nullptr; }

// The sorted, distinct IPv4 addresses of a list.
std::vector<IpAddr> address_set(std::vector<IpAddr> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::vector<IpAddr> current_lan_addresses(const Stato& stato) {
    std::vector<IpAddr> out;
    for (const auto& ip : read_addresses(addresses_of(stato.ambiente)))
        if (!ip.v6) out.push_back(ip);
    return out;
}

}  // namespace

// The result stays unreadable, with port 8787, when there is no database hook, the job did not run
// or the settings failed to load. Keeping that apart from off lets watchdog_check leave a running
// server alone when a read fails.
TabletSwitch tablet_enabled(const Stato& stato, const AppHandle& app) {
    if (!stato.ambiente.database) return {};
    crm::JobResult<crm::CrmSettings> slot;
    auto ran = stato.ambiente.database(app, crm::one_shot_job(slot, &crm::load_settings_job));
    if (!ran || !slot || !*slot) return {};
    const crm::CrmSettings& s = **slot;
    return {s.checkin_tablet_enabled ? Switch::on : Switch::off, effective_port(s.checkin_port)};
}

// The switch is read under server_mu, which apply_tablet_switch holds while it saves, so a change
// from the panel cannot fall between the read and the start.
Result<void, std::string> start_if_enabled(Stato& stato, const AppHandle& app) {
    std::lock_guard lk(stato.server_mu);
    const TabletSwitch sw = tablet_enabled(stato, app);
    if (sw.state != Switch::on || stato.server) return {};
    return restart_server(stato, sw.port, app);
}

void autostart_checkin_server(AppHandle app) {
    Stato* stato = stato_of(app);
    if (!stato) return;
    if (auto started = start_if_enabled(*stato, app); !started) report_start_failure(started.error());
    if (tablet_enabled(*stato, app).state == Switch::on) start_watchdog(*stato, kWatchdogPeriod, app);
}

WatchdogOutcome watchdog_check(Stato& stato, const AppHandle& app, const std::vector<IpAddr>& current) {
    std::lock_guard lk(stato.server_mu);
    const TabletSwitch sw = tablet_enabled(stato, app);
    if (sw.state == Switch::unreadable) return {WatchdogKind::unreadable};
    if (sw.state == Switch::off) {
        // As the switch does: the server stops and no start error is left.
        stato.server.reset();
        stato.last_error.reset();
        return {WatchdogKind::off};
    }
    if (!stato.server) return {WatchdogKind::started, restart_server(stato, sw.port, app)};
    std::vector<IpAddr> bound;
    for (const auto& a : stato.server->addresses) bound.push_back(a.ip);
    // Compared as sorted sets, so order and repeats do not count: bound {A, B} against current {B,
    // A, B} is unchanged, while a new address or another port leads to the restart.
    if (address_set(std::move(bound)) == address_set(current) && stato.port == sw.port) return {WatchdogKind::unchanged};
    return {WatchdogKind::restarted, restart_server(stato, sw.port, app)};
}

Watchdog::Watchdog(std::shared_ptr<StopSignal> signal, std::thread thread)
    : signal_(std::move(signal)), thread_(std::move(thread)) {}

void Watchdog::stop_and_join() {
    {
        // Set under the mutex, so the flag cannot change between the loop's test of it and its
        // sleep, where the notification would be lost.
        std::lock_guard lk(signal_->mu);
        signal_->stopped = true;
    }
    signal_->cv.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the last handle went with the thread's own pass
    else
        thread_.join();
}

Watchdog::~Watchdog() { stop_and_join(); }

void watchdog_loop(AppHandle app, std::chrono::nanoseconds period, std::shared_ptr<StopSignal> signal) {
    for (;;) {
        {
            std::unique_lock lk(signal->mu);
            // The sleep comes before the pass, so the first check is a full period after the
            // start. The lock is dropped before the pass, so a stop request can be recorded while
            // one runs.
            const auto until = std::chrono::steady_clock::now() + period;
            if (signal->cv.wait_until(lk, until, [&] { return signal->stopped; })) break;
        }
        Stato* stato = stato_of(app);
        if (!stato) break;
        const auto current = current_lan_addresses(*stato);
        WatchdogOutcome o = watchdog_check(*stato, app, current);
        if (o.kind == WatchdogKind::off) break;
        if ((o.kind == WatchdogKind::started || o.kind == WatchdogKind::restarted) && !o.start)
            report_start_failure(o.start.error());
    }
    // Set before the handle is released, since that release may destroy Stato and run ~Watchdog on
    // this thread; the loop's own shared_ptr keeps the signal alive.
    signal->ended.store(true);
    // The handle goes now; it may be the last one of the program's states.
    app = AppHandle{};
}

void start_watchdog(Stato& stato, std::chrono::nanoseconds period, AppHandle app) {
    std::lock_guard lk(stato.watchdog_mu);
    if (stato.watchdog && stato.watchdog->alive()) return;
    auto signal = std::make_shared<StopSignal>();
    try {
        // If the thread cannot be created, this throws before the stored watchdog is replaced, so
        // a later call can try again.
        std::thread t([app = std::move(app), period, signal]() mutable {
            const std::string full = kWatchdogThreadName;
            // Linux refuses a longer name instead of cutting it, so it is cut here, to
            // "ingressi-sorveg".
            pthread_setname_np(pthread_self(), full.substr(0, kKernelThreadNameBytes).c_str());
            watchdog_loop(std::move(app), period, signal);
        });
        auto previous = std::move(stato.watchdog);  // an ended one: joined at once
        stato.watchdog = std::make_shared<Watchdog>(signal, std::move(t));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "[vt-studio] giro di controllo degli ingressi non avviato: %s\n", e.what());
    }
}

void ensure_watchdog(const AppHandle& app) {
    if (Stato* s = stato_of(app)) start_watchdog(*s, kWatchdogPeriod, app);
}

// The watchdog is taken out under the lock but joined after it. Callers must not hold server_mu:
// the pass being waited for may need it, and neither would go on.
void stop_watchdog(Stato& stato) {
    std::shared_ptr<Watchdog> w;
    {
        std::lock_guard lk(stato.watchdog_mu);
        w = std::move(stato.watchdog);
    }
    if (w) w->stop_and_join();
}

CmdResult<void> apply_tablet_switch(Stato& stato, bool attivo, store::Db& db, const AppHandle& app) {
    std::lock_guard lk(stato.server_mu);
    const auto local = stato.ambiente.clock->local_now();
    // Whole days since the epoch, rounded down: 36 hours give 1, and one hour before the epoch
    // gives -1, not 0.
    const auto day = std::chrono::floor<std::chrono::days>(local.time_since_epoch()).count();
    auto port = crm::save_tablet_switch(db, attivo, day);
    if (!port) return std::unexpected(std::move(port.error()));

    const std::uint16_t p = effective_port(*port);
    if (attivo) {
        // A server already on this port is kept; changed addresses are left to the watchdog. The
        // start's result is dropped because the setting is already saved.
        if (!(stato.server && stato.port == p)) (void)restart_server(stato, p, app);
    } else {
        stato.server.reset();
        stato.last_error.reset();
    }
    return {};
}

CmdResult<nlohmann::ordered_json> set_server_blocking(const AppHandle& app, bool attivo) {
    Stato* stato = stato_of(app);
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!stato || !db) return std::unexpected(checkin_server_error("database non registrato"));
    if (auto r = apply_tablet_switch(*stato, attivo, *db, app); !r) return std::unexpected(std::move(r.error()));
    if (attivo)
        ensure_watchdog(app);
    else
        stop_watchdog(*stato);
    return status_record(*stato);
}

void on_exit_stop_checkin(const AppHandle& app) {
    Stato* s = stato_of(app);
    if (!s) return;
    // The watchdog goes first: a pass after stop_server could find the switch on and no server,
    // and start one again.
    stop_watchdog(*s);
    stop_server(*s);
}

}  // namespace vt::ingressi
