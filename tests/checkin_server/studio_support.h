// A check-in server over a real studio database: the program's states (Db
// and Stato) behind one application handle, a clock that the test moves
// (Unix seconds and local time together), loopback listening addresses, and
// a tablet that pairs and sends signed requests as the tablet page does.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "crm/crm_test_util.h"
#include "crm/dispatch/entry.h"
#include "checkin_server/signature.h"
#include "checkin_server/watchdog.h"
#include "checkin_server/view.h"
#include "main/paths.h"
#include "checkin_server_support.h"

namespace vt::test::ingressi {

using json = nlohmann::json;

// Unix seconds and the local time, moved together by the test, and held
// still when a test compares a difference of seconds that a tick of the
// real clock in between would change.
struct StudioClock {
    struct State {
        std::mutex mu;
        std::int64_t offset = 0;
        bool held = false;
        std::uint64_t unix = 0;
        LocalDateTime local{};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<const Clock> clock() const {
        auto real = system_clock();
        Clock c;
        c.unix_now = [real, st = state] {
            std::lock_guard lk(st->mu);
            const auto base = st->held ? static_cast<std::int64_t>(st->unix) : static_cast<std::int64_t>(real.unix_now());
            return static_cast<std::uint64_t>(base + st->offset);
        };
        c.local_now = [real, st = state] {
            std::lock_guard lk(st->mu);
            return (st->held ? st->local : real.local_now()) + std::chrono::seconds(st->offset);
        };
        return std::make_shared<const Clock>(c);
    }
    void advance(std::int64_t seconds) const {
        std::lock_guard lk(state->mu);
        state->offset += seconds;
    }
    // From now on the clock stands at this moment (plus what advance adds).
    void hold() const {
        auto real = system_clock();
        std::lock_guard lk(state->mu);
        state->unix = real.unix_now();
        state->local = real.local_now();
        state->held = true;
    }
    LocalDateTime local_now() const { return clock()->local_now(); }
};

class Studio {
public:
    // The addresses to listen on; shared so that a test can change them.
    explicit Studio(std::vector<std::string> addresses = {"127.0.0.1"}, bool program_data_dir = false)
        : listen_addresses(std::make_shared<Addresses>(std::move(addresses))) {
        app = app_with_db_at(dir / "studio.db");
        app.emit = [events = events_](const std::string& e, const nlohmann::json& p) {
            std::lock_guard lk(events->mu);
            events->list.push_back({e, p});
        };
        Ambiente a;
        a.addresses = [list = listen_addresses] { return list->get(); };
        a.default_route = [route = default_route] { return route->get(); };
        a.listen = [busy = listen_busy](const IpAddr& ip, std::uint16_t port) -> Result<int, int> {
            if (busy->load()) return std::unexpected(EADDRINUSE);
            return system_listen(ip, port);
        };
        a.clock = clock.clock();
        a.deadlines.thread_idle = std::chrono::milliseconds(100);
        a.data_dir = [d = dir.path()]() -> Result<std::filesystem::path, std::string> { return d / "dati"; };
        if (program_data_dir)
            a.data_dir = []() -> Result<std::filesystem::path, std::string> {
                auto d = vt::app::data_dir();
                if (!d) return std::unexpected(d.error().message);
                return *d;
            };
        app.states->manage(std::make_unique<Stato>(std::move(a)));
    }
    ~Studio() {
        stop_watchdog(stato());
        stop_server(stato());
        wait_until([] { return count_threads(kConnectionThreadName) == 0; }, std::chrono::seconds(20));
    }

    // A value that threads read while the test changes it.
    template <class T>
    struct Shared {
        explicit Shared(T v = {}) : value(std::move(v)) {}
        T get() {
            std::lock_guard lk(mu);
            return value;
        }
        void set(T v) {
            std::lock_guard lk(mu);
            value = std::move(v);
        }
        std::mutex mu;
        T value;
    };
    using Addresses = Shared<std::vector<std::string>>;
    std::shared_ptr<Addresses> listen_addresses;
    std::shared_ptr<Shared<std::optional<IpAddr>>> default_route = std::make_shared<Shared<std::optional<IpAddr>>>();
    // Every bind fails with "address in use" while set.
    std::shared_ptr<std::atomic<bool>> listen_busy = std::make_shared<std::atomic<bool>>(false);

    crm::CrmInstalled crm_;
    TempDir dir;
    StudioClock clock;
    AppHandle app;

    Stato& stato() { return app.states->get<Stato>(); }
    store::Db& db() { return db_of(app); }
    ServerIngressi& server() { return *stato().server; }
    ContestoIngressi& context() { return *stato().server->context; }
    SocketAddr address(std::size_t i = 0) { return stato().server->addresses.at(i); }

