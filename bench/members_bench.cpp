// The members side against hand-written baselines doing the same work:
//  - crm_member_get through the whole crm entry (name check, clock, lock,
//    decoding, the lookup, encoding) against locking a mutex, stepping the
//    same SELECT prepared once and building the same JSON with
//    nlohmann-json (and, as a second figure, preparing it on every call);
//  - list_subscriptions of every member (5,000 members, 15,000
//    subscriptions, 3,000 suspensions, 100,000 visits) against one
//    hand-written query that reads the same rows.
// Each figure is printed with its baseline from the same run and the ratio.
#include <benchmark/benchmark.h>

#include "collector.h"
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "crm/subscriptions/list.h"
#include "store/db.h"
#include "seed.h"

namespace {

using vt::bench::exec;
using vt::bench::two;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Fills one temporary database, times two ways of reading it and prints how they compare. studio()
// seeds the file on its first call and gives the same database to both sides of a comparison, so
// they work on identical rows; the benchmarks make that call before their loops, which keeps the
// seeding out of the timings. main runs them with a Collector, then finds each figure again by its
// benchmark's name and divides ours by the baseline. Seeding and lookups both rely on fresh tables
// numbering their rows from 1 in insertion order.
constexpr int kMembers = 5000;
constexpr int kSubscriptionsPerMember = 3;
// The seeding steps through the 15,000 subscriptions by 5, which gives 3,000 different ones; a
// higher count would start suspending the same subscriptions again.
constexpr int kSuspensions = 3000;
// A multiple of kMembers, so that members get the same number of visits: 100,000 / 5,000 = 20.
constexpr int kVisits = 100000;

fs::path bench_dir() {
    // The folder is made on the first call and later calls return the same path, so the database
    // and the clean-up in main agree on it.
    static const fs::path dir = vt::bench::make_bench_dir("vt-members-bench");
    return dir;
}

// The studio's database, opened as start-up opens it and filled once.
vt::store::Db& studio() {
    // A static built by a lambda: the seeding runs once, in whichever benchmark asks first, and
    // the connection then stays open until the program exits.
    static std::unique_ptr<vt::store::Db> db = [] {
        vt::crm::install();
        auto d = vt::store::new_db_state(vt::Result<fs::path>(bench_dir() / "studio.db"));
        if (!d->conn) std::abort();
        sqlite3* c = d->conn;
        // One transaction around all the inserts; without it each statement would commit by
        // itself, and more than 100,000 commits would make the seeding very slow.
        exec(c, "BEGIN");
        // The insertion order matters: the subscriptions below refer to these plans as 1 (monthly)
        // and 2 (ten entries).
        exec(c, "INSERT INTO plans (name, price_cents, duration_n, duration_unit, rules) VALUES "
                "('Mensile', 5000, 1, 'month', '{}'), ('Dieci ingressi', 8000, 3, 'month', '{\"entries\":10}')");
        sqlite3_stmt* m = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO members (first_name, last_name, tax_code, email, phone, city, province, notes, "
                           "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'Milano', 'MI', '', '2024-01-01T09:00:00Z')",
                           -1, &m, nullptr);
        for (int i = 1; i <= kMembers; ++i) {
            const std::string first = "Nome" + std::to_string(i), last = "Cognome" + std::to_string(i % 977);
            const std::string tax = "TAX" + std::to_string(100000 + i), mail = "m" + std::to_string(i) + "@example.org";
            const std::string phone = "333" + std::to_string(1000000 + i);
            // SQLITE_TRANSIENT makes SQLite copy the text. The strings live for one iteration
            // only, while the bindings stay in the statement after it.
            sqlite3_bind_text(m, 1, first.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 2, last.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 3, tax.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 4, mail.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 5, phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(m);
            // A stepped statement must be reset before it takes new bindings, hence the reset at
            // the end of each row.
            sqlite3_reset(m);
        }
        sqlite3_finalize(m);
        // Three consecutive subscriptions per member, the last an entry pass.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, "
                           "duration_unit, start_date, end_date, renewal_of, created_at, entries_total) "
                           "VALUES (?1, ?2, 'Piano', 5000, 1, 'month', ?3, ?4, NULL, '2024-01-01T09:00:00Z', ?5)",
                           -1, &s, nullptr);
        for (int i = 1; i <= kMembers; ++i) {
            for (int k = 0; k < kSubscriptionsPerMember; ++k) {
                // Members start in month 1, 4, 7 or 10 and take three months in a row, so the
                // result stays within 1 to 12. Member 1 gets months 4, 5 and 6; member 3 gets 10,
                // 11 and 12; member 4 gets 1, 2 and 3.
                const int month = 1 + (i % 4) * 3 + k;
                // Ending on the 28th gives a valid date in any month and keeps a member's three
                // periods from overlapping.
                const std::string start = "2024-" + two(month) + "-01", end = "2024-" + two(month) + "-28";
                sqlite3_bind_int64(s, 1, i);
                sqlite3_bind_int64(s, 2, k == 2 ? 2 : 1);
                sqlite3_bind_text(s, 3, start.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 4, end.c_str(), -1, SQLITE_TRANSIENT);
                if (k == 2) {
                    sqlite3_bind_int64(s, 5, 10);
                } else {
                    // Bindings survive a reset, so the NULL has to be bound explicitly; otherwise
                    // the 10 of the previous member's pass would carry over to this row.
                    sqlite3_bind_null(s, 5);
                }
                sqlite3_step(s);
                sqlite3_reset(s);
            }
        }
        sqlite3_finalize(s);
        for (int i = 1; i <= kSuspensions; ++i) {
            // Picks subscriptions 6, 11, 16 and so on; i = 2999 gives 14996 and i = 3000 wraps
            // round to 1, so none is picked twice.
            const int sub = 1 + (i * 5) % (kMembers * kSubscriptionsPerMember);
            // The dates derive from the subscription's own start: one starting on the 1st is
            // suspended from the 6th to the 10th, inside its period. As an INSERT from a SELECT,
            // it adds no row when the id does not exist.
            exec(c, "INSERT INTO subscription_suspensions (subscription_id, from_date, to_date, reason) SELECT id, "
                    "date(start_date, '+5 days'), date(start_date, '+9 days'), 'viaggio' FROM subscriptions WHERE id = " +
                        std::to_string(sub));
        }
        sqlite3_stmt* v = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO crm_visits (member_id, at, direction, source, created_at) "
                           "VALUES (?1, ?2, ?3, 'reception', '2024-01-01T09:00:00Z')",
                           -1, &v, nullptr);
        for (int i = 0; i < kVisits; ++i) {
            // Visits go round the members, so n rises by one after each full round of 5,000.
            const int member = 1 + i % kMembers;
            const int n = i / kMembers;  // 20 visits per member
            // n runs from 0 to 19 and moves month, day and hour together, which gives a member 20
            // different times: n = 0 is 01-01 at 08:00, n = 13 is 02-14 at 09:00.
            const std::string at = "2024-" + two(1 + n % 12) + "-" + two(1 + n % 28) + "T" + two(8 + n % 12) + ":00:00";
            sqlite3_bind_int64(v, 1, member);
            sqlite3_bind_text(v, 2, at.c_str(), -1, SQLITE_TRANSIENT);
            // Even rounds are entries and odd ones exits, 10 of each per member. The two literals
            // outlive the statement, so SQLITE_STATIC spares the copy.
            sqlite3_bind_text(v, 3, n % 2 == 0 ? "in" : "out", -1, SQLITE_STATIC);
            sqlite3_step(v);
            sqlite3_reset(v);
        }
        sqlite3_finalize(v);
        exec(c, "COMMIT");
        // Gathers the statistics SQLite's query planner uses. It has to follow the inserts to
        // describe the filled tables.
        exec(c, "ANALYZE");
        return d;
    }();
    return *db;
}

