// A member's lessons (crm_member_bookings) and the bookings to notify
// (crm_bookings_to_notify) through the whole crm entry, on a studio of the
// insights benchmark's sizes: 5,000 members, 300 weekly lesson series
// (Mondays and Wednesdays at 18:00, five rooms, every third series with a
// moved lesson) and 60,000 bookings, each on a real occurrence of its series
// (20 lessons of 10 bookings per series, in every status), every 50th
// booking promoted and not yet told; one member holds a booking in each of
// the 300 series on top.
//
// Each is timed, as the command layer asks for the answer (text the handler
// wrote stays text), against the same answer written by hand: one
// hand-written statement prepared once that reads the same rows (the
// bookings with their member, series, move and room; for the bookings to
// notify only those of the lessons from today on) with the lesson's day,
// time and title worked out in SQL, each row written as its JSON object
// straight from the columns, the objects sorted in memory (the start checks
// that these answers are the program's, byte for byte). As second figures,
// against stepping the same rows alone (and, for the bookings to notify,
// every promoted booking not yet told); and
// the statements one call runs are counted for a member with a dozen
// bookings and for the one with more than 300: the count must not grow with
// the member's bookings. Each figure is printed with its baseline from the
// same run and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "collector.h"
#include "crm/agenda/recurrence.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "crm/time.h"
#include "seed.h"
#include "store/db.h"
#include "wire/json_text.h"
#include "wire/record_text.h"

namespace {

using vt::bench::Insert;
using vt::bench::exec;
using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int kMembers = 5000;
constexpr int kSeries = 300;
constexpr int kLessonsPerSeries = 20;
constexpr int kBookingsPerLesson = 10;  // 300 x 20 x 10 = 60,000
constexpr int kRooms = 5;
constexpr int kHeavy = kMembers;  // the member with a booking in every series besides
constexpr const char* kToday = "2024-04-15";

fs::path bench_dir() {
    static const fs::path dir = vt::bench::make_bench_dir("vt-bookings-bench");
    return dir;
}

vt::store::Db& studio() {
    static std::unique_ptr<vt::store::Db> db = [] {
        vt::crm::install();
        auto d = vt::store::new_db_state(vt::Result<fs::path>(bench_dir() / "studio.db"));
        if (!d->conn) std::abort();
        sqlite3* c = d->conn;
        exec(c, "BEGIN");
        {
            Insert m(c, "INSERT INTO members (first_name, last_name, notes, created_at) "
                        "VALUES (?1, ?2, '', '2024-01-01T09:00:00Z')");
            for (int i = 1; i <= kMembers; ++i)
                m.t(1, "Nome" + std::to_string(i)).t(2, "Cognome" + std::to_string(i % 977)).go();
            for (int r = 1; r <= kRooms; ++r)
                exec(c, "INSERT INTO crm_rooms (name, created_at) VALUES ('Sala " + std::to_string(r) +
                            "', '2024-01-01T00:00:00Z')");
            exec(c, "INSERT INTO crm_courses (name, default_capacity, default_duration_min, created_at) "
                    "VALUES ('Pilates', 12, 60, '2024-01-01T00:00:00Z')");
        }
        const std::int64_t jan1 = *vt::crm::parse_date_text("2024-01-01");
        {
            Insert s(c, "INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, "
                        "interval, by_weekday, created_at, course_id, room_id, capacity) VALUES ('lesson', ?1, ?2, 0, "
                        "'18:00', 60, 'weekly', 1, 'MO,WE', '2024-01-01T00:00:00Z', 1, ?3, 12)");
            for (int i = 1; i <= kSeries; ++i)
                s.t(1, "Lezione " + std::to_string(i)).t(2, vt::crm::format_day(jan1 + i % 30)).i(3, 1 + i % kRooms).go();
        }
        auto series = vt::crm::load_all_series(c);
        if (!series || series->size() != static_cast<std::size_t>(kSeries)) std::abort();
        Insert move(c, "INSERT INTO agenda_exceptions (series_id, original_date, action, date, room_id, capacity) "
                       "VALUES (?1, ?2, 'move', ?3, ?4, 15)");
        Insert b(c, "INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, promoted_at, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, '2024-01-01T00:00:00Z')");
        static const char* kStatus[] = {"booked", "booked", "booked", "no_show", "waiting", "cancelled"};
        int k = 0;
        for (const auto& s : *series) {
            auto rule = vt::crm::series_recurrence(s);
            if (!rule) std::abort();
            // 20 lessons, every sixth one, over the year.
            const auto days = vt::crm::expand_recurrence(*rule, jan1, jan1 + 365, vt::crm::kNoLimit);
            std::vector<std::string> lessons;
            for (std::size_t i = 0; i < days.size() && lessons.size() < kLessonsPerSeries; i += 5)
                lessons.push_back(vt::crm::format_day(days[i]));
            if (lessons.size() != kLessonsPerSeries) std::abort();
            if (s.id % 3 == 0)
                move.i(1, s.id).t(2, lessons[3]).t(3, vt::crm::format_day(*vt::crm::parse_date_text(lessons[3]) + 1))
                    .i(4, 1 + (s.id + 1) % kRooms).go();
            for (int l = 0; l < kLessonsPerSeries; ++l)
                for (int n = 0; n < kBookingsPerLesson; ++n, ++k) {
                    const char* status = kStatus[k % 6];
                    const bool promoted = k % 50 == 0;
                    b.i(1, s.id).t(2, lessons[l]).i(3, 1 + (s.id * 37 + l * kBookingsPerLesson + n) % (kMembers - 1));
                    b.t(4, promoted ? "booked" : status);
                    if (promoted) b.t(5, "2024-01-02T00:00:00Z");
                    else b.n(5);
                    b.go();
                }
            b.i(1, s.id).t(2, lessons[kLessonsPerSeries - 1 - s.id % 8]).i(3, kHeavy).t(4, "booked").n(5).go();
        }
        exec(c, "COMMIT");
        exec(c, "ANALYZE");
        return d;
    }();
    return *db;
}

std::chrono::system_clock::time_point fixed_clock() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1713182400));  // 2024-04-15T12:00:00Z
}

