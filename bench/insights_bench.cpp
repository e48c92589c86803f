// The insights, the agenda and the CRM backup on a studio of 5,000 members,
// 15,000 subscriptions, 500,000 visits, 300 lesson series with 60,000
// bookings on their occurrences and 50,000 training entries of linked
// athletes, each through the whole crm entry:
//  - the monthly report over 12 months and the members at risk, against
//    hand-written SQL that reads the same rows through the same indexes (the
//    floor of any implementation that reads its data once per call);
//  - the two expiry lists of a 30-day window, against one hand-written
//    statement each that reads only the rows of the subscriptions and
//    certificates able to reach the window, and (a second figure) against
//    reading every member's rows;
//  - the agenda of 400 days, against the same kind of SQL and against
//    expanding the same series alone, without bookings or expiries (what the
//    extra items and the decoration cost);
//  - the export and the import of that database: time and peak memory.
// Every hand-written statement is prepared once. Each figure is printed with
// its baseline from the same run and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "collector.h"
#include "crm/agenda/recurrence.h"
#include "crm/classes/agenda_range.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "crm/time.h"
#include "store/db.h"
#include "studio.h"
#include "wire/json_text.h"

namespace {

using namespace vt::bench;

std::chrono::system_clock::time_point fixed_clock() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1734264000));  // 2024-12-15T12:00:00Z
}

// The answer as a value, or (Text) as the command layer asks for it: an
// answer the handler wrote as text stays text.
json run(const char* cmd, const json& args, vt::crm::AnswerForm form = vt::crm::AnswerForm::Value) {
    auto r = vt::crm::crm(studio(), cmd, args, fixed_clock, form);
    if (!r) {
        std::fprintf(stderr, "bench: %s: %s %s\n", cmd, r.error().code.c_str(), r.error().message.c_str());
        std::abort();
    }
    return std::move(*r);
}

// Each query's statement, prepared once for the program.
sqlite3_stmt* prepared(sqlite3* c, const char* sql) {
    static std::map<const char*, sqlite3_stmt*> kept;
    auto& st = kept[sql];
    if (!st && sqlite3_prepare_v2(c, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: %s\n", sqlite3_errmsg(c));
        std::abort();
    }
    return st;
}

// Steps through every row of each query, touching every column; the
// queries' ?1, ?2 and ?3 are bound to `binds` when given.
void read_rows(sqlite3* c, std::initializer_list<const char*> queries, std::initializer_list<const char*> binds = {}) {
    std::int64_t sum = 0;
    std::size_t bytes = 0;
    for (const char* sql : queries) {
        sqlite3_stmt* st = prepared(c, sql);
        int pos = 0;
        for (const char* b : binds)
            if (++pos <= sqlite3_bind_parameter_count(st)) sqlite3_bind_text(st, pos, b, -1, SQLITE_STATIC);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < n; ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
                else sum += sqlite3_column_int64(st, i);
            }
        sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
}

// The rows each handler reads: subscriptions with their suspensions and the
// entry passes' visits, members, certificates, bookings, lesson fill,
// workouts and visits.
constexpr const char* kSubscriptionRows =
    "SELECT s.*, p.from_date, p.to_date FROM subscriptions s LEFT JOIN subscription_suspensions p ON p.subscription_id = s.id";
constexpr const char* kPassVisitRows =
    "SELECT v.member_id, substr(v.at, 1, 10) FROM crm_visits v WHERE v.direction = 'in' AND v.member_id IN "
    "(SELECT member_id FROM subscriptions WHERE entries_total IS NOT NULL)";
constexpr const char* kMemberRows = "SELECT id, first_name, last_name, phone, athlete_key FROM members WHERE archived_at IS NULL";
constexpr const char* kCertificateRows = "SELECT id, member_id, kind, expires_on, created_at FROM medical_certificates";

// The rows both reports read, each once, through the same indexes: the
// subscriptions' days and sale and their suspensions as the subscriptions'
// list reads them (in table order: the list sorts them in memory), every
// place held, the lessons and the moved occurrences, the linked athletes and
// the training entries, and the visits in member and time order (all of those of the
// months shown for the monthly report, the entrances of the last twelve
// weeks for the members at risk) from the index on member, time and
// direction.
constexpr const char* kReportSubscriptionRows =
    "SELECT id, member_id, start_date, end_date, cancelled_on, price_cents, enrollment_fee_cents, refund_cents, "
    "created_at FROM subscriptions";
constexpr const char* kReportSuspensionRows =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id";
constexpr const char* kPlaceRows =
    "SELECT member_id, occurrence_date, status, attended_at IS NOT NULL, series_id FROM crm_bookings "
    "WHERE status IN ('booked','no_show')";
constexpr const char* kLessonRows = "SELECT id, capacity FROM agenda_series";
constexpr const char* kMovedRows =
    "SELECT series_id, original_date, date, capacity FROM agenda_exceptions WHERE action = 'move'";
constexpr const char* kAthleteRows =
    "SELECT id, athlete_key FROM members WHERE archived_at IS NULL AND athlete_key IS NOT NULL";
constexpr const char* kEntryRows = "SELECT vault_id, doc FROM entries WHERE vault_id IS NOT NULL";
constexpr const char* kMonthVisitRows =
    "SELECT member_id, at, direction = 'in' FROM crm_visits WHERE at >= '2024-01-01' AND at < '2024-12-16' "
    "ORDER BY member_id, at, direction, id";
constexpr const char* kWindowVisitRows =
    "SELECT member_id, at FROM crm_visits WHERE direction = 'in' AND at >= '2024-09-22' AND at < '2024-12-16' "
    "ORDER BY member_id";
constexpr const char* kAtRiskMemberRows =
    "SELECT id, last_name || ' ' || first_name, phone, athlete_key FROM members WHERE archived_at IS NULL";

void BM_Monthly(benchmark::State& state) {
    for (auto _ : state) {
        json r = run("crm_report_monthly", {{"from", "2024-01"}, {"to", "2024-12"}, {"today", kToday}},
                     vt::crm::AnswerForm::Text);
        if (!vt::wire::json_text_of(r) && r.size() != 12) std::abort();
        benchmark::DoNotOptimize(r);
    }
}
void BM_MonthlyBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state)
        read_rows(c, {kReportSuspensionRows, kReportSubscriptionRows, kLessonRows, kMovedRows, kPlaceRows, kAthleteRows,
                      kEntryRows, kMonthVisitRows});
}