std::chrono::system_clock::time_point fixed_clock() {
    // A constant instant, so the time handed to crm is the same on each call and in each run.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1710063000));
}

void BM_MemberGetEntry(benchmark::State& state) {
    auto& db = studio();
    const vt::crm::Clock clock = fixed_clock;
    std::int64_t id = 0;
    for (auto _ : state) {
        // Walks the ids 1 to 5,000 and starts over: 0 gives 1, 4,999 gives 5,000, and 5,000 gives
        // 1 again. The baselines use the same sequence.
        id = id % kMembers + 1;
        auto r = vt::crm::crm(db, "crm_member_get", json{{"id", id}}, clock);
        // A failed call may return sooner than a real lookup, so it stops the program instead of
        // entering the average.
        if (!r) std::abort();
        benchmark::DoNotOptimize(r);
    }
}

json opt_text(sqlite3_stmt* st, int col) {
    // NULL is handled first because sqlite3_column_text returns a null pointer for it, from which
    // no JSON string can be built.
    if (sqlite3_column_type(st, col) == SQLITE_NULL) return nullptr;
    // SQLite's pointer is valid only until the statement moves on; the json made from it holds its
    // own copy.
    return reinterpret_cast<const char*>(sqlite3_column_text(st, col));
}

// member_json reads these 16 columns by position, 0 to 15, so a change in their order must be made
// there too.
constexpr const char* kMemberSelect =
    "SELECT id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, "
    "postal_code, city, province, notes, athlete_key, created_at, archived_at FROM members WHERE id = ?1";