// The answer as the command layer asks for it (Text: an answer the handler
// wrote as text stays text), or as a value to look into.
json run(const char* cmd, const json& args, vt::crm::AnswerForm form = vt::crm::AnswerForm::Text) {
    auto r = vt::crm::crm(studio(), cmd, args, fixed_clock, form);
    if (!r) {
        std::fprintf(stderr, "bench: %s: %s %s\n", cmd, r.error().code.c_str(), r.error().message.c_str());
        std::abort();
    }
    return std::move(*r);
}

// A member with a dozen bookings, walking through them call after call.
std::int64_t member_of(std::int64_t call) { return 1 + (call * 13) % (kMembers - 1); }

// The same rows by hand: each booking with its member's name, its series,
// the move of its lesson and the room, in one statement per call, prepared
// once. A member's bookings through the index on the member; the bookings to
// notify of the lessons from today (?1) on, through the index of their days,
// and those of earlier lessons moved to today or later, through the index of
// the moves' days.
#define VT_BY_HAND                                                                                                   \
    "SELECT b.id, b.series_id, b.occurrence_date, b.member_id, m.last_name || ' ' || m.first_name, b.status, "      \
    "b.forced, b.promoted_at, b.notified_at, b.created_at, b.cancelled_at, b.attended_at, s.kind, s.start_date, "   \
    "s.freq, s.interval, s.by_weekday, s.until_date, s.count, s.title, s.start_time, s.room_id, e.action, e.date, " \
    "e.start_time, e.title, r.name FROM crm_bookings b JOIN members m ON m.id = b.member_id JOIN agenda_series s "  \
    "ON s.id = b.series_id "
#define VT_MOVE_AND_ROOM                                                                                         \
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "       \
    "LEFT JOIN crm_rooms r ON r.id = coalesce(e.room_id, s.room_id) "
