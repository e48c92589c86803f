// Attendance from check-ins (attendance.h, day_marks.h).
#include "crm/attendance/attendance.h"

#include <atomic>
#include <vector>

#include "crm/attendance/day_marks.h"
#include "crm/settings/settings.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Keeps the attended_at mark of bookings in step with a member's incoming visits. The refresh and
// backfill functions reduce their input to pairs of member and day and pass each to
// mark_attended_for_day, which checks the setting before mark_day recomputes that day's bookings.
// Since the mark is derived afresh each time, repeating a call changes nothing, and a mark that no
// longer holds is removed. Lesson times come through a loader shared by the whole process, which
// must be set first: without it no booking has a window and existing marks are cleared.
constexpr const char* kDayEntries =
    "SELECT at FROM crm_visits WHERE member_id = ?1 AND substr(at,1,10) = ?2 AND direction = 'in' ORDER BY at, id";
// A moved occurrence counts on its new day. The 'move' test belongs in the ON clause: in WHERE it
// would drop the bookings that have no move. The status is not filtered, so that bookings no
// longer booked can lose their mark.
constexpr const char* kMemberDayBookings =
    "SELECT b.id, b.series_id, b.occurrence_date, b.status, b.attended_at FROM crm_bookings b "
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "
    "AND e.action = 'move' WHERE b.member_id = ?1 AND COALESCE(e.date, b.occurrence_date) = ?2";
constexpr const char* kSetMark = "UPDATE crm_bookings SET attended_at = ?1 WHERE id = ?2";
constexpr const char* kBookingMemberDay =
    "SELECT b.member_id, COALESCE(e.date, b.occurrence_date) FROM crm_bookings b "
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "
    "AND e.action = 'move' WHERE b.id = ?1";
// Later days are included only where a mark is already stored, so that a lesson moved into the
// future can have its old mark cleared.
constexpr const char* kSeriesMemberDays =
    "SELECT b.member_id, COALESCE(e.date, b.occurrence_date) FROM crm_bookings b "
    "LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "
    "AND e.action = 'move' WHERE b.series_id = ?1 AND b.status <> 'cancelled' "
    "AND (COALESCE(e.date, b.occurrence_date) <= ?2 OR b.attended_at IS NOT NULL)";
constexpr const char* kMembersOfDay = "SELECT DISTINCT member_id FROM crm_visits WHERE at >= ?1 AND at < ?2";

constexpr std::int64_t kEarlySeconds = 1800;

std::atomic<LessonTimesLoader> g_lesson_loader{nullptr};

struct DayBooking {
    std::int64_t id = 0;
    std::int64_t series_id = 0;
    std::string occurrence_date;
    std::string status;
    std::optional<std::string> attended_at;
};

// A two-character piece as a standard integer parser reads it: two digits,
// or a sign and one digit.
std::optional<std::int64_t> two_chars(std::string_view s) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (s.size() != 2) return std::nullopt;
    if (digit(s[0]) && digit(s[1])) return (s[0] - '0') * 10 + (s[1] - '0');
    // "+5" gives 5 and "-5" gives -5.
    if ((s[0] == '+' || s[0] == '-') && digit(s[1])) return s[0] == '-' ? -(s[1] - '0') : s[1] - '0';
    return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

CmdResult<bool> attendance_on(sqlite3* conn) {
    auto settings = load_crm_settings(conn);
    if (!settings) return std::unexpected(std::move(settings.error()));
    return settings->checkin_attendance_enabled;
}

CmdResult<void> mark_day(sqlite3* conn, std::int64_t member_id, std::string_view day) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    auto read = Stmt(conn, kDayEntries, member_id, day).each([&](const SqlRow& row) {
        // A visit whose time cannot be read is left out instead of failing the whole day.
        if (auto e = visit_time_of_day(row.column_view(0))) entries.push_back(std::move(*e));
    });
    if (!read) return read;

    auto bookings = Stmt(conn, kMemberDayBookings, member_id, day).all([](const SqlRow& r) {
        return DayBooking{r.column_int(0), r.column_int(1), r.column_text(2), r.column_text(3), r.column_opt_text(4)};
    });
    if (!bookings) return std::unexpected(std::move(bookings.error()));

    for (const auto& b : *bookings) {
        std::optional<std::string> mark;
        // Any other status leaves the mark unset, which clears a stored one below.
        if (b.status == "booked")
            if (auto w = lesson_attendance_window(conn, b.series_id, b.occurrence_date))
                for (const auto& [at, seconds] : entries)
                    if (seconds >= w->start && seconds <= w->end) {
                        mark = at;
                        break;
                    }
        // NULL and empty text both count as no mark, so neither is rewritten as the other and
        // unchanged bookings cause no UPDATE.
        const bool stored_empty = !b.attended_at || b.attended_at->empty();
        const bool new_empty = !mark || mark->empty();
        if ((stored_empty && new_empty) || (b.attended_at && mark && *b.attended_at == *mark)) continue;
        if (auto r = Stmt(conn, kSetMark, mark, b.id).run(); !r) return r;
    }
    return {};
}

}  // namespace