// The member's row as JSON, read by a statement bound and stepped here.
json member_json(sqlite3_stmt* st, std::int64_t id) {
    // The statement must be fresh or reset here, since SQLite refuses to bind one that is still on
    // a row. member_json leaves it on its row, and the caller resets or finalizes it.
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW) std::abort();
    return {{"id", sqlite3_column_int64(st, 0)},
                  {"firstName", opt_text(st, 1)},
                  {"lastName", opt_text(st, 2)},
                  {"birthDate", opt_text(st, 3)},
                  {"taxCode", opt_text(st, 4)},
                  {"sex", opt_text(st, 5)},
                  {"email", opt_text(st, 6)},
                  {"phone", opt_text(st, 7)},
                  {"street", opt_text(st, 8)},
                  {"postalCode", opt_text(st, 9)},
                  {"city", opt_text(st, 10)},
                  {"province", opt_text(st, 11)},
                  {"notes", opt_text(st, 12)},
                  {"athleteKey", opt_text(st, 13)},
                  {"createdAt", opt_text(st, 14)},
                  {"archivedAt", opt_text(st, 15)}};
}

// The floor: the same SELECT prepared once, under a mutex, its row built
// into the same JSON.
void BM_MemberGetBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    static std::mutex lock;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, kMemberSelect, -1, &st, nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        id = id % kMembers + 1;
        // The id travels through a JSON object here as well, because the call through the entry
        // also builds its arguments inside the timed loop.
        json args{{"id", id}};
        // Held to the end of the iteration, so it covers the step, the JSON and the reset. No
        // other thread competes for it: what is measured is an uncontended lock.
        std::lock_guard<std::mutex> guard(lock);
        json m = member_json(st, args["id"].get<std::int64_t>());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        benchmark::DoNotOptimize(m);
    }
    sqlite3_finalize(st);
}

// The earlier baseline, kept as a second figure: the SELECT prepared on
// every call.
void BM_MemberGetPreparedEachCall(benchmark::State& state) {
    sqlite3* c = studio().conn;
    static std::mutex lock;
    std::int64_t id = 0;
    for (auto _ : state) {
        id = id % kMembers + 1;
        json args{{"id", id}};
        std::lock_guard<std::mutex> guard(lock);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, kMemberSelect, -1, &st, nullptr);
        json m = member_json(st, args["id"].get<std::int64_t>());
        // Finalizing before m is used is fine, as m holds copies of the column texts.
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(m);
    }
}