#define VT_TO_NOTIFY "b.status = 'booked' AND b.promoted_at IS NOT NULL AND b.notified_at IS NULL"
constexpr const char* kMemberByHand = VT_BY_HAND VT_MOVE_AND_ROOM "WHERE b.member_id = ?1 AND b.status <> 'cancelled'";
constexpr const char* kNotifyByHand =
    VT_BY_HAND VT_MOVE_AND_ROOM "WHERE " VT_TO_NOTIFY " AND b.occurrence_date >= ?1 UNION ALL " VT_BY_HAND
    "JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "
    "LEFT JOIN crm_rooms r ON r.id = coalesce(e.room_id, s.room_id) WHERE e.action = 'move' AND e.date >= ?1 AND "
    "b.occurrence_date < ?1 AND " VT_TO_NOTIFY;
// The earlier floor of the bookings to notify, kept as a second figure:
// every promoted booking not yet told, whatever its day.
constexpr const char* kEveryToNotifyByHand = VT_BY_HAND VT_MOVE_AND_ROOM "WHERE " VT_TO_NOTIFY;
#undef VT_BY_HAND
#undef VT_MOVE_AND_ROOM
#undef VT_TO_NOTIFY

// The statement, prepared at its first use, with ?1 bound to the member, or
// to today.
sqlite3_stmt* bound_by_hand(const char* sql, std::int64_t member) {
    static std::map<const char*, sqlite3_stmt*> kept;
    sqlite3_stmt*& st = kept[sql];
    if (!st && sqlite3_prepare_v2(studio().conn, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    if (member) sqlite3_bind_int64(st, 1, member);
    else sqlite3_bind_text(st, 1, kToday, -1, SQLITE_STATIC);
    return st;
}

// Steps the statement; the rows.
std::size_t read_by_hand(const char* sql, std::int64_t member) {
    sqlite3_stmt* st = bound_by_hand(sql, member);
    std::size_t rows = 0, bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int col = 0; col < sqlite3_column_count(st); ++col)
            if (const unsigned char* t = sqlite3_column_text(st, col)) bytes += static_cast<std::size_t>(t[0]);
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// The size of an answer's text (or of the value's dump).
std::size_t answer_bytes(json& r) {
    if (const std::string* text = vt::wire::json_text_of(r)) return text->size();
    return r.dump().size();
}

// The answer by hand: the same rows with the lesson's day, time, title and
// room worked out in SQL (a move's own day, time and title where it has
// them, skipped lessons left out), in one statement per call prepared once,
// each row written as its JSON object straight from the columns' texts; then
// the objects in order of the lesson's day and time (bookings of lessons at
// the same time in order of creation) and, for a member, split into the
// lessons ahead and the past ones (latest first), 20 of each.
#define VT_ANSWER_BY_HAND                                                                                          \
    "SELECT b.id, b.series_id, b.occurrence_date, b.member_id, m.last_name || ' ' || m.first_name, b.status, "     \
    "b.forced, b.promoted_at, b.notified_at, b.created_at, b.cancelled_at, b.attended_at, "                          \
    "CASE WHEN e.action = 'move' THEN coalesce(e.date, b.occurrence_date) ELSE b.occurrence_date END AS day, "       \
    "coalesce(CASE WHEN e.action = 'move' THEN e.start_time END, s.start_time, ''), "                                \
    "coalesce(CASE WHEN e.action = 'move' THEN e.title END, s.title), r.name, "                                      \
    "b.status = 'booked' AND b.promoted_at IS NOT NULL AND b.notified_at IS NULL FROM crm_bookings b "               \
    "JOIN members m ON m.id = b.member_id JOIN agenda_series s ON s.id = b.series_id "                               \
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "            \
    "LEFT JOIN crm_rooms r ON r.id = coalesce(CASE WHEN e.action = 'move' THEN e.room_id END, s.room_id) "
#define VT_NOT_SKIPPED "(e.action IS NULL OR e.action <> 'skip')"
#define VT_TO_NOTIFY "b.status = 'booked' AND b.promoted_at IS NOT NULL AND b.notified_at IS NULL"
constexpr const char* kMemberAnswerByHand =
    VT_ANSWER_BY_HAND "WHERE b.member_id = ?1 AND b.status <> 'cancelled' AND " VT_NOT_SKIPPED;
constexpr const char* kNotifyAnswerByHand =
    VT_ANSWER_BY_HAND "WHERE " VT_TO_NOTIFY " AND b.occurrence_date >= ?1 AND " VT_NOT_SKIPPED " AND day >= ?1 "
    "UNION ALL " VT_ANSWER_BY_HAND "WHERE e.action = 'move' AND e.date >= ?1 AND b.occurrence_date < ?1 AND " VT_TO_NOTIFY;
#undef VT_ANSWER_BY_HAND
#undef VT_NOT_SKIPPED
#undef VT_TO_NOTIFY

struct ObjectByHand {
    std::string day, time, created;
    std::int64_t id;
    std::size_t from, to;  // in the text of all objects
};

void text_or_null(std::string& out, sqlite3_stmt* st, int col) {
    if (const unsigned char* t = sqlite3_column_text(st, col))
        vt::wire::append_json_string(out, {reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, col))});
    else out += "null";
}