void BM_AtRisk(benchmark::State& state) {
    for (auto _ : state) {
        json r = run("crm_report_at_risk", {{"today", kToday}}, vt::crm::AnswerForm::Text);
        benchmark::DoNotOptimize(r);
    }
}
void BM_AtRiskBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state)
        read_rows(c, {kLessonRows, kMovedRows, kPlaceRows, kAthleteRows, kEntryRows, kWindowVisitRows,
                      kReportSuspensionRows, kReportSubscriptionRows, kAtRiskMemberRows});
}

// The expiry lists' floor: one statement each, bound to the window, that
// reads the rows of the subscriptions able to reach the window and no
// others. The members of the subscriptions not cancelled and not followed
// by a later live one whose end lies from 30 days before today (?1) to the
// window's last day (?2), of the entry passes ending after it, and of those
// carried into it by their suspensions (today is ?3); then those members'
// names, subscriptions with their suspensions, and entrance days.
#define VT_FLOOR_NOT_FOLLOWED                                                                                     \
    "NOT EXISTS (SELECT 1 FROM subscriptions o WHERE o.member_id = s.member_id AND o.start_date > s.start_date " \
    "AND (o.cancelled_on IS NULL OR o.cancelled_on > o.start_date))"
#define VT_FLOOR_CARRIED(to, today)                                                                          \
    "GROUP BY s.id HAVING julianday(s.end_date) + sum(max(julianday(coalesce(p.to_date, " today               \
    ")) - julianday(p.from_date) + 1, 0)) >= julianday(" to ")"
#define VT_FLOOR_ROWS_OF_CANDIDATES                                                                              \
    "SELECT 0, m.id, m.first_name, m.last_name, m.phone, NULL, NULL FROM members m WHERE m.archived_at IS NULL AND " \
    "m.id IN c UNION ALL SELECT 1, s.id, s.member_id, s.start_date, s.end_date, p.from_date, p.to_date FROM "         \
    "subscriptions s LEFT JOIN subscription_suspensions p ON p.subscription_id = s.id WHERE s.member_id IN c "     \
    "UNION ALL SELECT 2, v.member_id, substr(v.at, 1, 10), NULL, NULL, NULL, NULL FROM crm_visits v WHERE "         \
    "v.direction = 'in' AND v.member_id IN (SELECT member_id FROM subscriptions WHERE entries_total IS NOT NULL "   \
    "AND member_id IN c)"
