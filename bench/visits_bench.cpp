// Registering an entrance visit by QR code through the whole crm entry, on
// the studio of studio.h (5,000 members, 500,000 visits, attendance on),
// against the bare SQL that a registration needs: the code's lookup, the
// near-duplicate test of the member's day and the INSERT, in one
// transaction with statements prepared once. Printed as the time per call
// of each and their ratio, from the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "collector.h"
#include "crm/dispatch/entry.h"
#include "studio.h"

namespace {

using namespace vt::bench;

std::chrono::system_clock::time_point fixed_clock() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1734264000));  // 2024-12-15T12:00:00Z
}

// Every member gets a check-in code: "VB" and the id in 18 digits.
std::string code_of(int member) {
    char code[21];
    std::snprintf(code, sizeof code, "VB%018d", member);
    return code;
}

void give_codes() {
    exec(studio().conn, "UPDATE members SET checkin_code = printf('VB%018d', id)");
}

// The k-th registration: members in turn, each a minute after its previous
// one, so that none is a near-duplicate.
std::string time_of(const char* day, long k) {
    const long second = (6 * 3600 + (k / kMembers) * 60) % 86400;
    return std::string(day) + "T" + two(static_cast<int>(second / 3600)) + ":" + two(static_cast<int>(second / 60 % 60)) +
           ":" + two(static_cast<int>(second % 60));
}

void BM_RegisterByCode(benchmark::State& state) {
    static long k = 0;
    for (auto _ : state) {
        const int member = 1 + static_cast<int>(k % kMembers);
        json args = {{"code", "vtz1:" + code_of(member)}, {"source", "qr"}, {"at", time_of("2024-12-15", k)}};
        ++k;
        auto r = vt::crm::crm(studio(), "crm_visit_register", args, fixed_clock);
        if (!r || (*r)["duplicate"].get<bool>()) {
            state.SkipWithError(r ? "duplicate" : r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

class Prepared {
public:
    Prepared(sqlite3* c, const char* sql) { sqlite3_prepare_v2(c, sql, -1, &st_, nullptr); }
    ~Prepared() { sqlite3_finalize(st_); }
    sqlite3_stmt* operator*() const { return st_; }

private:
    sqlite3_stmt* st_ = nullptr;
};

void BM_RegisterByCodeBaseline(benchmark::State& state) {
    static long k = 0;
    vt::store::Db& db = studio();
    sqlite3* c = db.conn;
    Prepared begin(c, "BEGIN DEFERRED");
    Prepared commit(c, "COMMIT");
    Prepared lookup(c, "SELECT id FROM members WHERE checkin_code = ?1 AND archived_at IS NULL");
    Prepared near(c, "SELECT id, at FROM crm_visits WHERE member_id = ?1 AND substr(at,1,10) = ?2");
    Prepared insert(c,
                    "INSERT INTO crm_visits (member_id, at, direction, source, device_id, warnings, created_at, "
                    "client_id, device_at) VALUES (?1, ?2, 'in', 'qr', NULL, '[]', '2024-12-15T12:00:00Z', NULL, NULL)");
    for (auto _ : state) {
        const int member = 1 + static_cast<int>(k % kMembers);
        const std::string code = code_of(member);
        const std::string at = time_of("2024-12-16", k);
        ++k;
        std::lock_guard lock(db.mu);
        sqlite3_step(*begin);
        sqlite3_reset(*begin);
        sqlite3_bind_text(*lookup, 1, code.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(*lookup) != SQLITE_ROW) std::abort();
        const std::int64_t id = sqlite3_column_int64(*lookup, 0);
        sqlite3_reset(*lookup);
        sqlite3_bind_int64(*near, 1, id);
        sqlite3_bind_text(*near, 2, at.c_str(), 10, SQLITE_STATIC);
        while (sqlite3_step(*near) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(*near, 1));
        sqlite3_reset(*near);
        sqlite3_bind_int64(*insert, 1, id);
        sqlite3_bind_text(*insert, 2, at.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(*insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(*insert);
        if (sqlite3_step(*commit) != SQLITE_DONE) std::abort();
        sqlite3_reset(*commit);
    }
}

BENCHMARK(BM_RegisterByCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterByCodeBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    give_codes();  // seeding is not timed
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto o = reporter.times.find("BM_RegisterByCode"), b = reporter.times.find("BM_RegisterByCodeBaseline");
    if (o != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("crm_visit_register by QR code: %.1f us per call against %.1f us of bare SQL "
                    "(lookup, duplicate test, insert in one transaction), %.2fx\n",
                    o->second, b->second, o->second / b->second);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