// Every row's object, written one after the other into `text`.
std::vector<ObjectByHand> objects_by_hand(const char* sql, std::int64_t member, std::string& text) {
    sqlite3_stmt* st = bound_by_hand(sql, member);
    std::vector<ObjectByHand> out;
    auto view = [&](int col) {
        const unsigned char* t = sqlite3_column_text(st, col);
        return std::string_view(t ? reinterpret_cast<const char*>(t) : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
    };
    auto integer = [&](int col) { text += std::to_string(sqlite3_column_int64(st, col)); };
    while (sqlite3_step(st) == SQLITE_ROW) {
        ObjectByHand o{std::string(view(12)), std::string(view(13)), std::string(view(9)), sqlite3_column_int64(st, 0), text.size(), 0};
        text += "{\"attendedAt\":";
        text_or_null(text, st, 11);
        text += ",\"cancelledAt\":";
        text_or_null(text, st, 10);
        text += ",\"createdAt\":";
        vt::wire::append_json_string(text, view(9));
        text += ",\"date\":";
        vt::wire::append_json_string(text, view(12));
        text += ",\"forced\":[";
        const std::string_view forced = view(6);
        bool first = true;
        for (std::size_t start = 0; start <= forced.size();) {
            std::size_t comma = forced.find(',', start);
            if (comma == std::string_view::npos) comma = forced.size();
            if (comma > start) {
                if (!first) text += ',';
                first = false;
                vt::wire::append_json_string(text, forced.substr(start, comma - start));
            }
            start = comma + 1;
        }
        text += "],\"id\":";
        integer(0);
        text += ",\"memberId\":";
        integer(3);
        text += ",\"memberName\":";
        vt::wire::append_json_string(text, view(4));
        text += ",\"notifiedAt\":";
        text_or_null(text, st, 8);
        text += ",\"occurrenceDate\":";
        vt::wire::append_json_string(text, view(2));
        text += ",\"promotedAt\":";
        text_or_null(text, st, 7);
        text += ",\"roomName\":";
        text_or_null(text, st, 15);
        text += ",\"seriesId\":";
        integer(1);
        text += ",\"startTime\":";
        vt::wire::append_json_string(text, view(13));
        text += ",\"status\":";
        vt::wire::append_json_string(text, view(5));
        text += ",\"title\":";
        vt::wire::append_json_string(text, view(14));
        text += sqlite3_column_int(st, 16) ? ",\"toNotify\":true}" : ",\"toNotify\":false}";
        o.to = text.size();
        out.push_back(std::move(o));
    }
    sqlite3_reset(st);
    return out;
}

bool sooner(const ObjectByHand* a, const ObjectByHand* b) {
    return std::tie(a->day, a->time, a->created, a->id) < std::tie(b->day, b->time, b->created, b->id);
}

void list_by_hand(std::string& out, const std::vector<const ObjectByHand*>& objects, const std::string& text) {
    out += '[';
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i) out += ',';
        out.append(text, objects[i]->from, objects[i]->to - objects[i]->from);
    }
    out += ']';
}

