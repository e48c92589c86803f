// The benchmark studio: 5,000 members with 15,000 subscriptions (some
// suspended or cancelled, entry passes), certificates, 500,000 visits, 300
// lesson series with their exceptions and 60,000 bookings, and 50,000
// training entries of 2,500 linked athletes in the document store, written
// by the same code for every benchmark that reads it. Days are of 2024.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "store/errors.h"
#include "store/sql.h"

namespace vt::bench {

// The loops below divide these counts by one another, so they also set the dates: 500,000 visits
// over 5,000 members make 100 rows each, in 50 weekly pairs that end by day 349. More than 104
// rows per member would run past day 365 and wrap to January.
inline constexpr int kMembers = 5000;
inline constexpr int kSubscriptionsPerMember = 3;
inline constexpr int kVisits = 500000;
inline constexpr int kSeries = 300;
inline constexpr int kBookings = 60000;
inline constexpr int kEntries = 50000;
inline constexpr int kAthletes = 2500;  // members 1..2500 are linked

// A fresh folder under the system's temporary folder, named after `name`.
inline std::filesystem::path make_bench_dir(const char* name) {
    // mkdtemp needs the six X at the end and overwrites them in place, so the template must be a
    // writable string, which then holds the real folder name. The folder stays until the caller
    // removes it.
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return std::filesystem::path(tmpl);
}

inline void exec(sqlite3* c, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // SQLite may leave err null on failure, hence the fallback to the connection's own
        // message.
        std::fprintf(stderr, "bench: %s\n", err ? err : sqlite3_errmsg(c));
        std::abort();
    }
}