void set_lesson_times_loader(LessonTimesLoader loader) { g_lesson_loader.store(loader); }

std::optional<std::pair<std::string, std::int64_t>> visit_time_of_day(std::string_view at) {
    // Sixteen characters reach the end of the minutes in "YYYY-MM-DDTHH:MM". Seconds are read only
    // from nineteen on, otherwise they are 0. "2024-05-06T17:45:30" gives 61200 + 2700 + 30 =
    // 63930.
    if (at.size() < 16) return std::nullopt;
    auto hours = two_chars(at.substr(11, 2));
    auto minutes = two_chars(at.substr(14, 2));
    if (!hours || !minutes) return std::nullopt;
    std::int64_t seconds = 0;
    if (at.size() >= 19) {
        auto s = two_chars(at.substr(17, 2));
        if (!s) return std::nullopt;
        seconds = *s;
    }
    return std::pair{std::string(at), *hours * 3600 + *minutes * 60 + seconds};
}

std::optional<AttendanceWindow> lesson_attendance_window(sqlite3* conn, std::int64_t series_id,
                                                         std::string_view occurrence_date) {
    auto day = parse_date_text(occurrence_date);
    if (!day) return std::nullopt;
    LessonTimesLoader loader = g_lesson_loader.load();
    if (!loader) return std::nullopt;
    auto lesson = loader(conn, series_id, *day, *day);
    // A failed lookup means no window, not an error, so one unreadable lesson does not stop the
    // member's other bookings.
    if (!lesson) return std::nullopt;
    const std::string& t = lesson->start_time;
    if (t.size() != 5 || !is_digit(t[0]) || !is_digit(t[1]) || t[2] != ':' || !is_digit(t[3]) || !is_digit(t[4]))
        return std::nullopt;
    const std::int64_t h = (t[0] - '0') * 10 + (t[1] - '0');
    const std::int64_t m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    const std::int64_t start_minute = h * 60 + m;
    // Seconds from midnight of the lesson's day: 18:00 for 60 minutes gives 63000 to 68400, so an
    // entry at 63930 counts. The start is negative for lessons before 00:30, which the signed
    // comparison handles.
    return AttendanceWindow{start_minute * 60 - kEarlySeconds, (start_minute + lesson->duration_minutes) * 60};
}

CmdResult<void> mark_attended_for_day(sqlite3* conn, std::int64_t member_id, std::string_view day) {
    auto on = attendance_on(conn);
    if (!on) return std::unexpected(std::move(on.error()));
    // With the setting off, stored marks stay as they are.
    if (!*on) return {};
    return mark_day(conn, member_id, day);
}

CmdResult<void> refresh_attendance_for_booking(sqlite3* conn, std::int64_t booking_id) {
    auto found = Stmt(conn, kBookingMemberDay, booking_id).one([](const SqlRow& r) {
        return MemberDay{r.column_int(0), r.column_text(1)};
    });
    if (!found) return std::unexpected(std::move(found.error()));
    // An unknown booking id is a success with nothing to do.
    if (!*found) return {};
    return mark_attended_for_day(conn, (*found)->first, (*found)->second);
}

// The days reflect the moves stored at the time of the call, so a caller about to change a series
// must collect the old days beforehand.
CmdResult<MemberDays> series_booking_member_days(sqlite3* conn, const std::vector<std::int64_t>& series_ids,
                                                 std::int64_t day) {
    const std::string text = format_day(day);
    MemberDays out;
    for (std::int64_t series : series_ids) {
        auto done = Stmt(conn, kSeriesMemberDays, series, text).each([&](const SqlRow& r) {
            out.emplace(r.column_int(0), r.column_text(1));
        });
        if (!done) return std::unexpected(std::move(done.error()));
    }
    return out;
}

CmdResult<void> refresh_attendance_pairs(sqlite3* conn, const MemberDays& pairs) {
    if (pairs.empty()) return {};
    auto on = attendance_on(conn);
    if (!on) return std::unexpected(std::move(on.error()));
    // Asked once here to spare the loop when the setting is off; each pair still checks it again.
    if (!*on) return {};
    for (const auto& [member, day] : pairs)
        if (auto r = mark_attended_for_day(conn, member, day); !r) return r;
    return {};
}

CmdResult<void> backfill_attendance(sqlite3* conn, std::int64_t day) {
    // The upper bound is the next day's text and is exclusive, so every time on the day sorts
    // below it.
    auto members = Stmt(conn, kMembersOfDay, format_day(day), format_day(day + 1)).all([](const SqlRow& r) {
        return r.column_int(0);
    });
    if (!members) return std::unexpected(std::move(members.error()));
    const std::string text = format_day(day);
    for (std::int64_t member : *members)
        if (auto r = mark_attended_for_day(conn, member, text); !r) return r;
    return {};
}

}  // namespace vt::crm