std::string member_answer_by_hand(std::int64_t member) {
    std::string text;
    const auto objects = objects_by_hand(kMemberAnswerByHand, member, text);
    std::vector<const ObjectByHand*> ahead, past;
    for (const auto& o : objects) (o.day < kToday ? past : ahead).push_back(&o);
    std::sort(ahead.begin(), ahead.end(), sooner);
    std::sort(past.begin(), past.end(), [](const ObjectByHand* a, const ObjectByHand* b) {
        return std::tie(b->day, b->time, a->created, a->id) < std::tie(a->day, a->time, b->created, b->id);
    });
    if (ahead.size() > 20) ahead.resize(20);
    if (past.size() > 20) past.resize(20);
    std::string out = "{\"past\":";
    list_by_hand(out, past, text);
    out += ",\"upcoming\":";
    list_by_hand(out, ahead, text);
    out += '}';
    return out;
}

std::string notify_answer_by_hand() {
    std::string text;
    const auto objects = objects_by_hand(kNotifyAnswerByHand, 0, text);
    std::vector<const ObjectByHand*> order;
    order.reserve(objects.size());
    for (const auto& o : objects) order.push_back(&o);
    std::sort(order.begin(), order.end(), sooner);
    std::string out;
    out.reserve(text.size() + order.size() + 2);
    list_by_hand(out, order, text);
    return out;
}

void BM_MemberBookings(benchmark::State& state) {
    std::int64_t call = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        json r = run("crm_member_bookings", {{"memberId", member_of(call++)}, {"today", kToday}});
        bytes += answer_bytes(r);
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    std::size_t listed = 0;
    for (std::int64_t i = 0; i < 64; ++i) {
        json r = run("crm_member_bookings", {{"memberId", member_of(i)}, {"today", kToday}}, vt::crm::AnswerForm::Value);
        listed += r["upcoming"].size() + r["past"].size();
    }
    state.counters["listed"] = static_cast<double>(listed) / 64;
}