    // ---- the database, under its lock -------------------------------------
    json crm_ok(std::string_view cmd, const json& args) {
        auto r = vt::crm::crm(db(), cmd, args, [] { return std::chrono::system_clock::now(); });
        EXPECT_TRUE(r) << cmd << ": " << (r ? "" : r.error().code + " " + r.error().message);
        return r ? *r : json();
    }
    void sql(const std::string& text) {
        std::lock_guard lk(db().mu);
        char* err = nullptr;
        const int rc = sqlite3_exec(db().conn, text.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << text << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    std::string one(const std::string& text) {
        std::lock_guard lk(db().mu);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db().conn, text.c_str(), -1, &st, nullptr) != SQLITE_OK) return "ERROR";
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            auto* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        sqlite3_finalize(st);
        return out;
    }
    std::int64_t number(const std::string& text) { return std::stoll(one(text)); }
    std::int64_t visits() { return number("SELECT count(*) FROM crm_visits"); }

    void settings(bool tablet, bool pins = true, std::int64_t port = 8787) {
        crm_ok("crm_settings_set", {{"settings",
                                     {{"enrollmentFeeCents", 0},
                                      {"checkinPinEnabled", pins},
                                      {"checkinTabletEnabled", tablet},
                                      {"checkinAttendanceEnabled", false},
                                      {"checkinPort", port}}}});
    }

    // A member with a check-in code and a PIN; (id, code).
    struct Member {
        std::int64_t id;
        std::string code;
        std::string pin;
    };
    Member member(const char* first = "Anna", const std::string& pin = "") {
        const auto id = crm_ok("crm_member_create", {{"input", {{"firstName", first}, {"lastName", "Rossi"}}}})["id"]
                            .get<std::int64_t>();
        json codes = crm_ok("crm_member_checkin_codes", {{"memberId", id}});
        if (!pin.empty()) codes = crm_ok("crm_member_set_pin", {{"memberId", id}, {"pin", pin}});
        return {id, codes["code"].get<std::string>(), codes["pin"].get<std::string>()};
    }

    // ---- the server ------------------------------------------------------
    Result<void, std::string> start() {
        std::lock_guard lk(stato().server_mu);
        return restart_server(stato(), 0, app);
    }
    std::string root_pem() { return read_file_bytes(dir / "dati" / kRootCertFile); }
    // A live pairing code.
    std::string pairing_code() {
        auto link = open_pairing_window(stato());
        EXPECT_TRUE(link.has_value());
        if (!link) return {};
        const std::string url = (*link)["url"].get<std::string>();
        const auto t = url.find("?t=") + 3;
        return url.substr(t, url.find('&', t) - t);
    }

    std::vector<std::pair<std::string, nlohmann::json>> events() {
        std::lock_guard lk(events_->mu);
        return events_->list;
    }

private:
    struct Events {
        std::mutex mu;
        std::vector<std::pair<std::string, nlohmann::json>> list;
    };
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

// A POST with a body and extra header lines.
inline std::string post(const std::string& path, const std::string& body, const std::string& headers = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: tablet\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The device's local time text as the tablet writes it.
inline std::string time_text(const LocalDateTime& t) { return local_time_text(t); }

// A paired tablet: its credentials and the next sequence number.
struct Tablet {
    std::string token;
    std::string secret;
    std::int64_t seq = 0;
    std::string source = "127.0.0.2";

    // The signed request's bytes; the time text and sequence as given.
    std::string signed_request(const std::string& path, const std::string& body, const std::string& time,
                               const std::string& seq_text, const std::string& signed_body_override = "",
                               bool use_override = false) const {
        const Digest key = *decode_hex32(secret);
        const std::string text = signing_text("POST", path, time, seq_text, use_override ? signed_body_override : body);
        const Digest mac = hmac_sha256(key, text);
        const std::string headers = "Authorization: Bearer " + token + "\r\nX-VT-Time: " + time +
                                    "\r\nX-VT-Seq: " + seq_text + "\r\nX-VT-Signature: " +
                                    lower_hex(mac.data(), mac.size()) + "\r\n";
        return post(path, body, headers);
    }
    // The next sequence number, signed at the device time `time`.
    std::string next(const std::string& path, const std::string& body, const std::string& time) {
        return signed_request(path, body, time, std::to_string(++seq));
    }
};

// Pairs a tablet from `source`; fails the test when the server refuses.
inline Tablet pair_tablet(Studio& s, const std::string& source = "127.0.0.2", const std::string& name = "Ingresso") {
    const json body = {{"codice", s.pairing_code()}, {"nome", name}};
    Answer a = exchange(s.address(), source, post("/api/pair", body.dump()));
    EXPECT_EQ(a.status, 200) << a.body;
    Tablet t;
    t.source = source;
    if (a.status != 200) return t;
    const json j = json::parse(a.body);
    t.token = j["token"].get<std::string>();
    t.secret = j["signSecret"].get<std::string>();
    return t;
}

inline json body_of(const Answer& a) { return json::parse(a.body, nullptr, false); }

}  // namespace vt::test::ingressi
