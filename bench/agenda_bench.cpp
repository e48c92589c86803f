// The recurrence expansion of the studio's 300 weekly lesson series (the
// series of the insights benchmark: Mondays and Wednesdays at 18:00, from
// one of the first 30 days of 2024) over a 400-day window, against a
// hand-written loop that walks every day of the window and tests each
// series. Two windows: one from the series' start, one ten years later
// (the expansion skips the weeks before it). The series are stored and read
// back through the agenda's own reader before the timing starts; each
// figure is printed with its baseline from the same run and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "collector.h"
#include "crm/agenda/recurrence.h"
#include "crm/classes/series_store.h"
#include "crm/install.h"
#include "crm/time.h"
#include "seed.h"
#include "store/db.h"

namespace {

using vt::bench::exec;
namespace fs = std::filesystem;
using vt::crm::Recurrence;

constexpr int kSeries = 300;
constexpr std::int64_t kWindowDays = 400;

fs::path bench_dir() {
    static const fs::path dir = vt::bench::make_bench_dir("vt-agenda-bench");
    return dir;
}

// The rules of the 300 series, stored as the insights benchmark stores them
// and read back with series_recurrence.
const std::vector<Recurrence>& rules() {
    static const std::vector<Recurrence> out = [] {
        vt::crm::install();
        auto db = vt::store::new_db_state(vt::Result<fs::path>(bench_dir() / "studio.db"));
        if (!db->conn) std::abort();
        sqlite3* c = db->conn;
        exec(c, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, "
                           "interval, by_weekday, created_at, capacity) VALUES ('lesson', ?1, ?2, 0, '18:00', 60, "
                           "'weekly', 1, 'MO,WE', '2024-01-01T00:00:00Z', ?3)",
                           -1, &st, nullptr);
        for (int i = 1; i <= kSeries; ++i) {
            const std::string title = "Lezione " + std::to_string(i);
            const std::string start = vt::crm::format_day(*vt::crm::parse_date_text("2024-01-01") + i % 30);
            sqlite3_bind_text(st, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, start.c_str(), -1, SQLITE_TRANSIENT);
            if (i % 10) sqlite3_bind_int64(st, 3, 12);
            else sqlite3_bind_null(st, 3);
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(c, "COMMIT");
        auto series = vt::crm::load_all_series(c);
        if (!series) std::abort();
        std::vector<Recurrence> rs;
        for (const auto& s : *series) {
            auto r = vt::crm::series_recurrence(s);
            if (!r) std::abort();
            rs.push_back(std::move(*r));
        }
        return rs;
    }();
    return out;
}

std::int64_t window_start(int which) { return *vt::crm::parse_date_text(which == 0 ? "2024-01-01" : "2034-01-01"); }

// The expansion of every series over the window; the number of days found.
void BM_Expand(benchmark::State& state) {
    const auto& rs = rules();
    const std::int64_t from = window_start(static_cast<int>(state.range(0)));
    const std::int64_t to = from + kWindowDays - 1;
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& r : rs) {
            auto days = vt::crm::expand_recurrence(r, from, to, vt::crm::kNoLimit);
            found += days.size();
            benchmark::DoNotOptimize(days.data());
        }
    }
    state.counters["days"] = static_cast<double>(found);
}

// The same days by walking the window one day at a time and testing each
// series: started, not ended, a listed weekday, a week of the interval.
void BM_ExpandBaseline(benchmark::State& state) {
    const auto& rs = rules();
    const std::int64_t from = window_start(static_cast<int>(state.range(0)));
    const std::int64_t to = from + kWindowDays - 1;
    struct Test {
        std::int64_t start, start_monday, until, interval;
        unsigned weekdays;  // bit w-1 for weekday number w
    };
    std::vector<Test> tests;
    for (const auto& r : rs) {
        unsigned mask = 0;
        for (int w : r.weekdays) mask |= 1u << (w - 1);
        tests.push_back({r.start, vt::crm::monday_of(r.start), r.until.value_or(vt::crm::kLastDayNumber), r.interval, mask});
    }
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        std::vector<std::vector<std::int64_t>> days(tests.size());
        for (std::int64_t day = from; day <= to; ++day) {
            const unsigned bit = 1u << vt::crm::weekday_index(day);
            const std::int64_t monday = vt::crm::monday_of(day);
            for (std::size_t i = 0; i < tests.size(); ++i) {
                const Test& t = tests[i];
                if (day < t.start || day > t.until || !(t.weekdays & bit)) continue;
                if (((monday - t.start_monday) / 7) % t.interval != 0) continue;
                days[i].push_back(day);
                ++found;
            }
        }
        benchmark::DoNotOptimize(days.data());
    }
    state.counters["days"] = static_cast<double>(found);
}

BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    rules();  // seeding and reading are not timed
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* arg : {"0", "1"}) {
        const std::string ours = std::string("BM_Expand/") + arg, base = std::string("BM_ExpandBaseline/") + arg;
        auto o = reporter.times.find(ours), b = reporter.times.find(base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = o->second / b->second;
        std::printf("expanding %d weekly series over %lld days %s: %.1f us against %.1f us walking every day, %.2fx%s\n",
                    kSeries, static_cast<long long>(kWindowDays),
                    arg[0] == '0' ? "from their start" : "ten years after their start", o->second, b->second, ratio,
                    ratio < 1.0 ? "" : "  NOT FASTER");
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