void BM_MemberBookingsBaseline(benchmark::State& state) {
    std::int64_t call = 0;
    std::size_t rows = 0;
    for (auto _ : state) rows += read_by_hand(kMemberByHand, member_of(call++));
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_MemberBookingsAnswerByHand(benchmark::State& state) {
    std::int64_t call = 0;
    std::size_t bytes = 0;
    for (auto _ : state) bytes += member_answer_by_hand(member_of(call++)).size();
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_ToNotify(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        json r = run("crm_bookings_to_notify", {{"today", kToday}});
        bytes = answer_bytes(r);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["listed"] =
        static_cast<double>(run("crm_bookings_to_notify", {{"today", kToday}}, vt::crm::AnswerForm::Value).size());
}

void BM_ToNotifyBaseline(benchmark::State& state) {
    std::size_t rows = 0;
    for (auto _ : state) rows = read_by_hand(kNotifyByHand, 0);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ToNotifyAnswerByHand(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = notify_answer_by_hand().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ToNotifyEveryRow(benchmark::State& state) {
    std::size_t rows = 0;
    for (auto _ : state) rows = read_by_hand(kEveryToNotifyByHand, 0);
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_MemberBookings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberBookingsAnswerByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberBookingsBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNotify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNotifyAnswerByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNotifyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToNotifyEveryRow)->Unit(benchmark::kMillisecond);

// The statements one call runs on the connection.
int statements_of(const char* cmd, const json& args) {
    int count = 0;
    sqlite3* c = studio().conn;
    sqlite3_trace_v2(
        c, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void*, void*) {
            ++*static_cast<int*>(ctx);
            return 0;
        },
        &count);
    run(cmd, args);
    sqlite3_trace_v2(c, 0, nullptr, nullptr);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    studio();  // seeding is not timed
    // The floors' indexes, as the program makes them at open (nothing to do
    // where it did).
    exec(studio().conn,
         "CREATE INDEX IF NOT EXISTS crm_bookings_to_notify_day ON crm_bookings (occurrence_date) "
         "WHERE status = 'booked' AND promoted_at IS NOT NULL AND notified_at IS NULL;"
         "CREATE INDEX IF NOT EXISTS agenda_exceptions_moved_to ON agenda_exceptions (date) WHERE action = 'move'; ANALYZE");
    // The floors write the program's answers.
    std::size_t differ = 0;
    for (std::int64_t call = 0; call < 64; ++call) {
        json r = run("crm_member_bookings", {{"memberId", member_of(call)}, {"today", kToday}});
        if (const std::string* text = vt::wire::json_text_of(r); !text || *text != member_answer_by_hand(member_of(call)))
            ++differ;
    }
    json notify = run("crm_bookings_to_notify", {{"today", kToday}});
    if (const std::string* text = vt::wire::json_text_of(notify); !text || *text != notify_answer_by_hand()) ++differ;
    std::printf("answers written by hand that differ from the program's: %zu of 65%s\n", differ,
                differ ? "  FLOOR NOT THE SAME ANSWER" : "");
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char* what;
        const char* ours;
        const char* base;
        const char* unit;
    };
    for (const Pair& p :
         {Pair{"a member's lessons (crm_member_bookings)", "BM_MemberBookings", "BM_MemberBookingsAnswerByHand", "us"},
          Pair{"bookings to notify (crm_bookings_to_notify)", "BM_ToNotify", "BM_ToNotifyAnswerByHand", "ms"}}) {
        auto o = reporter.times.find(p.ours), b = reporter.times.find(p.base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = o->second / b->second;
        std::printf("%s: %.3f %s per call against %.3f %s writing the same answer by hand, %.2fx (target at most 1.5x)%s\n",
                    p.what, o->second, p.unit, b->second, p.unit, ratio, ratio <= 1.5 ? "" : "  ABOVE TARGET");
    }
    for (const Pair& p : {Pair{"a member's lessons", "BM_MemberBookings", "BM_MemberBookingsBaseline", "us"},
                          Pair{"bookings to notify", "BM_ToNotify", "BM_ToNotifyBaseline", "ms"}}) {
        auto o = reporter.times.find(p.ours), b = reporter.times.find(p.base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("%s: %.3f %s per call against %.3f %s reading the same rows alone by hand (the earlier baseline), %.2fx\n",
                    p.what, o->second, p.unit, b->second, p.unit, o->second / b->second);
    }
    if (auto o = reporter.times.find("BM_ToNotify"), b = reporter.times.find("BM_ToNotifyEveryRow");
        o != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("bookings to notify: %.3f ms against %.3f ms reading every promoted booking not yet told by hand "
                    "(the earlier baseline), %.2fx\n",
                    o->second, b->second, o->second / b->second);
    const json light = {{"memberId", member_of(0)}, {"today", kToday}};
    const json heavy = {{"memberId", kHeavy}, {"today", kToday}};
    const std::size_t light_n = read_by_hand(kMemberByHand, member_of(0));
    const std::size_t heavy_n = read_by_hand(kMemberByHand, kHeavy);
    const int light_st = statements_of("crm_member_bookings", light);
    const int heavy_st = statements_of("crm_member_bookings", heavy);
    std::printf("statements per crm_member_bookings call: %d for a member with %zu live bookings, %d with %zu%s\n",
                light_st, light_n, heavy_st, heavy_n, light_st == heavy_st ? "" : "  GROWS WITH THE BOOKINGS");
    std::printf("statements per crm_bookings_to_notify call: %d for %zu bookings to notify\n",
                statements_of("crm_bookings_to_notify", {{"today", kToday}}), read_by_hand(kNotifyByHand, 0));
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
