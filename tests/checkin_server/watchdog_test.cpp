// The check-in server's life with the program: the start at launch, the
// tablet switch, the watchdog's passes and thread, and the exit; each over a
// real studio database and loopback listeners.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "studio_support.h"

namespace vt::test::ingressi {
namespace {

// A loopback port that nothing listens on right now (1024 or above).
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port field stays zero from the braces, so bind lets the kernel pick an unused port, and
    // getsockname then reads back which one it chose. The socket is closed before the return, so
    // the number is a choice and not a reservation.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Goes in as the room available and comes back as the length written, so it must hold the full
    // size before getsockname is called.
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A socket that holds 127.0.0.1:port.
struct PortHolder {
    // Stays -1 when the listen fails, and the destructor then closes nothing. A test that relies
    // on the port being held gets no signal of that failure from here.
    int fd = -1;
    explicit PortHolder(std::uint16_t port) {
        auto r = system_listen(loopback("127.0.0.1"), port);
        if (r) fd = *r;
    }
    ~PortHolder() {
        if (fd >= 0) ::close(fd);
    }
};

// Counts by the cut name, because the kernel holds only the first kKernelThreadNameBytes bytes and
// a search for the full name would find nothing.
int watchdog_threads() {
    return count_threads(std::string(kWatchdogThreadName).substr(0, kKernelThreadNameBytes).c_str());
}

TEST(IngressiLaunch, WithTheSwitchOnTheServerAndTheWatchdogStart) {
    Studio s;
    const auto port = free_port();
    s.settings(true, true, port);
    // Capturing begins after the settings are stored, so the text compared is what the launch
    // itself writes.
    testing::internal::CaptureStderr();
    autostart_checkin_server(s.app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(s.stato().server, nullptr);
    EXPECT_EQ(s.address().port, port);
    // Polled, since a new thread may not show under its name the moment the launch returns.
    EXPECT_TRUE(wait_until([] { return watchdog_threads() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(exchange(s.address(), "127.0.0.2", get("/")).status, 200);
    on_exit_stop_checkin(s.app);
    EXPECT_EQ(s.stato().server, nullptr);
    // Read once, with no polling: the exit must have seen the thread end before it returned.
    EXPECT_EQ(watchdog_threads(), 0);
}

TEST(IngressiLaunch, OffOrUnreadableStartsNothingAndWritesNothing) {
    for (bool readable : {true, false}) {
        Studio s;
        s.settings(false);
        // Set only after the settings are stored. The flag makes the next read of them fail, so
        // this round tests the failed read and not the stored value.
        if (!readable) s.db().poisoned = true;
        testing::internal::CaptureStderr();
        autostart_checkin_server(s.app);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(s.stato().server, nullptr);
        EXPECT_FALSE(s.stato().last_error);
        EXPECT_EQ(watchdog_threads(), 0);
        s.db().poisoned = false;
    }
}

TEST(IngressiLaunch, ABusyPortIsReportedOnceAndShownInTheStatus) {
    Studio s;
    const auto port = free_port();
    // Takes the port before the launch and keeps it until the test ends, so the launch cannot get
    // it.
    PortHolder holder(port);
    s.settings(true, true, port);
    testing::internal::CaptureStderr();
    autostart_checkin_server(s.app);
    const std::string err = testing::internal::GetCapturedStderr();
    // A search with rfind from position 0 can match only at the very start, so this is a prefix
    // test. The text after the last colon is left open.
    EXPECT_EQ(err.rfind("[vt-studio] server degli ingressi non avviato: porta occupata: 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    const auto st = status_record(s.stato());
    EXPECT_EQ(st["attivo"], false);
    // The port comes from the settings here, as no server is running that could supply it.
    EXPECT_EQ(st["porta"], port);
    EXPECT_EQ(st["tipoErrore"], "portBusy");
    // The watchdog runs and tries again at its next pass.
    EXPECT_TRUE(wait_until([] { return watchdog_threads() == 1; }, std::chrono::seconds(2)));
}

TEST(IngressiWatchdog, EachOutcomeOfAPass) {
    Studio s;
    s.settings(true, true, free_port());
    // Reads the list afresh at each call, so a pass sees whatever the last set() stored. The
    // passes are called directly, without the thread, which makes each outcome depend only on the
    // step before it.
    const auto current = [&] { return read_addresses(s.listen_addresses->get()); };
    WatchdogOutcome o = watchdog_check(s.stato(), s.app, current());
    EXPECT_EQ(o.kind, WatchdogKind::started);
    EXPECT_TRUE(o.start);
    // The context's address stands for the server's identity: the same pointer after a pass means
    // that the server was left alone and not replaced by an equal one.
    ContestoIngressi* first = &s.context();
    EXPECT_EQ(watchdog_check(s.stato(), s.app, current()).kind, WatchdogKind::unchanged);
    EXPECT_EQ(&s.context(), first);

    // A second address: restarted on both.
    s.listen_addresses->set({"127.0.0.1", "127.0.0.3"});
    EXPECT_EQ(watchdog_check(s.stato(), s.app, current()).kind, WatchdogKind::restarted);
    EXPECT_EQ(s.server().addresses.size(), 2u);

    // Unreadable settings touch nothing.
    s.db().poisoned = true;
    EXPECT_EQ(watchdog_check(s.stato(), s.app, current()).kind, WatchdogKind::unreadable);
    EXPECT_NE(s.stato().server, nullptr);
    s.db().poisoned = false;

    // Another stored port: restarted there.
    const auto port = free_port();
    s.settings(true, true, port);
    EXPECT_EQ(watchdog_check(s.stato(), s.app, current()).kind, WatchdogKind::restarted);
    EXPECT_EQ(s.address().port, port);

    // The switch reads off: the server stops as the switch stops it.
    s.settings(false);
    EXPECT_EQ(watchdog_check(s.stato(), s.app, current()).kind, WatchdogKind::off);
    EXPECT_EQ(s.stato().server, nullptr);
    EXPECT_FALSE(s.stato().last_error);
}

TEST(IngressiWatchdog, TheThreadRestartsOnANewAddressAndEndsWhenTheSwitchReadsOff) {
    Studio s;
    s.settings(true, true, free_port());
    ASSERT_TRUE(start_if_enabled(s.stato(), s.app));
    start_watchdog(s.stato(), std::chrono::milliseconds(50), s.app);
    // The second call must find the first thread and add none.
    start_watchdog(s.stato(), std::chrono::milliseconds(50), s.app);
    EXPECT_TRUE(wait_until([] { return watchdog_threads() == 1; }, std::chrono::seconds(2)));
    // The poll above ends as soon as it sees one thread, perhaps before a wrongly started second
    // one appears. Two periods of 50 ms give that one time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(watchdog_threads(), 1);
    s.listen_addresses->set({"127.0.0.1", "127.0.0.4"});
    EXPECT_TRUE(wait_until(
        [&] {
            // The watchdog's thread may be replacing the server at this moment, so both the
            // pointer and its addresses are read under the mutex.
            std::lock_guard lk(s.stato().server_mu);
            return s.stato().server && s.stato().server->addresses.size() == 2;
        },
        std::chrono::seconds(5)));
    s.settings(false);
    // Nobody stops the thread here: it must end by itself after a pass that reads the switch as
    // off.
    EXPECT_TRUE(wait_until([&] { return watchdog_threads() == 0; }, std::chrono::seconds(5)));
    std::lock_guard lk(s.stato().server_mu);
    EXPECT_EQ(s.stato().server, nullptr);
}

TEST(IngressiWatchdog, ARestartWithRequestsInFlightFinishesTheOldAndServesTheNew) {
    Studio s;
    s.settings(true, true, free_port());
    ASSERT_TRUE(start_if_enabled(s.stato(), s.app));
    const SocketAddr old_address = s.address();
    const std::string request = get("/kiosk.css");
    std::vector<std::unique_ptr<TlsConn>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<TlsConn>(tcp_connect("127.0.0." + std::to_string(20 + i), old_address)));
        ASSERT_TRUE(open.back()->handshake());
        ASSERT_TRUE(open.back()->send(request.substr(0, 10)));
    }
    s.listen_addresses->set({"127.0.0.1", "127.0.0.5"});
    const auto current = read_addresses(s.listen_addresses->get());
    ASSERT_EQ(watchdog_check(s.stato(), s.app, current).kind, WatchdogKind::restarted);
    for (auto& c : open) {
        // The rest is sent only after the restart has returned, so a 200 shows that the
        // connections opened to the old server outlived its replacement.
        ASSERT_TRUE(c->send(request.substr(10)));
        EXPECT_EQ(c->read_answer().status, 200);
    }
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(exchange(s.address(i), "127.0.0.30", request).status, 200);
}

TEST(IngressiSwitch, OnKeepsARunningServerOnItsPortAndOffClearsTheError) {
    Studio s;
    const auto port = free_port();
    s.settings(false, true, port);
    ASSERT_TRUE(apply_tablet_switch(s.stato(), true, s.db(), s.app));
    ASSERT_NE(s.stato().server, nullptr);
    EXPECT_EQ(s.one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), "1");
    const std::string code = s.pairing_code();
    // The context's address and its open pairing window both mark this server: switching on again
    // must keep them, while a move to another port must lose the window.
    ContestoIngressi* ctx = &s.context();
    ASSERT_TRUE(apply_tablet_switch(s.stato(), true, s.db(), s.app));
    EXPECT_EQ(&s.context(), ctx);
    EXPECT_TRUE(s.context().pairing_codes.window_open());

    // Another port: a new server with no codes.
    const auto other = free_port();
    s.settings(true, true, other);
    ASSERT_TRUE(apply_tablet_switch(s.stato(), true, s.db(), s.app));
    EXPECT_EQ(s.address().port, other);
    EXPECT_FALSE(s.context().pairing_codes.window_open());

    // A failed start is no failure of the switch; off clears it.
    s.listen_busy->store(true);
    // The new port matters as much as the busy flag: with the port unchanged the running server
    // would be kept, and no listen would be tried.
    s.settings(true, true, free_port());
    ASSERT_TRUE(apply_tablet_switch(s.stato(), true, s.db(), s.app));
    EXPECT_EQ(s.stato().server, nullptr);
    ASSERT_TRUE(s.stato().last_error);
    EXPECT_EQ(s.stato().last_error->rfind("porta occupata", 0), 0u);
    ASSERT_TRUE(apply_tablet_switch(s.stato(), false, s.db(), s.app));
    EXPECT_FALSE(s.stato().last_error);
    EXPECT_EQ(s.one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), "0");
}

TEST(IngressiSwitch, TheSettingsAreWrittenInOneTransaction) {
    Studio s;
    s.settings(false, true, 9000);
    // Both triggers are needed because the save may reach the port's row by an update or by an
    // insert. SQLite's ABORT undoes only the failing statement and leaves the transaction open, so
    // a switch value written earlier goes away only if the save rolls back.
    s.sql("CREATE TRIGGER no_port BEFORE UPDATE ON crm_settings WHEN NEW.key = 'checkin_port' "
          "BEGIN SELECT RAISE(ABORT, 'disk'); END");
    s.sql("CREATE TRIGGER no_port_insert BEFORE INSERT ON crm_settings WHEN NEW.key = 'checkin_port' "
          "BEGIN SELECT RAISE(ABORT, 'disk'); END");
    auto r = apply_tablet_switch(s.stato(), true, s.db(), s.app);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().code.starts_with("db/")) << r.error().code;
    // Nothing of the save stays, the switch included; no server started.
    EXPECT_EQ(s.one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), "0");
    EXPECT_EQ(s.stato().server, nullptr);
    // The database lock is usable again.
    EXPECT_FALSE(s.db().poisoned);
}

TEST(IngressiSwitch, OffDuringABatchLetsTheBatchFinish) {
    Studio s;
    s.settings(true, true, free_port());
    auto anna = s.member("Anna");
    ASSERT_TRUE(start_if_enabled(s.stato(), s.app));
    Tablet t = pair_tablet(s);

    // The batch's one job, holding the database lock, waits until the switch
    // has begun going off (it holds the server mutex and waits for that
    // lock); the batch then ends, and the switch after it.
    auto real = s.stato().ambiente.shared_database;
    auto jobs = std::make_shared<std::atomic<int>>(0);
    Stato* stato = &s.stato();
    s.context().shared_host = [real, jobs, stato, app = s.app](const vt::crm::SharedJob& job) {
        vt::crm::SharedJob held = job;
        // Only run is replaced; the rest of the job is passed on as it came. The original is
        // captured by reference, so it must be run before the outer call returns.
        held.run = [&job, jobs, stato](sqlite3* conn) {
            jobs->fetch_add(1);
            // Uses try_lock and never a blocking lock: this job holds the database lock, and the
            // switch holds server_mu while waiting for it, so blocking here would leave each
            // waiting for the other. A successful try means the switch has not begun; the mutex is
            // released at once and tried again after 5 ms.
            while (stato->server_mu.try_lock()) {
                stato->server_mu.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return job.run(conn);
        };
        return real(app, held);
    };
    const std::string now = time_text(s.clock.local_now());
    const json items = json::array({{{"id", "a1"}, {"code", anna.code}, {"deviceAt", now}}});
    // Needs its own thread, as the answer cannot come until the switch below has begun. With a
    // deferred launch the request would go out only at get(), and the wait for the job would time
    // out.
    auto answer = std::async(std::launch::async, [&] {
        return exchange(s.address(), t.source, t.next("/api/visits/batch", json({{"deviceNow", now}, {"items", items}}).dump(), now));
    });
    // Without this wait the switch could go off before the batch had reached the database, and the
    // overlap would not be tested.
    ASSERT_TRUE(wait_until([&] { return jobs->load() >= 1; }, std::chrono::seconds(5)));
    // Copied now because the server it is read from is gone after the switch, and the last check
    // still has to try connecting there.
    const SocketAddr address = s.address();
    ASSERT_TRUE(apply_tablet_switch(s.stato(), false, s.db(), s.app));
    EXPECT_EQ(s.stato().server, nullptr);
    Answer a = answer.get();
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(s.visits(), 1);
    EXPECT_EQ(tcp_connect("127.0.0.2", address), -1);
}

TEST(IngressiExit, WaitsForAPassThenStopsAndNothingStartsAfter) {
    Studio s;
    s.settings(true, true, free_port());
    // No start is called first, so the server awaited below can come only from one of the
    // watchdog's own passes.
    start_watchdog(s.stato(), std::chrono::milliseconds(20), s.app);
    EXPECT_TRUE(wait_until(
        [&] {
            std::lock_guard lk(s.stato().server_mu);
            return s.stato().server != nullptr;
        },
        std::chrono::seconds(5)));
    on_exit_stop_checkin(s.app);
    EXPECT_EQ(watchdog_threads(), 0);
    // Five periods of 20 ms. The stored switch is still on, so a pass that survived the exit would
    // start the server again within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lk(s.stato().server_mu);
    EXPECT_EQ(s.stato().server, nullptr);
}

TEST(IngressiWatchdog, TheThreadsNameIsTheKernelsCutOfTheFullName) {
    // Pins the cut at 15 bytes, the longest name Linux keeps for a thread. If the cut were wrong,
    // watchdog_threads() would find nothing, and the checks that expect 0 would pass without
    // proving anything.
    EXPECT_EQ(std::string(kWatchdogThreadName).substr(0, kKernelThreadNameBytes), "ingressi-sorveg");
}

}  // namespace
}  // namespace vt::test::ingressi
