// The studio that the CRM benchmarks work on: 5,000 members, 15,000
// subscriptions, 500,000 visits, 300 lesson series with 60,000 bookings,
// 50,000 training entries of linked athletes, attendance from check-ins on.
// Built once per program in a temporary folder, through the program's own
// opening of the database, and held as the application's database state
// (studio_app()) for benchmarks that run commands needing the whole app;
// bench_dir() is removed by the program at its end.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/app_handle.h"
#include "crm/install.h"
#include "seed.h"
#include "store/db.h"

namespace vt::bench {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int kMembers = 5000;
constexpr int kSubscriptionsPerMember = 3;
constexpr int kVisits = 500000;
constexpr int kSeries = 300;
constexpr int kBookings = 60000;
constexpr int kEntries = 50000;
constexpr int kAthletes = 2500;  // members 1..2500 are linked
constexpr const char* kToday = "2024-12-15";

inline fs::path bench_dir() {
    static const fs::path dir = make_bench_dir("vt-studio-bench");
    return dir;
}

// Day of 2024 (0-based) of the k-th occurrence (0-based) of a series on
// Mondays and Wednesdays that starts on day `start` (2024-01-01 is a Monday).
inline int occurrence_2024(int start, int k) {
    for (int d = start;; ++d)
        if ((d % 7 == 0 || d % 7 == 2) && k-- == 0) return d;
}

// Writes the studio into the CRM tables (and the entries table) of a
// database that holds the empty schema, in one transaction, then ANALYZE.
inline void seed_studio(sqlite3* c) {
    exec(c, "BEGIN");
    exec(c, "INSERT INTO plans (name, price_cents, duration_n, duration_unit, rules) VALUES "
            "('Mensile', 5000, 1, 'month', '{}'), ('Dieci ingressi', 8000, 3, 'month', '{\"entries\":10}')");
    {
        Insert m(c, "INSERT INTO members (first_name, last_name, tax_code, phone, notes, athlete_key, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, '', ?5, '2024-01-01T09:00:00Z')");
        for (int i = 1; i <= kMembers; ++i) {
            m.t(1, "Nome" + std::to_string(i)).t(2, "Cognome" + std::to_string(i % 977));
            m.t(3, "TAX" + std::to_string(100000 + i)).t(4, "333" + std::to_string(1000000 + i));
            if (i <= kAthletes) m.t(5, "ath-" + std::to_string(i));
            else m.n(5);
            m.go();
        }
    }
    {
        // Three consecutive subscriptions per member over 2024, some
        // cancelled with a refund, every tenth member's last an entry pass.
        Insert s(c, "INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
                    "start_date, end_date, enrollment_fee_cents, cancelled_on, refund_cents, created_at, entries_total) "
                    "VALUES (?1, 1, 'Mensile', 5000, 4, 'month', ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (int i = 1; i <= kMembers; ++i)
            for (int k = 0; k < kSubscriptionsPerMember; ++k) {
                const int first = (i % 60) + k * 120;
                s.i(1, i).t(2, day_2024(first)).t(3, day_2024(first + 115)).i(4, k == 0 ? 2500 : 0);
                if (i % 17 == 0 && k == 2) s.t(5, day_2024(first + 30)).i(6, 2000);
                else s.n(5).n(6);
                s.t(7, day_2024(first > 5 ? first - 5 : first) + "T10:00:00Z");
                if (i % 10 == 0 && k == 2) s.i(8, 10);
                else s.n(8);
                s.go();
            }
        exec(c, "INSERT INTO subscription_suspensions (subscription_id, from_date, to_date, reason) "
                "SELECT id, date(start_date, '+5 days'), CASE WHEN id % 2 THEN date(start_date, '+9 days') END, '' "
                "FROM subscriptions WHERE id % 7 = 0");
        Insert cert(c, "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) "
                       "VALUES (?1, 'non_agonistico', ?2, '2024-01-01T00:00:00Z')");
        for (int i = 1; i <= kMembers; ++i)
            if (i % 5) cert.i(1, i).t(2, day_2024(200 + i % 180)).go();
    }
    {
        // 100 visits per member: 50 entries with their exits.
        Insert v(c, "INSERT INTO crm_visits (member_id, at, direction, source, created_at) "
                    "VALUES (?1, ?2, ?3, 'reception', '2024-01-01T09:00:00Z')");
        for (int k = 0; k < kVisits; ++k) {
            const int member = 1 + k % kMembers;
            const int n = k / kMembers;  // 0..99
            const std::string day = day_2024((n / 2) * 7 + member % 7);
            const std::string at = day + "T" + two(8 + (n / 2) % 10) + (n % 2 ? ":55:12" : ":00:00");
            v.i(1, member).t(2, at).t(3, n % 2 ? "out" : "in").go();
        }
    }
    {
        Insert s(c, "INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, "
                    "interval, by_weekday, created_at, capacity) VALUES ('lesson', ?1, ?2, 0, '18:00', 60, 'weekly', "
                    "1, 'MO,WE', '2024-01-01T00:00:00Z', ?3)");
        for (int i = 1; i <= kSeries; ++i) {
            s.t(1, "Lezione " + std::to_string(i)).t(2, day_2024(i % 30));
            if (i % 10) s.i(3, 12);
            else s.n(3);
            s.go();
        }
        exec(c, "INSERT INTO agenda_exceptions (series_id, original_date, action, date, capacity) "
                "SELECT id, start_date, 'move', date(start_date, '+1 day'), 15 FROM agenda_series WHERE id % 3 = 0");
        // 200 bookings per series: 20 of its occurrences (every fifth), 10 places each.
        Insert b(c, "INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at, attended_at) "
                    "VALUES (?1, ?2, ?3, ?4, '2024-01-01T00:00:00Z', ?5)");
        static const char* kStatus[] = {"booked", "booked", "booked", "no_show", "waiting", "cancelled"};
        for (int k = 0; k < kBookings; ++k) {
            const int series = 1 + k % kSeries;
            const int n = k / kSeries;  // 0..199
            b.i(1, series).t(2, day_2024(occurrence_2024(series % 30, (n / 10) * 5)));
            b.i(3, 1 + (series * 37 + n) % kMembers);
            b.t(4, kStatus[k % 6]);
            if (k % 4 == 0) b.t(5, "2024-01-01T18:00:00");
            else b.n(5);
            b.go();
        }
    }
    {
        Insert e(c, "INSERT INTO entries (key, vault_id, doc) VALUES (?1, ?2, ?3)");
        for (int k = 0; k < kEntries; ++k) {
            const int athlete = 1 + k % kAthletes;
            const std::string vault = "ath-" + std::to_string(athlete);
            const json doc = {{"vaultId", vault}, {"startedAt", day_2024(k / kAthletes * 18 + athlete % 18) + "T07:00:00Z"},
                              {"kind", "run"}, {"durationSec", 3600}};
            e.t(1, "e" + std::to_string(k)).t(2, vault).t(3, doc.dump()).go();
        }
    }
    exec(c, "UPDATE crm_settings SET value = '1' WHERE key = 'checkin_attendance_enabled'");
    exec(c, "UPDATE crm_settings SET value = '2024-03-01' WHERE key = 'checkin_attendance_since'");
    exec(c, "COMMIT");
    exec(c, "ANALYZE");
}

// The application with the seeded studio as its database state; events go
// nowhere, dispatch runs at once, exit does nothing.
inline const vt::AppHandle& studio_app() {
    static const vt::AppHandle handle = [] {
        vt::crm::install();
        auto d = vt::store::new_db_state(vt::Result<fs::path>(bench_dir() / "studio.db"));
        if (!d->conn) std::abort();
        seed_studio(d->conn);
        vt::AppHandle h;
        h.states = std::make_shared<vt::States>();
        h.states->manage(std::move(d));
        h.emit = [](const std::string&, const json&) {};
        h.dispatch = [](std::function<void()> fn) { fn(); };
        h.exit = [] {};
        return h;
    }();
    return handle;
}

inline vt::store::Db& studio() { return studio_app().states->get<vt::store::Db>(); }

}  // namespace vt::bench