constexpr const char* kSubscriptionWindowRows =
    "WITH c(id) AS MATERIALIZED ("
    "SELECT s.member_id FROM subscriptions s WHERE s.end_date BETWEEN ?1 AND ?2 AND s.cancelled_on IS NULL AND "
    VT_FLOOR_NOT_FOLLOWED " UNION "
    "SELECT s.member_id FROM subscriptions s WHERE s.entries_total IS NOT NULL AND s.end_date > ?2 AND "
    "s.cancelled_on IS NULL AND " VT_FLOOR_NOT_FOLLOWED " UNION "
    "SELECT s.member_id FROM subscriptions s JOIN subscription_suspensions p ON p.subscription_id = s.id "
    "WHERE s.end_date < ?1 AND s.cancelled_on IS NULL AND " VT_FLOOR_NOT_FOLLOWED " " VT_FLOOR_CARRIED("?1", "?3")
    ") " VT_FLOOR_ROWS_OF_CANDIDATES;
// The latest certificates expiring from today (?1) to the window's last day
// (?2) with their members; the members that may hold a subscription active
// today, with their latest certificates, names, subscriptions with their
// suspensions, and entrance days.
constexpr const char* kCertificateWindowRows =
    "WITH c(id) AS MATERIALIZED ("
    "SELECT s.member_id FROM subscriptions s WHERE s.end_date >= ?1 AND s.start_date <= ?1 AND "
    "(s.cancelled_on IS NULL OR s.cancelled_on > ?1) UNION "
    "SELECT s.member_id FROM subscriptions s JOIN subscription_suspensions p ON p.subscription_id = s.id "
    "WHERE s.end_date < ?1 AND s.start_date <= ?1 AND (s.cancelled_on IS NULL OR s.cancelled_on > ?1) "
    VT_FLOOR_CARRIED("?1", "?1") ") "
    "SELECT 3, d.id, d.member_id, d.kind, d.expires_on, m.first_name, m.last_name FROM medical_certificates d "
    "JOIN members m ON m.id = d.member_id WHERE m.archived_at IS NULL AND (d.expires_on BETWEEN ?1 AND ?2 OR "
    "d.member_id IN c) AND NOT EXISTS (SELECT 1 FROM medical_certificates e WHERE e.member_id = d.member_id AND "
    "(e.expires_on > d.expires_on OR (e.expires_on = d.expires_on AND e.id > d.id))) UNION ALL "
    VT_FLOOR_ROWS_OF_CANDIDATES;
#undef VT_FLOOR_NOT_FOLLOWED
#undef VT_FLOOR_CARRIED
#undef VT_FLOOR_ROWS_OF_CANDIDATES

// The window of the timed calls: 30 days from today, with the day 30 days
// before today.
constexpr const char* kLookBack = "2024-11-15";
constexpr const char* kWindowEnd = "2025-01-14";

void BM_SubscriptionsExpiring(benchmark::State& state) {
    for (auto _ : state) {
        json r = run("crm_subscriptions_expiring", {{"today", kToday}, {"days", 30}});
        benchmark::DoNotOptimize(r);
    }
}
void BM_CertificatesExpiring(benchmark::State& state) {
    for (auto _ : state) {
        json r = run("crm_certificates_expiring", {{"today", kToday}, {"days", 30}});
        benchmark::DoNotOptimize(r);
    }
}
void BM_SubscriptionsExpiringBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state) read_rows(c, {kSubscriptionWindowRows}, {kLookBack, kWindowEnd, kToday});
}
void BM_CertificatesExpiringBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state) read_rows(c, {kCertificateWindowRows}, {kToday, kWindowEnd});
}
// The earlier baselines, kept as second figures: every member's rows.
void BM_SubscriptionsExpiringAllRows(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state) read_rows(c, {kMemberRows, kSubscriptionRows, kPassVisitRows});
}
void BM_CertificatesExpiringAllRows(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state) read_rows(c, {kMemberRows, kCertificateRows, kSubscriptionRows, kPassVisitRows});
}

// The agenda of 400 days from the first day of 2024, and the rows it reads:
// member names, exceptions, the booking counts of every lesson, the moves'
// overrides, courses, rooms and instructors, the series, then for the
// expiries the members not archived, the subscriptions with their
// suspensions and the entry passes' visits, and the certificates.
constexpr const char* kAgendaFrom = "2024-01-01";
constexpr const char* kAgendaTo = "2025-02-03";
constexpr const char* kNameRows = "SELECT id, last_name || ' ' || first_name FROM members";
constexpr const char* kExceptionRows =
    "SELECT series_id, original_date, action, date, start_time, duration_min, title, notes, done_at "
    "FROM agenda_exceptions ORDER BY original_date";