void BM_ListSubscriptions(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state) {
        auto all = vt::crm::list_subscriptions(c, std::nullopt);
        // Checks for 5,000 x 3 = 15,000 subscriptions, so that a failed or partial read is not
        // timed as a fast one.
        if (!all || all->size() != static_cast<std::size_t>(kMembers * kSubscriptionsPerMember)) std::abort();
        benchmark::DoNotOptimize(all);
    }
}

// The rows list_subscriptions reads (subscriptions, their suspensions, the
// "in" visits of members with an entry pass), read by one query.
void BM_ListBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    // UNION ALL needs the same number of columns in its three parts, so the shorter ones are
    // padded with NULL to 17; the first column tells the parts apart. Every member holds an entry
    // pass, so the last part returns all 50,000 "in" visits and the whole query 68,000 rows.
    const char* sql =
        "SELECT 0, id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date, end_date, "
        "renewal_of, enrollment_fee_cents, cancelled_on, cancel_reason, refund_cents, created_at, entries_total "
        "FROM subscriptions "
        "UNION ALL SELECT 1, id, subscription_id, NULL, from_date, NULL, NULL, to_date, reason, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL FROM subscription_suspensions "
        "UNION ALL SELECT 2, v.id, v.member_id, NULL, substr(v.at, 1, 10), NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL FROM crm_visits v WHERE v.direction = 'in' AND v.member_id IN "
        "(SELECT member_id FROM subscriptions WHERE entries_total IS NOT NULL)";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, sql, -1, &st, nullptr);
    for (auto _ : state) {
        std::int64_t rows = 0, sum = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < 17; ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_TEXT) {
                    // The text is copied into a string so that the baseline also pays for taking
                    // it out of SQLite.
                    bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))).size();
                } else {
                    // A NULL column reads as 0 here and leaves the sum unchanged.
                    sum += sqlite3_column_int64(st, i);
                }
            }
        }
        // Rewinds the query, so that the next iteration runs it again from the first row.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
}

// main looks the figures up by these exact names and prints us for the first three and ms for the
// last two. Names and units must stay in step with its Pair table; a fixed iteration count would
// add a suffix to the name.
BENCHMARK(BM_MemberGetEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberGetBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberGetPreparedEachCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSubscriptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // One line of the report: ours and base are benchmark names, and target is the highest
    // accepted ratio of ours to base.
    struct Pair {
        const char* what;
        const char* ours;
        const char* base;
        const char* unit;
        double target;
    };
    for (const Pair& p : {Pair{"crm_member_get through the entry", "BM_MemberGetEntry", "BM_MemberGetBaseline", "us", 1.3},
                          Pair{"crm_member_get through the entry, against the SELECT prepared on every call",
                               "BM_MemberGetEntry", "BM_MemberGetPreparedEachCall", "us", 1.3},
                          Pair{"list_subscriptions of all members", "BM_ListSubscriptions", "BM_ListBaseline", "ms", 2.0}}) {
        auto o = reporter.times.find(p.ours), b = reporter.times.find(p.base);
        // A benchmark left out by a command-line filter has no figure, so its pair is skipped; the
        // test on b->second avoids a division by zero.
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = o->second / b->second;
        // With 12 us against 10 us the ratio is 1.20, within a target of 1.3; 14 us gives 1.40 and
        // is marked. The mark does not change the exit code.
        std::printf("%s: %.2f %s against %.2f %s by hand, %.2fx (target at most %.1fx)%s\n", p.what, o->second, p.unit,
                    b->second, p.unit, ratio, p.target, ratio <= p.target ? "" : "  ABOVE TARGET");
    }
    benchmark::Shutdown();
    std::error_code ec;
    // The database is still open here: on a Unix system its files lose their names now and their
    // space is freed once the connection closes. The error_code form reports a failure without
    // throwing.
    fs::remove_all(bench_dir(), ec);
    return 0;
}
