#include "crm/int_text.h"
#include "crm/insights/activity.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

#include "crm/settings/settings.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Both booking queries end with this: only places held, a moved occurrence
// on its new day (skip and keep exceptions are not joined).
#define VT_BOOKINGS_FRAGMENT                                                                                      \
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date AND " \
    "e.action = 'move' WHERE b.status IN ('booked','no_show')"

constexpr const char* kLessonAttendance =
    "SELECT b.member_id, COALESCE(e.date, b.occurrence_date), b.status, b.attended_at IS NOT NULL "
    "FROM crm_bookings b " VT_BOOKINGS_FRAGMENT;
constexpr const char* kLessonFill =
    "SELECT COALESCE(e.date, b.occurrence_date), count(*), COALESCE(e.capacity, s.capacity, 0) "
    "FROM crm_bookings b JOIN agenda_series s ON s.id = b.series_id " VT_BOOKINGS_FRAGMENT
    " GROUP BY b.series_id, b.occurrence_date";
// A document that is not JSON gives no start rather than failing the query;
// an entry without a start gives no day that reads and is dropped.
constexpr const char* kWorkouts =
    "SELECT m.id, substr(CASE WHEN json_valid(e.doc) THEN json_extract(e.doc, '$.startedAt') END, 1, 10) "
    "FROM entries e JOIN members m ON m.athlete_key = e.vault_id WHERE m.archived_at IS NULL";
constexpr const char* kVisits = "SELECT member_id, at, direction FROM crm_visits ORDER BY member_id, at, id";
// The visits of a range of days, paired as kVisits pairs them: an entry and
// its exit share a day, so nothing outside the range comes between them.
// When every stored time is in the range, the whole table is read instead:
// walking the member index without a filter is the cheaper plan.
constexpr const char* kVisitsAllBetween =
    "SELECT (SELECT min(at) FROM crm_visits) >= ?1 AND (SELECT max(at) FROM crm_visits) < ?2";
constexpr const char* kVisitsBetween =
    "SELECT member_id, at, direction FROM crm_visits WHERE at >= ?1 AND at < ?2 ORDER BY member_id, at, id";

// Visit times are compared as text with day bounds: a time whose first ten
// characters read as a day sorts against "YYYY-MM-DD" as that day does.
constexpr const char* kVisitDaysBetween =
    "SELECT member_id, substr(at, 1, 10) FROM crm_visits WHERE direction = 'in' AND at >= ?1 AND at < ?2";
constexpr const char* kLatestVisitBefore =
    "SELECT substr(at, 1, 10) FROM crm_visits WHERE member_id = ?1 AND at < ?2 AND direction = 'in' ORDER BY at DESC";

#undef VT_BOOKINGS_FRAGMENT

// The text a visit time is compared with to find the days from `day` on:
// below every stored day it bounds nothing, above every one it bounds all.
std::string day_bound(std::int64_t day) {
    static const std::int64_t kFirst = *days_from_civil_checked(1, 1, 1);
    static const std::int64_t kLast = *days_from_civil_checked(9999, 12, 31);
    if (day < kFirst) return {};
    if (day > kLast) return "~";
    return format_day(day);
}

std::string_view text_at(const Stmt& st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
    if (!p) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), col))};
}

// Runs a prepared statement to its end, calling on_row for each row.
template <class F>
CmdResult<void> each_row(Stmt& st, F&& on_row) {
    for (;;) {
        auto row = st.step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        on_row();
    }
}

}  // namespace