// The padding keeps dates and times at a fixed width, so that their text sorts in time order.
inline std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Day i of 2024 (0-based, 0..365) as text.
inline std::string day_2024(int i) {
    static const int kLen[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Day 366 wraps to 0, which also keeps the month loop inside the table. A negative i would
    // stay negative, so callers must not pass one.
    i %= 366;
    // Day 59 less January's 31 leaves 28, which is under February's 29, so the result is
    // 2024-02-29.
    int m = 0;
    while (i >= kLen[m]) i -= kLen[m++];
    return "2024-" + two(m + 1) + "-" + two(i + 1);
}

// Runs a bound insert of the seed and readies it for the next row.
inline void go(store::Stmt& st) {
    if (auto ok = st.run(); !ok) {
        std::fprintf(stderr, "bench: %s\n", store::store_error_message(ok.error()).c_str());
        std::abort();
    }
    // Each loop binds all its parameters for every row, nulls included, so no row depends on what
    // a reset leaves bound.
    st.reset();
}

// Writes the studio into the CRM tables (and the entries table) of a
// database that holds the empty schema, in one transaction, then ANALYZE.
inline void seed_studio(sqlite3* c) {
    using json = nlohmann::json;
    // Without one transaction, each of the more than 600,000 inserts would be a commit of its own.
    exec(c, "BEGIN");
    // Subscriptions name plan 1 directly, so 'Mensile' must be the first row of an empty table.
    exec(c, "INSERT INTO plans (name, price_cents, duration_n, duration_unit, rules) VALUES "
            "('Mensile', 5000, 1, 'month', '{}'), ('Dieci ingressi', 8000, 3, 'month', '{\"entries\":10}')");
    {
        store::Stmt m(c, "INSERT INTO members (first_name, last_name, tax_code, phone, notes, athlete_key, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, '', ?5, '2024-01-01T09:00:00Z')");
        // Later rows refer to members as 1 to kMembers, which relies on ids following the
        // insertion order from 1.
        for (int i = 1; i <= kMembers; ++i) {
            // The modulo makes 977 surnames, each shared by five or six members.
            m.bind(1, "Nome" + std::to_string(i)).bind(2, "Cognome" + std::to_string(i % 977));
            m.bind(3, "TAX" + std::to_string(100000 + i)).bind(4, "333" + std::to_string(1000000 + i));
            // The same text is the vault_id of the athlete's training entries, which ties the two
            // tables together.
            if (i <= kAthletes) m.bind(5, "ath-" + std::to_string(i));
            else m.bind(5, std::nullopt);
            go(m);
        }
    }
    {
        // Three consecutive subscriptions per member over 2024, some
        // cancelled with a refund, every tenth member's last an entry pass.
        store::Stmt s(c, "INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
                    "start_date, end_date, enrollment_fee_cents, cancelled_on, refund_cents, created_at, entries_total) "
                    "VALUES (?1, 1, 'Mensile', 5000, 4, 'month', ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (int i = 1; i <= kMembers; ++i)
            for (int k = 0; k < kSubscriptionsPerMember; ++k) {
                // Starts lie 120 days apart and terms last 115: member 1 runs from day 1 to day
                // 116 and starts again on day 121.
                const int first = (i % 60) + k * 120;
                s.bind(1, i).bind(2, day_2024(first)).bind(3, day_2024(first + 115)).bind(4, k == 0 ? 2500 : 0);
                // Member 170 meets this test and the one for entry passes, so its last
                // subscription is a cancelled pass.
                if (i % 17 == 0 && k == 2) s.bind(5, day_2024(first + 30)).bind(6, 2000);
                else s.bind(5, std::nullopt).bind(6, std::nullopt);
                // Sales are dated five days ahead, except for the earliest starts, where the
                // subtraction could give a negative day.
                s.bind(7, day_2024(first > 5 ? first - 5 : first) + "T10:00:00Z");
                if (i % 10 == 0 && k == 2) s.bind(8, 10);
                else s.bind(8, std::nullopt);
                go(s);
            }
        // The CASE has no ELSE, so even ids get a null to_date and an open suspension: 7 is
        // closed, 14 is open.
        exec(c, "INSERT INTO subscription_suspensions (subscription_id, from_date, to_date, reason) "
                "SELECT id, date(start_date, '+5 days'), CASE WHEN id % 2 THEN date(start_date, '+9 days') END, '' "
                "FROM subscriptions WHERE id % 7 = 0");
        store::Stmt cert(c, "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) "
                       "VALUES (?1, 'non_agonistico', ?2, '2024-01-01T00:00:00Z')");
        for (int i = 1; i <= kMembers; ++i)
            if (i % 5) go(cert.bind(1, i).bind(2, day_2024(200 + i % 180)));
    }
    {
        // 100 visits per member: 50 entries with their exits.
        store::Stmt v(c, "INSERT INTO crm_visits (member_id, at, direction, source, created_at) "
                    "VALUES (?1, ?2, ?3, 'reception', '2024-01-01T09:00:00Z')");
        for (int k = 0; k < kVisits; ++k) {
            const int member = 1 + k % kMembers;
            // Rows go in rounds over all members, so one member's visits lie 5,000 rows apart.
            const int n = k / kMembers;  // 0..99
            const std::string day = day_2024((n / 2) * 7 + member % 7);
            // Even n enters and odd n leaves within the same hour: k = 15000 is member 1 with n =
            // 3, out at 2024-01-09T09:55:12.
            const std::string at = day + "T" + two(8 + (n / 2) % 10) + (n % 2 ? ":55:12" : ":00:00");
            go(v.bind(1, member).bind(2, at).bind(3, n % 2 ? "out" : "in"));
        }
    }
    {
        store::Stmt s(c, "INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, "
                    "interval, by_weekday, created_at, capacity) VALUES ('lesson', ?1, ?2, 0, '18:00', 60, 'weekly', "
                    "1, 'MO,WE', '2024-01-01T00:00:00Z', ?3)");
        for (int i = 1; i <= kSeries; ++i) {
            s.bind(1, "Lezione " + std::to_string(i)).bind(2, day_2024(i % 30));
            if (i % 10) s.bind(3, 12);
            else s.bind(3, std::nullopt);
            go(s);
        }
        // This reads the series just written, so it must follow their loop.
        exec(c, "INSERT INTO agenda_exceptions (series_id, original_date, action, date, capacity) "
                "SELECT id, start_date, 'move', date(start_date, '+1 day'), 15 FROM agenda_series WHERE id % 3 = 0");
        // 200 bookings per series: 20 occurrences of 10 places.
        store::Stmt b(c, "INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at, attended_at) "
                    "VALUES (?1, ?2, ?3, ?4, '2024-01-01T00:00:00Z', ?5)");
        static const char* kStatus[] = {"booked", "booked", "booked", "no_show", "waiting", "cancelled"};
        for (int k = 0; k < kBookings; ++k) {
            const int series = 1 + k % kSeries;
            const int n = k / kSeries;  // 0..199
            // As n stays below 200, a series never repeats a member: series 1 books members 38 to
            // 237.
            b.bind(1, series).bind(2, day_2024(series % 30 + (n / 10) * 17)).bind(3, 1 + (series * 37 + n) % kMembers);
            // 300 is a multiple of 6, so all bookings of a series share one status; another
            // kSeries could mix them.
            b.bind(4, kStatus[k % 6]);
            if (k % 4 == 0) b.bind(5, "2024-01-01T18:00:00");
            else b.bind(5, std::nullopt);
            go(b);
        }
    }
    {
        store::Stmt e(c, "INSERT INTO entries (key, vault_id, doc) VALUES (?1, ?2, ?3)");
        for (int k = 0; k < kEntries; ++k) {
            const int athlete = 1 + k % kAthletes;
            const std::string vault = "ath-" + std::to_string(athlete);
            // The division comes first: k = 2500 is athlete 1's second entry, on day 18 + 1, or
            // 2024-01-20.
            const json doc = {{"vaultId", vault}, {"startedAt", day_2024(k / kAthletes * 18 + athlete % 18) + "T07:00:00Z"},
                              {"kind", "run"}, {"durationSec", 3600}};
            go(e.bind(1, "e" + std::to_string(k)).bind(2, vault).bind(3, doc.dump()));
        }
    }
    // An UPDATE that matches no row is no error to exec, so the schema must already hold both
    // settings.
    exec(c, "UPDATE crm_settings SET value = '1' WHERE key = 'checkin_attendance_enabled'");
    exec(c, "UPDATE crm_settings SET value = '2024-03-01' WHERE key = 'checkin_attendance_since'");
    exec(c, "COMMIT");
    // The statistics for the query planner must come from the filled tables, so this runs last.
    exec(c, "ANALYZE");
}

}  // namespace vt::bench