constexpr const char* kCountRows =
    "SELECT series_id, occurrence_date, coalesce(sum(status IN ('booked','no_show')), 0), "
    "coalesce(sum(status = 'waiting'), 0), "
    "coalesce(sum(status = 'booked' AND promoted_at IS NOT NULL AND notified_at IS NULL), 0) FROM crm_bookings "
    "GROUP BY series_id, occurrence_date";
constexpr const char* kMoveRows =
    "SELECT series_id, original_date, room_id, instructor_id, capacity FROM agenda_exceptions WHERE action = 'move'";
constexpr const char* kCourseRows = "SELECT id, name, color FROM crm_courses";
constexpr const char* kRoomRows = "SELECT id, name FROM crm_rooms";
constexpr const char* kInstructorRows = "SELECT id, name FROM crm_instructors";
constexpr const char* kSeriesRows = "SELECT * FROM agenda_series ORDER BY id";
constexpr const char* kActiveMemberRows = "SELECT id, first_name, last_name, phone FROM members WHERE archived_at IS NULL";

void BM_AgendaRange(benchmark::State& state) {
    std::size_t items = 0;
    // Once before the timing: the first answer of this size pays for the
    // process's first touch of that much memory.
    benchmark::DoNotOptimize(run("crm_agenda_range", {{"from", kAgendaFrom}, {"to", kAgendaTo}, {"today", kToday}}));
    for (auto _ : state) {
        json r = run("crm_agenda_range", {{"from", kAgendaFrom}, {"to", kAgendaTo}, {"today", kToday}});
        items = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["items"] = static_cast<double>(items);
}
void BM_AgendaRangeBaseline(benchmark::State& state) {
    sqlite3* c = studio().conn;
    for (auto _ : state)
        read_rows(c, {kNameRows, kExceptionRows, kCountRows, kMoveRows, kCourseRows, kRoomRows, kInstructorRows,
                      kSeriesRows, kActiveMemberRows, kSubscriptionRows, kPassVisitRows, kActiveMemberRows,
                      kCertificateRows});
}
// The same computation called directly, without the crm entry and the
// encoding of the answer: where the time of the first figure goes.
void BM_AgendaRangeNoAnswer(benchmark::State& state) {
    sqlite3* c = studio().conn;
    const std::int64_t from = *vt::crm::parse_date_text(kAgendaFrom);
    const std::int64_t to = *vt::crm::parse_date_text(kAgendaTo);
    const std::int64_t today = *vt::crm::parse_date_text(kToday);
    for (auto _ : state) {
        auto items = vt::crm::agenda_range(c, from, to, today);
        if (!items) std::abort();
        benchmark::DoNotOptimize(items);
    }
}
// The same series and exceptions read and expanded over the same days, with
// nothing else: no names, counts, expiries, items or answer.
void BM_AgendaRangeSeriesOnly(benchmark::State& state) {
    sqlite3* c = studio().conn;
    const std::int64_t from = *vt::crm::parse_date_text(kAgendaFrom);
    const std::int64_t to = *vt::crm::parse_date_text(kAgendaTo);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto series = vt::crm::load_all_series(c);
        auto exceptions = vt::crm::load_all_exceptions(c);
        if (!series || !exceptions) std::abort();
        entries = 0;
        for (const auto& s : *series) {
            auto rule = vt::crm::series_recurrence(s);
            if (!rule) std::abort();
            std::span<const vt::crm::SeriesException> ex;
            if (auto it = exceptions->find(s.id); it != exceptions->end()) ex = it->second;
            entries += vt::crm::series_entries_in_range(vt::crm::series_span(s), *rule, ex, from, to).size();
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// Resident memory: the peak since the last reset, and a reset of the peak.
std::int64_t peak_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}
std::int64_t current_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

json& exported() {
    static json doc;
    return doc;
}

void BM_Export(benchmark::State& state) {
    std::int64_t extra = 0;
    for (auto _ : state) {
        exported() = json();
        reset_peak();
        const std::int64_t before = current_kib();
        json doc = run("crm_export", nullptr);
        extra = std::max(extra, peak_kib() - before);
        state.PauseTiming();
        exported() = std::move(doc);
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = static_cast<double>(extra) / 1024.0;
}

void BM_Import(benchmark::State& state) {
    if (exported().is_null()) exported() = run("crm_export", nullptr);
    const json args = {{"data", exported()}};
    std::int64_t extra = 0;
    for (auto _ : state) {
        reset_peak();
        const std::int64_t before = current_kib();
        json r = run("crm_import", args);
        extra = std::max(extra, peak_kib() - before);
        benchmark::DoNotOptimize(r);
    }
    state.counters["peak_MiB"] = static_cast<double>(extra) / 1024.0;
}

BENCHMARK(BM_Monthly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthlyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtRisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtRiskBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubscriptionsExpiring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubscriptionsExpiringBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubscriptionsExpiringAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CertificatesExpiring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CertificatesExpiringBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CertificatesExpiringAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaRange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AgendaRangeNoAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaRangeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaRangeSeriesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    studio();  // seeding is not timed
    // The floors' indexes, as the program makes them at open (nothing to do
    // where it did).
    exec(studio().conn,
         "CREATE INDEX IF NOT EXISTS subscriptions_end ON subscriptions (end_date);"
         "CREATE INDEX IF NOT EXISTS subscriptions_pass_end ON subscriptions (end_date) WHERE entries_total IS NOT NULL;"
         "CREATE INDEX IF NOT EXISTS medical_certificates_expiry ON medical_certificates (expires_on); ANALYZE");
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char* what;
        const char* ours;
        const char* base;
        double max_ratio;
        double max_ms;
    };
    for (const Pair& p : {Pair{"monthly report, 12 months", "BM_Monthly", "BM_MonthlyBaseline", 1.3, 100.0},
                          Pair{"members at risk", "BM_AtRisk", "BM_AtRiskBaseline", 1.3, 50.0},
                          Pair{"expiring subscriptions", "BM_SubscriptionsExpiring", "BM_SubscriptionsExpiringBaseline", 1.5, 50.0},
                          Pair{"expiring certificates", "BM_CertificatesExpiring", "BM_CertificatesExpiringBaseline", 1.5, 50.0}}) {
        auto o = reporter.times.find(p.ours), b = reporter.times.find(p.base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = o->second / b->second;
        const bool ok = ratio <= p.max_ratio && o->second <= p.max_ms;
        std::printf("%s: %.1f ms against %.1f ms reading the same rows by hand, %.2fx (target at most %gx and %g ms)%s\n",
                    p.what, o->second, b->second, ratio, p.max_ratio, p.max_ms, ok ? "" : "  ABOVE TARGET");
    }
    for (const auto& [what, ours, base] :
         {std::tuple{"expiring subscriptions", "BM_SubscriptionsExpiring", "BM_SubscriptionsExpiringAllRows"},
          std::tuple{"expiring certificates", "BM_CertificatesExpiring", "BM_CertificatesExpiringAllRows"}}) {
        auto o = reporter.times.find(ours), b = reporter.times.find(base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("%s: %.1f ms against %.1f ms reading every member's rows (the earlier baseline), %.2fx\n", what,
                    o->second, b->second, o->second / b->second);
    }
    // A benchmark with a fixed number of iterations reports "<name>/iterations:<n>".
    auto time_of = [&](const std::string& name) -> double {
        for (const auto& [key, t] : reporter.times)
            if (key == name || key.rfind(name + "/", 0) == 0) return t;
        return 0;
    };
    if (const double o = time_of("BM_AgendaRange"), b = time_of("BM_AgendaRangeBaseline"),
        e = time_of("BM_AgendaRangeSeriesOnly");
        o > 0 && b > 0 && e > 0)
        std::printf("agenda range, 400 days: %.1f ms; against %.1f ms reading the same rows by hand, %.2fx; against "
                    "%.1f ms expanding the same series alone, %.2fx\n",
                    o, b, o / b, e, o / e);
    if (auto n = reporter.times.find("BM_AgendaRangeNoAnswer"); n != reporter.times.end())
        std::printf("agenda range, 400 days, without the crm entry and the encoding of its answer: %.1f ms\n", n->second);
    for (const char* name : {"BM_Export", "BM_Import"})
        if (const double t = time_of(name); t > 0)
            std::printf("%s of the whole studio: %.0f ms (peak memory in the counters above)\n",
                        name == std::string("BM_Export") ? "export" : "import", t);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