std::optional<std::int64_t> visit_second_of_day(std::string_view at) {
    if (at.size() <= 11) return std::nullopt;
    std::string_view rest = at.substr(11);
    std::string_view parts[3];
    std::size_t n = 0;
    while (n < 2) {
        auto colon = rest.find(':');
        if (colon == std::string_view::npos) break;
        parts[n++] = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    parts[n++] = rest;
    if (n < 2) return std::nullopt;
    auto h = parse_setting_int(parts[0]);
    auto m = parse_setting_int(parts[1]);
    if (!h || !m) return std::nullopt;
    std::int64_t s = 0;
    if (n == 3) {
        auto sec = parse_setting_int(parts[2]);
        if (!sec) return std::nullopt;
        s = *sec;
    }
    std::int64_t out = 0, part = 0;
    if (__builtin_mul_overflow(*h, 3600, &out) || __builtin_mul_overflow(*m, 60, &part) ||
        __builtin_add_overflow(out, part, &out) || __builtin_add_overflow(out, s, &out))
        return std::nullopt;
    return out;
}

CmdResult<std::vector<BookedLesson>> load_lesson_attendance(sqlite3* conn, std::int64_t today) {
    auto settings = load_crm_settings(conn);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::optional<std::int64_t> since;
    if (settings->checkin_attendance_enabled) {
        auto text = get_setting(conn, setting_key::kCheckinAttendanceSince);
        if (!text) return std::unexpected(std::move(text.error()));
        if (*text) since = parse_date_text(**text);
    }

    auto st = Stmt::prepare(conn, kLessonAttendance);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<BookedLesson> out;
    auto done = each_row(*st, [&] {
        auto day = parse_date_text(text_at(*st, 1));
        if (!day) return;
        const std::string_view status = text_at(*st, 2);
        const bool attended = st->column_int(3) != 0;
        bool missed = status == "no_show";
        if (!missed && status == "booked" && !attended && *day < today && since && *day >= *since) missed = true;
        out.push_back(BookedLesson{st->column_int(0), *day, missed});
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::vector<LessonFill>> monthly_lesson_fill(sqlite3* conn) {
    auto st = Stmt::prepare(conn, kLessonFill);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<LessonFill> out;
    auto done = each_row(*st, [&] {
        auto day = parse_date_text(text_at(*st, 0));
        if (!day) return;
        out.push_back(LessonFill{*day, st->column_int(1), st->column_int(2)});
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::vector<WorkoutDay>> workouts_from_store(sqlite3* conn) {
    auto st = Stmt::prepare(conn, kWorkouts);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<WorkoutDay> out;
    auto done = each_row(*st, [&] {
        auto day = parse_date_text(text_at(*st, 1));
        if (!day) return;
        out.push_back(WorkoutDay{st->column_int(0), *day});
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::vector<VisitStay>> visit_days_between(sqlite3* conn, std::int64_t from, std::int64_t to) {
    std::vector<VisitStay> out;
    if (to < from) return out;
    auto st = Stmt::prepare(conn, kVisitDaysBetween);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(day_bound(from), day_bound(to + 1));
    auto done = each_row(*st, [&] {
        auto day = parse_date_text(text_at(*st, 1));
        if (!day || *day < from || *day > to) return;
        out.push_back(VisitStay{st->column_int(0), *day, std::nullopt});
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::optional<std::int64_t>> latest_visit_day_before(sqlite3* conn, std::int64_t member,
                                                               std::int64_t before) {
    auto st = Stmt::prepare(conn, kLatestVisitBefore);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(member, day_bound(before));
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return std::optional<std::int64_t>{};
        if (auto day = parse_date_text(text_at(*st, 0)); day && *day < before) return day;
    }
}

namespace {

CmdResult<std::vector<VisitStay>> stays_of(sqlite3* conn, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    if (range) {
        auto all = Stmt::prepare(conn, kVisitsAllBetween);
        if (!all) return std::unexpected(std::move(all.error()));
        all->bind_all(day_bound(range->first), day_bound(range->second + 1));
        auto row = all->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (*row && all->column_int(0) != 0) range.reset();
    }
    auto st = Stmt::prepare(conn, range ? kVisitsBetween : kVisits);
    if (!st) return std::unexpected(std::move(st.error()));
    if (range) st->bind_all(day_bound(range->first), day_bound(range->second + 1));

    struct Open {
        std::size_t index;
        std::int64_t member;
        std::int64_t day;
        std::int64_t second;
    };
    std::optional<Open> open;
    std::vector<VisitStay> out;
    auto done = each_row(*st, [&] {
        const std::string_view at = text_at(*st, 1);
        if (at.size() < 10) return;
        auto day = parse_date_text(at.substr(0, 10));
        if (!day) return;
        const std::int64_t member = st->column_int(0);
        const auto second = visit_second_of_day(at);
        if (text_at(*st, 2) == "in") {
            out.push_back(VisitStay{member, *day, std::nullopt});
            open.reset();
            if (second) open = Open{out.size() - 1, member, *day, *second};
            return;
        }
        if (open && open->member == member && open->day == *day && second && *second >= open->second) {
            std::int64_t diff = 0;
            if (!__builtin_sub_overflow(*second, open->second, &diff) && !__builtin_add_overflow(diff, 30, &diff))
                out[open->index].minutes = diff / 60;
        }
        open.reset();
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

}  // namespace

CmdResult<std::vector<VisitStay>> activity_from_visits(sqlite3* conn) { return stays_of(conn, std::nullopt); }

CmdResult<std::vector<VisitStay>> activity_from_visits_between(sqlite3* conn, std::int64_t from, std::int64_t to) {
    if (to < from) return std::vector<VisitStay>{};
    return stays_of(conn, std::pair{from, to});
}

}  // namespace vt::crm
