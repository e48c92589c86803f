/*
 * Stores, changes and lists the bookings of lessons, with the SQL they run. A lesson is named by
 * its series and occurrence date, and most writes load it through a LessonReader to learn whether
 * it is past and how many places it has. A booking gets a place while there is room and otherwise
 * joins the waiting list; when a place is freed, the row is changed first and the list promoted
 * afterwards, because promotion counts the places anew. Changes of status made for a lesson also
 * refresh the attendance tied to the booking. The member's lists and the bookings to notify skip
 * the LessonReader and work out each lesson from one joined row, so they have to keep to the same
 * rules.
 */
#include "crm/classes/bookings.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>

#include "crm/classes/series_store.h"
#include "crm/attendance/attendance.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/subscriptions/subscriptions.h"
#include "crm/time.h"
#include "crm/unicode_text.h"
#include "wire/record_text.h"

namespace vt::crm {

namespace {

// The twelve columns and the join of every booking query.
#define VT_BOOKING_COLUMNS                                                                                       \
    "SELECT b.id, b.series_id, b.occurrence_date, b.member_id, m.last_name || ' ' || m.first_name, b.status, " \
    "b.forced, b.promoted_at, b.notified_at, b.created_at, b.cancelled_at, b.attended_at"
// An inner join: a booking whose member row is missing appears in none of the queries built on it.
#define VT_BOOKING_FROM " FROM crm_bookings b JOIN members m ON m.id = b.member_id"
#define VT_BOOKING_SELECT VT_BOOKING_COLUMNS VT_BOOKING_FROM
// The id settles bookings created at the same instant, so the order is the same at each reading.
#define VT_BOOKING_ORDER " ORDER BY b.created_at, b.id"

constexpr const char* kGetBooking = VT_BOOKING_SELECT " WHERE b.id = ?1";
constexpr const char* kLessonLive =
    VT_BOOKING_SELECT " WHERE b.series_id = ?1 AND b.occurrence_date = ?2 AND b.status <> 'cancelled'" VT_BOOKING_ORDER;
// A no_show still holds its place, so it is listed here with the booked ones; waiting and
// cancelled bookings are not.
constexpr const char* kLessonPlaces = VT_BOOKING_SELECT
    " WHERE b.series_id = ?1 AND b.occurrence_date = ?2 AND b.status IN ('booked','no_show')" VT_BOOKING_ORDER;
constexpr const char* kMemberLive = VT_BOOKING_SELECT " WHERE b.member_id = ?1 AND b.status <> 'cancelled'" VT_BOOKING_ORDER;
constexpr const char* kMemberBookedOrWaiting =
    VT_BOOKING_SELECT " WHERE b.member_id = ?1 AND b.status IN ('booked','waiting')" VT_BOOKING_ORDER;
// The same test is made on a read row in booking_row_mapper and in append_member_booking; the
// three have to change together.
#define VT_TO_NOTIFY "b.status = 'booked' AND b.promoted_at IS NOT NULL AND b.notified_at IS NULL"

// The same bookings with what the member's lists show of their lesson, in
// one statement: the series' kind, rule, title, time and room (none when the
// series is gone), the lesson's exception and the name of its room. The
// bookings to notify are the promoted bookings not yet told of lessons that
// may be today or later (?1): those of an occurrence from today on, through
// the index of their days, and those of an earlier occurrence moved to today
// or later, through the index of the moves' days.
#define VT_WITH_LESSON                                                                                                 \
    ", s.id, s.kind, s.start_date, s.freq, s.interval, s.by_weekday, s.until_date, s.count, s.title, s.start_time, " \
    "e.action, e.date, e.start_time, e.title, r.name"
// The argument is the join keyword for the exceptions. LEFT JOIN keeps lessons that have no
// exception, while a plain JOIN keeps just those that have one. The room is the move's own when it
// names one, else the series' room; the room of an exception that is not a move is ignored.
#define VT_LESSON_JOIN(EXCEPTION_JOIN)                                                                       \
    " LEFT JOIN agenda_series s ON s.id = b.series_id " EXCEPTION_JOIN                                         \
    " agenda_exceptions e ON e.series_id = b.series_id AND e.original_date = b.occurrence_date "             \
    "LEFT JOIN crm_rooms r ON r.id = coalesce(CASE WHEN e.action = 'move' THEN e.room_id END, s.room_id)"
// Readers of these rows use fixed positions, counted from 0: the booking at 0 to 11, the series at
// 12 to 21, the exception at 22 to 25 and the room's name at 26. A column added in the middle
// shifts every number after it in lesson_shown, joined_lesson_info and append_member_booking.
#define VT_BOOKING_WITH_LESSON(EXCEPTION_JOIN) \
    VT_BOOKING_COLUMNS VT_WITH_LESSON VT_BOOKING_FROM VT_LESSON_JOIN(EXCEPTION_JOIN)
// A member's: one row with no booking (a NULL id) for a member without
// any, no row for no member.
constexpr const char* kMemberLiveLessons = VT_BOOKING_COLUMNS VT_WITH_LESSON
    " FROM members m LEFT JOIN crm_bookings b ON b.member_id = m.id AND b.status <> 'cancelled'"
    VT_LESSON_JOIN("LEFT JOIN") " WHERE m.id = ?1";
// The halves cannot return the same booking, since one asks for an occurrence date from ?1 on and
// the other for one before it; that is why UNION ALL is enough. The first half also returns
// lessons moved back to before today, which crm_bookings_to_notify drops once it knows the real
// day.
constexpr const char* kToNotifyLessons = VT_BOOKING_WITH_LESSON("LEFT JOIN")
    " WHERE " VT_TO_NOTIFY " AND b.occurrence_date >= ?1 UNION ALL " VT_BOOKING_WITH_LESSON("JOIN")
    " WHERE e.action = 'move' AND e.date >= ?1 AND b.occurrence_date < ?1 AND " VT_TO_NOTIFY;
#undef VT_BOOKING_WITH_LESSON
#undef VT_WITH_LESSON
#undef VT_LESSON_JOIN
#undef VT_TO_NOTIFY

#undef VT_BOOKING_SELECT
#undef VT_BOOKING_COLUMNS
#undef VT_BOOKING_FROM
#undef VT_BOOKING_ORDER

// Cancelled bookings are left out, so a member who cancelled can book the same lesson again as a
// new row.
constexpr const char* kLiveInLesson =
    "SELECT count(*) FROM crm_bookings WHERE series_id = ?1 AND occurrence_date = ?2 AND member_id = ?3 "
    "AND status <> 'cancelled'";
// promoted_at and notified_at are not among the columns set: a booking that gets its place at once
// is not one to notify.
constexpr const char* kInsertBooking =
    "INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, forced, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kCancelBooking = "UPDATE crm_bookings SET status = 'cancelled', cancelled_at = ?1 WHERE id = ?2";
// Picks at most ?3 bookings, the longest waiting first; this order decides who gets a freed place.
constexpr const char* kFirstWaiting =
    "SELECT id FROM crm_bookings WHERE series_id = ?1 AND occurrence_date = ?2 AND status = 'waiting' "
    "ORDER BY created_at, id LIMIT ?3";
constexpr const char* kPromote = "UPDATE crm_bookings SET status = 'booked', promoted_at = ?1 WHERE id = ?2";
// Leaves promoted_at and notified_at as they are, so a promoted member not yet told, marked
// no_show and then set back to booked, is again one to notify.
constexpr const char* kSetStatus = "UPDATE crm_bookings SET status = ?1 WHERE id = ?2";
constexpr const char* kSetNotified = "UPDATE crm_bookings SET notified_at = ?1 WHERE id = ?2";

// The lessons whose places a deletion frees, and the deletion itself.
constexpr const char* kPlacesOfBooking =
    "SELECT DISTINCT series_id, occurrence_date FROM crm_bookings WHERE id = ?1 AND status IN ('booked','no_show')";
// Waiting and cancelled bookings are left out because deleting them frees no place.
constexpr const char* kPlacesOfMember =
    "SELECT DISTINCT series_id, occurrence_date FROM crm_bookings WHERE member_id = ?1 AND status IN ('booked','no_show')";
constexpr const char* kDeleteBooking = "DELETE FROM crm_bookings WHERE id = ?1";
constexpr const char* kDeleteMemberBookings = "DELETE FROM crm_bookings WHERE member_id = ?1";

constexpr const char* kCannotCancel = "questa prenotazione non si puo' disdire";
constexpr const char* kWrongStatus = "stato della prenotazione non adatto";
constexpr const char* kNobodyToTell = "non c'e' nessuno da avvisare";
constexpr const char* kSameLesson = "la lezione di origine e quella di destinazione sono la stessa";

constexpr std::string_view kBooked = "booked";
constexpr std::string_view kWaiting = "waiting";
constexpr std::string_view kNoShow = "no_show";
constexpr std::string_view kLessonKind = "lesson";
constexpr const char* kNotALesson = "l'evento non e' una lezione";

// Applied to each list on its own and after sorting, so the cut keeps the nearest lessons on both
// sides of today.
constexpr std::size_t kListCut = 20;
// About the size of a member's lesson written as text.
constexpr std::size_t kItemText = 400;

// The codes joined by ",".
std::string joined(const std::vector<std::string>& codes) {
    // Two codes "a" and "b" give "a,b", and no codes give an empty text. Stored in the forced
    // column, the text is cut apart again at its commas when read, so a code must not contain one.
    std::string out;
    for (const auto& c : codes) {
        if (!out.empty()) out.push_back(',');
        out += c;
    }
    return out;
}

bool code_is(const AppError& e, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (e.code == c) return true;
    return false;
}

// The lesson of a stored or sent occurrence date text.
CmdResult<Lesson> lesson_of(LessonReader& lessons, std::int64_t series_id, std::string_view date, std::string_view label,
                            std::int64_t today, WithCounts counts = WithCounts::Yes) {
    // The date is checked before anything is loaded, so a bad date is reported under `label` even
    // when the series does not exist either.
    auto day = parse_date_arg(label, date);
    if (!day) return std::unexpected(std::move(day.error()));
    return lessons.load(series_id, *day, today, counts);
}

// Ids repeat when several bookings belong to one series.
std::vector<std::int64_t> series_of(const std::vector<Booking>& bookings) {
    std::vector<std::int64_t> ids;
    for (const auto& b : bookings) ids.push_back(b.series_id);
    return ids;
}

// Cancels as crm_booking_cancel does: the status, the attendance, then the
// waiting list when a place was freed.
CmdResult<void> cancel_booking(LessonReader& lessons, const Booking& b, std::int64_t today, std::string_view now) {
    // The cancellation has to be stored before the promotion below, which counts the places taken;
    // in the other order the lesson would still look full.
    if (auto ok = mark_booking_cancelled(lessons.conn(), b.id, now); !ok) return ok;
    if (auto ok = refresh_attendance_for_booking(lessons.conn(), b.id); !ok) return ok;
    // `b` is the booking as read before the update, so this tests the status it had. A waiting
    // booking held no place, and cancelling it moves nobody up.
    if (b.status == kBooked) return promote_waiting_list(lessons, b.series_id, b.occurrence_date, today, now);
    return {};
}

// Lessons by day and time; bookings of lessons at the same time in order of
// creation.
bool earlier(const MemberBooking& a, const MemberBooking& b) {
    // The id comes last so that two bookings never compare as equal.
    return std::tie(a.date, a.start_time, a.booking.created_at, a.booking.id) <
           std::tie(b.date, b.start_time, b.booking.created_at, b.booking.id);
}
// The latest lessons first; bookings of lessons at the same time in order of
// creation.
bool later(const MemberBooking& a, const MemberBooking& b) {
    // The two sides are swapped for day and time alone: those run backwards while creation time
    // and id still run forwards.
    return std::tie(b.date, b.start_time, a.booking.created_at, a.booking.id) <
           std::tie(a.date, a.start_time, b.booking.created_at, b.booking.id);
}

// The rules of the series met in one list, each read once.
using RulesRead = std::unordered_map<std::int64_t, CmdResult<Recurrence>>;

// What a member's list shows of a booking's lesson: its day (after a move),
// time and title, read from a row of kMemberLiveLessons / kToNotifyLessons
// (the texts valid until the next step); none when the series is gone, the
// day is no occurrence of its rule or the lesson is skipped. Fails as the
// lesson's loading does, in its order: the booking's day, a series that is
// no lesson, its stored rule, the stored day of the lesson's exception.
struct LessonShown {
    // The day the lesson is held on, which differs from the booking's occurrence date after a move
    // to another day.
    std::int64_t date = 0;
    std::string_view start_time;
    std::string_view title;
};

CmdResult<std::optional<LessonShown>> lesson_shown(const SqlRow& row, RulesRead& rules) {
    using Out = std::optional<LessonShown>;
    // Done before the test for a missing series, so an unreadable day is an error even when the
    // series is gone.
    auto day = parse_date_arg("occurrenceDate", row.column_view(2));
    if (!day) return std::unexpected(std::move(day.error()));
    if (row.column_is_null(12)) return Out();  // the series is gone
    if (row.column_view(13) != kLessonKind) return std::unexpected(err_invalid_input(kNotALesson));
    const std::int64_t series_id = row.column_int(12);
    auto rule = rules.find(series_id);
    // A failed rule is kept in the map as well, so the test after this block serves both a rule
    // just read and one found again.
    if (rule == rules.end()) {
        Series s;
        // Just the fields of the recurrence are filled in; the rest of this Series stays at its
        // defaults and must not be relied on.
        s.start_date = row.column_text(14);
        s.freq = row.column_text(15);
        s.interval = row.column_int(16);
        s.by_weekday = split_comma_list(row.column_view(17));
        s.until_date = row.column_opt_text(18);
        s.count = row.column_opt_int(19);
        rule = rules.emplace(series_id, series_recurrence(s)).first;
    }
    if (!rule->second) return std::unexpected(rule->second.error());
    // The range is the single day and the limit one, so the result is either that day or nothing.
    // For a rule that falls on Mondays, a booking stored for a Tuesday gives an empty list and the
    // booking is not shown.
    const auto days = expand_recurrence(*rule->second, *day, *day, 1);
    if (days.empty() || days.front() != *day) return Out();
    // Starts from the series' own time and title, which a move may replace below. A series without
    // a start time gives an empty text.
    LessonShown out{*day, row.column_is_null(21) ? std::string_view() : row.column_view(21), row.column_view(20)};
    if (!row.column_is_null(22)) {
        std::optional<std::string_view> stored;
        if (!row.column_is_null(23)) stored = row.column_view(23);
        // Read before the action is looked at, so an unreadable stored day fails for a skipped
        // lesson too and is reported as a storage error, not as bad input.
        auto moved_to = parse_exception_date("date", stored);
        if (!moved_to)
            return std::unexpected(crm_error_from_store(store::StoreError::io(std::move(moved_to.error()))));
        const std::string_view action = row.column_view(22);
        if (action == "skip") return Out();
        // Each part of a move is optional: a lesson of 10 March moved with just a new time keeps
        // 10 March and its title. The columns of an exception that is neither a skip nor a move
        // change nothing.
        if (action == "move") {
            out.date = moved_to->value_or(*day);
            if (!row.column_is_null(24)) out.start_time = row.column_view(24);
            if (!row.column_is_null(25)) out.title = row.column_view(25);
        }
    }
    return Out(out);
}

// The same row as the booking with its lesson and whether the lesson is
// past; none as lesson_shown gives none.
CmdResult<std::optional<std::pair<MemberBooking, bool>>> joined_lesson_info(const SqlRow& row, RulesRead& rules,
                                                                            std::int64_t today) {
    using Out = std::optional<std::pair<MemberBooking, bool>>;
    // An error passes through as it is; an empty result means that the booking has no lesson to
    // show and the caller leaves it out.
    auto shown = lesson_shown(row, rules);
    if (!shown) return std::unexpected(std::move(shown.error()));
    if (!*shown) return Out();
    const LessonShown& l = **shown;
    // The views are copied into strings here because they point into the row, and the record
    // outlives the next step of the statement.
    MemberBooking mb{booking_row_mapper(row), format_day_number(l.date), std::string(l.start_time),
                     std::string(l.title), row.column_opt_text(26)};
    // A lesson held today is not past; it counts as past from the following day.
    return Out(std::pair{std::move(mb), l.date < today});
}

// A text column of the row as JSON, null when NULL; false when the text is
// not valid UTF-8.
bool append_text_or_null(std::string& out, const SqlRow& row, int col) {
    if (row.column_is_null(col)) {
        out += "null";
        return true;
    }
    return wire::append_json_string(out, row.column_view(col));
}

// A row of kMemberLiveLessons written as its MemberBooking's object is
// (keys in byte order), straight from the columns; false, with `out`
// holding a partial text, when a text is not valid UTF-8.
bool append_member_booking(std::string& out, const SqlRow& row, const LessonShown& l, std::string_view date) {
    using wire::append_json_integer;
    using wire::append_json_string;
    // The keys and their values must stay equal to what the encoding of MemberBooking gives, since
    // crm_member_bookings may answer in either way and the reader should see no difference.
    out += "{\"attendedAt\":";
    if (!append_text_or_null(out, row, 11)) return false;
    out += ",\"cancelledAt\":";
    if (!append_text_or_null(out, row, 10)) return false;
    out += ",\"createdAt\":";
    if (!append_json_string(out, row.column_view(9))) return false;
    out += ",\"date\":";
    if (!append_json_string(out, date)) return false;
    out += ",\"forced\":[";
    // The pieces split_comma_list gives.
    const std::string_view forced = row.column_view(6);
    // Set to false by the first piece really written, not by the first one met, so an empty piece
    // at the start leaves no stray comma.
    bool first = true;
    // Empty pieces are passed over: "a,,b" gives "a" and "b". With an empty text the loop runs
    // once, writes nothing and moves start to 1, which ends it.
    for (std::size_t start = 0; start <= forced.size();) {
        std::size_t comma = forced.find(',', start);
        if (comma == std::string_view::npos) comma = forced.size();
        if (comma > start) {
            if (!first) out.push_back(',');
            first = false;
            if (!append_json_string(out, forced.substr(start, comma - start))) return false;
        }
        start = comma + 1;
    }
    out += "],\"id\":";
    append_json_integer(out, row.column_int(0));
    out += ",\"memberId\":";
    append_json_integer(out, row.column_int(3));
    out += ",\"memberName\":";
    if (!append_json_string(out, row.column_view(4))) return false;
    out += ",\"notifiedAt\":";
    if (!append_text_or_null(out, row, 8)) return false;
    out += ",\"occurrenceDate\":";
    if (!append_json_string(out, row.column_view(2))) return false;
    out += ",\"promotedAt\":";
    if (!append_text_or_null(out, row, 7)) return false;
    out += ",\"roomName\":";
    if (!append_text_or_null(out, row, 26)) return false;
    out += ",\"seriesId\":";
    append_json_integer(out, row.column_int(1));
    out += ",\"startTime\":";
    if (!append_json_string(out, l.start_time)) return false;
    const std::string_view status = row.column_view(5);
    out += ",\"status\":";
    if (!append_json_string(out, status)) return false;
    out += ",\"title\":";
    if (!append_json_string(out, l.title)) return false;
    // Decided from the columns, since no Booking is built here: booked, with a promotion time and
    // no notice time.
    const bool to_notify = status == kBooked && !row.column_is_null(7) && row.column_is_null(8);
    out += to_notify ? ",\"toNotify\":true}" : ",\"toNotify\":false}";
    return true;
}

// A member's lesson written as text while its row is read: the keys the
// lists are sorted on, and where its object is in the text of all.
struct ShownLesson {
    // The one text held by the item itself. The others are offsets, because the shared texts may
    // be moved in memory as they grow and a view into them would then dangle.
    std::string date;
    std::size_t start_time = 0, start_time_size = 0;  // in the keys' text
    std::size_t created_at = 0, created_at_size = 0;
    std::int64_t id = 0;
    std::size_t from = 0, to = 0;  // in the objects' text
};

// crm_member_bookings's answer as MemberBookings' records give it.
CmdResult<json> member_bookings_as_records(const Ctx& ctx, const MemberToday& arg) {
    // Runs the query again from the first row and builds full records; nothing written by the text
    // way is reused.
    MemberBookings out;
    RulesRead rules;
    bool member = false;
    auto ok = Stmt(ctx.conn, kMemberLiveLessons, arg.member_id).each([&](const SqlRow& row) -> CmdResult<void> {
        // Set before the test for a booking, because a member without bookings still gives one
        // row; no row at all means there is no such member.
        member = true;
        if (row.column_is_null(0)) return {};  // no booking
        auto info = joined_lesson_info(row, rules, ctx.today);
        if (!info) return std::unexpected(std::move(info.error()));
        if (*info) ((*info)->second ? out.past : out.upcoming).push_back(std::move((*info)->first));
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (!member) return std::unexpected(crm_error_new(code::kMemberNotFound, msg::kMemberNotFound));
    // Sorting comes before the cut, because the query gives its rows in no set order.
    std::sort(out.upcoming.begin(), out.upcoming.end(), earlier);
    std::sort(out.past.begin(), out.past.end(), later);
    if (out.upcoming.size() > kListCut) out.upcoming.resize(kListCut);
    if (out.past.size() > kListCut) out.past.resize(kListCut);
    return wire::encoded_text(out, kItemText * (out.upcoming.size() + out.past.size()) + 32);
}

}  // namespace

// ---- reading -----------------------------------------------------------------------

Booking booking_row_mapper(const SqlRow& row) {
    // Reads the first twelve columns by position, so it serves the plain booking queries and those
    // with the lesson's columns after them alike.
    Booking b;
    b.id = row.column_int(0);
    b.series_id = row.column_int(1);
    b.occurrence_date = row.column_text(2);
    b.member_id = row.column_int(3);
    b.member_name = row.column_text(4);
    b.status = row.column_text(5);
    b.forced = split_comma_list(row.column_view(6));
    b.promoted_at = row.column_opt_text(7);
    b.notified_at = row.column_opt_text(8);
    b.created_at = row.column_text(9);
    b.cancelled_at = row.column_opt_text(10);
    b.attended_at = row.column_opt_text(11);
    // Computed and not stored: true from the promotion until a notice time is set, and just while
    // the booking is booked.
    b.to_notify = b.status == kBooked && b.promoted_at && !b.notified_at;
    return b;
}

CmdResult<std::vector<Booking>> query_lesson_bookings(sqlite3* conn, OfLesson which, std::int64_t series_id,
                                                      std::string_view occurrence_date) {
    const char* sql = which == OfLesson::Live ? kLessonLive : kLessonPlaces;
    return Stmt(conn, sql, series_id, occurrence_date).all(booking_row_mapper);
}

CmdResult<std::vector<Booking>> query_member_bookings(sqlite3* conn, OfMember which, std::int64_t member_id) {
    const char* sql = which == OfMember::Live ? kMemberLive : kMemberBookedOrWaiting;
    return Stmt(conn, sql, member_id).all(booking_row_mapper);
}

CmdResult<Booking> get_booking(sqlite3* conn, std::int64_t id) {
    return Stmt(conn, kGetBooking, id).one(booking_row_mapper, [] {
        return crm_error_new(code::kBookingNotFound, msg::kBookingNotFound);
    });
}

// Gives the live bookings in two blocks: first those not waiting, by name without regard to case,
// then the waiting list in its own order, which is the order of promotion and must not be sorted
// by name.
CmdResult<std::vector<Booking>> lesson_bookings(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date) {
    auto all = query_lesson_bookings(conn, OfLesson::Live, series_id, occurrence_date);
    if (!all) return all;
    // The lower-case name is kept beside its booking so that it is worked out once and not at each
    // comparison of the sort.
    std::vector<std::pair<std::string, Booking>> holding;
    std::vector<Booking> waiting;
    for (auto& b : *all) {
        if (b.status == kWaiting) {
            waiting.push_back(std::move(b));
        } else {
            // Taken into its own variable first, so the name is read before the booking is moved
            // away on the next line.
            std::string key = lower_case(b.member_name);
            holding.emplace_back(std::move(key), std::move(b));
        }
    }
    std::stable_sort(holding.begin(), holding.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.id < b.second.id;
    });
    std::vector<Booking> out;
    out.reserve(holding.size() + waiting.size());
    for (auto& h : holding) out.push_back(std::move(h.second));
    for (auto& w : waiting) out.push_back(std::move(w));
    return out;
}

// ---- writing -----------------------------------------------------------------------

CmdResult<std::vector<std::string>> booking_warnings(const Ctx& ctx, std::int64_t member_id, std::int64_t day) {
    return member_warnings(ctx.conn, member_id, day);
}

// Refusals come back as a value and not as an error, so that crm_booking_copy can note one and go
// on with the next member while crm_booking_create turns it into an error. They are tested in a
// fixed order: archived member, already booked, then warnings. The caller has to rule out a past
// lesson itself, as it is not tested here.
CmdResult<std::variant<Booking, BookingRefusal>> insert_booking(const Ctx& ctx, const Lesson& lesson,
                                                                std::int64_t member_id, bool force) {
    using Out = std::variant<Booking, BookingRefusal>;
    auto member = crm_member_get(ctx.conn, member_id);
    if (!member) return std::unexpected(std::move(member.error()));
    if (member->archived_at) return Out(BookingRefusal{BookingRefusal::Kind::Archived, {}});
    auto live = Stmt(ctx.conn, kLiveInLesson, lesson.series_id, lesson.occurrence_date, member_id).one([](const SqlRow& r) {
        return r.column_int(0);
    });
    if (!live) return std::unexpected(std::move(live.error()));
    if (live->value_or(0) > 0) return Out(BookingRefusal{BookingRefusal::Kind::Already, {}});
    // The warnings are asked for the lesson's own date, while the booking is stored under its
    // occurrence date; the two are separate fields.
    auto day = parse_date_arg("date", lesson.date);
    if (!day) return std::unexpected(std::move(day.error()));
    auto reasons = booking_warnings(ctx, member_id, *day);
    if (!reasons) return std::unexpected(std::move(reasons.error()));
    // Force overrides the warnings alone; an archived member or a second live booking is refused
    // before this point whatever its value.
    if (!reasons->empty() && !force) return Out(BookingRefusal{BookingRefusal::Kind::NeedsForce, std::move(*reasons)});
    // Counted now and not taken from `lesson`, because a copy inserts many members with one loaded
    // lesson. With a capacity of 10 and 9 places taken, the first member is booked; the next finds
    // 10 and goes to waiting.
    auto counts = load_booking_counts_one(ctx.conn, lesson.series_id, lesson.occurrence_date);
    if (!counts) return std::unexpected(std::move(counts.error()));
    const std::string_view status = counts->booked < lesson.slot.capacity ? kBooked : kWaiting;
    std::optional<std::string> forced;
    // Filled when there were warnings to override. A booking made with force but without warnings
    // stores NULL.
    if (!reasons->empty()) forced = joined(*reasons);
    if (auto ok = Stmt(ctx.conn, kInsertBooking, lesson.series_id, lesson.occurrence_date, member_id, status, forced,
                       ctx.now)
                      .run();
        !ok)
        return std::unexpected(std::move(ok.error()));
    // Taken straight after the insert: another insert on this connection, which the steps below
    // might make, would change it.
    const std::int64_t id = last_insert_rowid(ctx.conn);
    if (auto ok = refresh_attendance_for_booking(ctx.conn, id); !ok) return std::unexpected(std::move(ok.error()));
    // Read back after the attendance step, so the caller gets the row as stored, with the member's
    // name from the join.
    auto booking = get_booking(ctx.conn, id);
    if (!booking) return std::unexpected(std::move(booking.error()));
    return Out(std::move(*booking));
}

// Fills the free places of one lesson from its waiting list and stores the time of promotion,
// which makes those bookings ones to notify. It needs the change that freed the place to be stored
// already, and does nothing when no place is free.
CmdResult<void> promote_waiting_list(LessonReader& lessons, std::int64_t series_id, std::string_view occurrence_date,
                                     std::int64_t today, std::string_view now) {
    auto lesson = lesson_of(lessons, series_id, occurrence_date, "occurrenceDate", today);
    if (!lesson) {
        // A lesson that cannot be found has no places to fill, which is no failure for a caller
        // that has just cancelled or deleted something. Other errors are passed on.
        if (code_is(lesson.error(), {code::kInvalidInput, code::kSeriesNotFound, code::kOccurrenceNotFound})) return {};
        return std::unexpected(std::move(lesson.error()));
    }
    if (lesson->past) return {};
    // Can be negative when more places are taken than the capacity allows: capacity 8 with 10
    // booked gives -2.
    const std::int64_t free = lesson->slot.capacity - lesson->slot.booked;
    // Also protects the query below: SQLite takes a negative LIMIT as no limit, so without this
    // return an overfull lesson would have its whole waiting list promoted.
    if (free <= 0) return {};
    // The ids are all read before the first update, so the rows are not changed while the query
    // that picks them is still running.
    auto ids = Stmt(lessons.conn(), kFirstWaiting, series_id, occurrence_date, free).all([](const SqlRow& r) {
        return r.column_int(0);
    });
    if (!ids) return std::unexpected(std::move(ids.error()));
    for (std::int64_t id : *ids) {
        if (auto ok = Stmt(lessons.conn(), kPromote, now, id).run(); !ok) return ok;
        if (auto ok = refresh_attendance_for_booking(lessons.conn(), id); !ok) return ok;
    }
    return {};
}

// For callers without a reader of their own; those that go through many lessons pass theirs to the
// other overload.
CmdResult<void> promote_waiting_list(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date,
                                     std::int64_t today, std::string_view now) {
    LessonReader lessons(conn);
    return promote_waiting_list(lessons, series_id, occurrence_date, today, now);
}

// Works in three steps that cannot change places: note the lessons where a place is held, delete
// the rows, then promote in those lessons. After the deletion nothing would tell which lessons
// they were.
CmdResult<void> delete_bookings_and_promote(sqlite3* conn, BookingsOf which, std::int64_t id, std::int64_t today,
                                            std::string_view now) {
    const bool one = which == BookingsOf::Booking;
    auto freed = Stmt(conn, one ? kPlacesOfBooking : kPlacesOfMember, id).all([](const SqlRow& r) {
        return LessonKey{r.column_int(0), r.column_text(1)};
    });
    if (!freed) return std::unexpected(std::move(freed.error()));
    LessonReader lessons(conn);
    std::vector<std::int64_t> ids;
    for (const auto& k : *freed) ids.push_back(k.series_id);
    if (auto ok = lessons.preload(ids); !ok) return ok;
    std::set<LessonKey> to_promote;
    for (auto& k : *freed) {
        // Asks for no counts, because just `past` is needed here and numbers read before the
        // deletion would be out of date. promote_waiting_list loads the lesson again with them.
        auto lesson = lesson_of(lessons, k.series_id, k.occurrence_date, "occurrenceDate", today, WithCounts::No);
        if (!lesson) {
            // Bookings of a lesson that can no longer be found are still deleted; there is simply
            // no waiting list to move. Any other error ends the method before a row is deleted.
            if (code_is(lesson.error(),
                        {code::kInvalidDate, code::kInvalidInput, code::kSeriesNotFound, code::kOccurrenceNotFound}))
                continue;
            return std::unexpected(std::move(lesson.error()));
        }
        if (!lesson->past) to_promote.insert(std::move(k));
    }
    // Goes before the promotions so that their counts already see the freed places.
    if (auto ok = Stmt(conn, one ? kDeleteBooking : kDeleteMemberBookings, id).run(); !ok) return ok;
    for (const auto& k : to_promote)
        if (auto ok = promote_waiting_list(lessons, k.series_id, k.occurrence_date, today, now); !ok) return ok;
    return {};
}

// Sets the status and time alone. Attendance and the waiting list are left to the caller, as
// cancel_booking does.
CmdResult<void> mark_booking_cancelled(sqlite3* conn, std::int64_t id, std::string_view now) {
    return Stmt(conn, kCancelBooking, now, id).run();
}

// Cancels the member's booked and waiting places in lessons that are not past. Past lessons keep
// their bookings, and no_show ones are not even read.
CmdResult<void> cancel_member_future_bookings(const Ctx& ctx, std::int64_t member_id) {
    auto bookings = query_member_bookings(ctx.conn, OfMember::BookedOrWaiting, member_id);
    if (!bookings) return std::unexpected(std::move(bookings.error()));
    LessonReader lessons(ctx.conn);
    if (auto ok = lessons.preload(series_of(*bookings)); !ok) return ok;
    for (const auto& b : *bookings) {
        auto lesson = lesson_of(lessons, b.series_id, b.occurrence_date, "occurrenceDate", ctx.today, WithCounts::No);
        if (!lesson) {
            // When the series or the occurrence no longer exists, the booking is just marked
            // cancelled: there is no lesson left whose waiting list could move up.
            if (!code_is(lesson.error(), {code::kSeriesNotFound, code::kOccurrenceNotFound}))
                return std::unexpected(std::move(lesson.error()));
            if (auto ok = mark_booking_cancelled(ctx.conn, b.id, ctx.now); !ok) return ok;
            continue;
        }
        if (lesson->past) continue;
        // Goes through the full cancellation for each booking, so one call may promote other
        // members in several lessons.
        if (auto ok = cancel_booking(lessons, b, ctx.today, ctx.now); !ok) return ok;
    }
    return {};
}

// Removes the member's bookings of every status and date, cancelled ones included, unlike
// cancel_member_future_bookings, which keeps the rows.
CmdResult<void> delete_member_bookings(const Ctx& ctx, std::int64_t member_id) {
    return delete_bookings_and_promote(ctx.conn, BookingsOf::Member, member_id, ctx.today, ctx.now);
}

// ---- handlers ------------------------------------------------------------------------

CmdResult<std::vector<std::string>> crm_booking_check(const Ctx& ctx, BookingArg& arg) {
    // Returns the warnings a booking would meet, and stores nothing. It does not test for a past
    // lesson, an archived member or an existing booking; crm_booking_create does.
    LessonReader lessons(ctx.conn);
    auto lesson = lesson_of(lessons, arg.series_id, arg.occurrence_date, "occurrenceDate", ctx.today);
    if (!lesson) return std::unexpected(std::move(lesson.error()));
    // Read just so that an unknown member is an error; the record itself is not used.
    if (auto m = crm_member_get(ctx.conn, arg.member_id); !m) return std::unexpected(std::move(m.error()));
    auto day = parse_date_arg("date", lesson->date);
    if (!day) return std::unexpected(std::move(day.error()));
    return booking_warnings(ctx, arg.member_id, *day);
}

CmdResult<Booking> crm_booking_create(const Ctx& ctx, BookingArg& arg) {
    LessonReader lessons(ctx.conn);
    auto lesson = lesson_of(lessons, arg.series_id, arg.occurrence_date, "occurrenceDate", ctx.today);
    if (!lesson) return std::unexpected(std::move(lesson.error()));
    // Tested here because insert_booking does not look at it.
    if (lesson->past) return std::unexpected(crm_error_new(code::kLessonPast, msg::kLessonPast));
    auto stored = insert_booking(ctx, *lesson, arg.member_id, arg.force);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (auto* b = std::get_if<Booking>(&*stored)) return std::move(*b);
    const auto& refusal = std::get<BookingRefusal>(*stored);
    // The first two refusals end here with their own error. NeedsForce leaves the switch, since
    // its error is built from the reasons.
    switch (refusal.kind) {
        case BookingRefusal::Kind::Archived: return std::unexpected(crm_error_new(code::kMemberArchived, msg::kMemberArchived));
        case BookingRefusal::Kind::Already: return std::unexpected(crm_error_new(code::kAlreadyBooked, msg::kAlreadyBooked));
        case BookingRefusal::Kind::NeedsForce: break;
    }
    // The message is the list of warning codes joined by commas, not a sentence, so the caller can
    // tell what would have to be overridden.
    return std::unexpected(crm_error_new(code::kBookingNeedsForce, joined(refusal.reasons)));
}

CmdResult<Booking> crm_booking_cancel(const Ctx& ctx, IdToday& arg) {
    auto booking = get_booking(ctx.conn, arg.id);
    if (!booking) return booking;
    // A booking already cancelled or marked no_show is turned down, so a second cancel is an error
    // and does not overwrite the first cancellation time.
    if (booking->status != kBooked && booking->status != kWaiting)
        return std::unexpected(err_invalid_input(kCannotCancel));
    LessonReader lessons(ctx.conn);
    if (auto ok = cancel_booking(lessons, *booking, ctx.today, ctx.now); !ok) return std::unexpected(std::move(ok.error()));
    return get_booking(ctx.conn, arg.id);
}

CmdResult<void> crm_booking_delete(const Ctx& ctx, IdMaybeToday& arg) {
    // Without this test an unknown id would delete nothing and still report success.
    if (auto b = get_booking(ctx.conn, arg.id); !b) return std::unexpected(std::move(b.error()));
    return delete_bookings_and_promote(ctx.conn, BookingsOf::Booking, arg.id, ctx.today, ctx.now);
}

CmdResult<Booking> crm_booking_set_no_show(const Ctx& ctx, NoShow& arg) {
    auto booking = get_booking(ctx.conn, arg.id);
    if (!booking) return booking;
    LessonReader lessons(ctx.conn);
    auto lesson = lesson_of(lessons, booking->series_id, booking->occurrence_date, "occurrenceDate", ctx.today);
    if (!lesson) return std::unexpected(std::move(lesson.error()));
    auto day = parse_date_arg("date", lesson->date);
    if (!day) return std::unexpected(std::move(day.error()));
    // A lesson of today is accepted; just a later day is refused. The day itself is compared, not
    // the `past` flag, which would not tell today from tomorrow.
    if (*day > ctx.today) return std::unexpected(crm_error_new(code::kLessonFuture, msg::kLessonFuture));
    // The change is allowed in one direction at a time: true needs a booked booking and makes it
    // no_show, false needs a no_show and makes it booked. Waiting and cancelled bookings match
    // neither, and repeating the same call fails.
    const std::string_view from = arg.no_show ? kBooked : kNoShow;
    const std::string_view to = arg.no_show ? kNoShow : kBooked;
    if (booking->status != from) return std::unexpected(err_invalid_input(kWrongStatus));
    if (auto ok = Stmt(ctx.conn, kSetStatus, to, arg.id).run(); !ok) return std::unexpected(std::move(ok.error()));
    // No promotion follows, since booked and no_show both hold the place and the number taken
    // stays the same.
    if (auto ok = refresh_attendance_for_booking(ctx.conn, arg.id); !ok) return std::unexpected(std::move(ok.error()));
    return get_booking(ctx.conn, arg.id);
}

CmdResult<Booking> crm_booking_set_notified(const Ctx& ctx, Id& arg) {
    auto booking = get_booking(ctx.conn, arg.id);
    if (!booking) return booking;
    // Fails for a booking never promoted, no longer booked or already told, so the first notice
    // time is not overwritten.
    if (!booking->to_notify) return std::unexpected(err_invalid_input(kNobodyToTell));
    if (auto ok = Stmt(ctx.conn, kSetNotified, ctx.now, arg.id).run(); !ok) return std::unexpected(std::move(ok.error()));
    return get_booking(ctx.conn, arg.id);
}

CmdResult<CopyResult> crm_booking_copy(const Ctx& ctx, CopyArg& arg) {
    auto from_day = parse_date_arg("fromDate", arg.from_date);
    if (!from_day) return std::unexpected(std::move(from_day.error()));
    auto to_day = parse_date_arg("toDate", arg.to_date);
    if (!to_day) return std::unexpected(std::move(to_day.error()));
    // Compares the parsed days and not the texts sent, together with the series; two lessons of
    // one series on different days are a valid copy.
    if (arg.from_series_id == arg.to_series_id && *from_day == *to_day)
        return std::unexpected(err_invalid_input(kSameLesson));
    LessonReader lessons(ctx.conn);
    auto source = lessons.load(arg.from_series_id, *from_day, ctx.today);
    if (!source) return std::unexpected(std::move(source.error()));
    auto target = lessons.load(arg.to_series_id, *to_day, ctx.today);
    if (!target) return std::unexpected(std::move(target.error()));
    // Just the target is tested: copying from a past lesson is allowed.
    if (target->past) return std::unexpected(crm_error_new(code::kLessonPast, msg::kLessonPast));
    // Waiting members are not copied. The rest come in order of creation, so when the target has
    // fewer free places the earliest bookings get them and the later ones go to its waiting list.
    auto places = query_lesson_bookings(ctx.conn, OfLesson::HoldingPlace, arg.from_series_id, source->occurrence_date);
    if (!places) return std::unexpected(std::move(places.error()));
    CopyResult out;
    for (const auto& b : *places) {
        auto stored = insert_booking(ctx, *target, b.member_id, arg.force);
        if (!stored) return std::unexpected(std::move(stored.error()));
        // Counted by the status it was given: with 3 members copied and 2 places free, the result
        // is 2 booked and 1 waiting.
        if (const auto* booking = std::get_if<Booking>(&*stored)) {
            (booking->status == kBooked ? out.booked : out.waiting) += 1;
            continue;
        }
        auto& refusal = std::get<BookingRefusal>(*stored);
        // The empty reason is filled by each case below; the list of warning codes is set for
        // needsForce alone.
        BookingIssue issue{b.member_id, b.member_name, "", std::nullopt};
        switch (refusal.kind) {
            case BookingRefusal::Kind::Archived: issue.reason = "archived"; break;
            case BookingRefusal::Kind::Already: issue.reason = "already"; break;
            case BookingRefusal::Kind::NeedsForce:
                issue.reason = "needsForce";
                issue.reasons = std::move(refusal.reasons);
                break;
        }
        out.skipped.push_back(std::move(issue));
    }
    return out;
}

CmdResult<json> crm_member_bookings(const Ctx& ctx, MemberToday& arg) {
    // Each lesson is written as text from its row; a text that cannot be
    // written so sends the whole answer the records' way, which reports it.
    RulesRead rules;
    bool member = false;
    // Once false it stays false: the remaining rows are passed over and the answer is built again
    // from records.
    bool written = true;
    std::string objects, keys;
    std::vector<ShownLesson> upcoming, past;
    auto ok = Stmt(ctx.conn, kMemberLiveLessons, arg.member_id).each([&](const SqlRow& row) -> CmdResult<void> {
        member = true;
        if (row.column_is_null(0) || !written) return {};  // no booking, or the records' way
        auto shown = lesson_shown(row, rules);
        if (!shown) return std::unexpected(std::move(shown.error()));
        if (!*shown) return {};
        const LessonShown& l = **shown;
        ShownLesson item;
        item.date = format_day_number(l.date);
        item.id = row.column_int(0);
        // An item is the stretch from `from` to `to` of the shared text, so sorting moves small
        // entries and not the written objects.
        item.from = objects.size();
        if (!append_member_booking(objects, row, l, item.date)) {
            written = false;
            return {};
        }
        item.to = objects.size();
        const std::string_view created_at = row.column_view(9);
        // The sort keys are copied into one text because the row's views end with the next step;
        // they are stored as offsets because this text can still move as it grows.
        item.start_time = keys.size();
        item.start_time_size = l.start_time.size();
        keys += l.start_time;
        item.created_at = keys.size();
        item.created_at_size = created_at.size();
        keys += created_at;
        (l.date < ctx.today ? past : upcoming).push_back(std::move(item));
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (!member) return std::unexpected(crm_error_new(code::kMemberNotFound, msg::kMemberNotFound));
    if (!written) return member_bookings_as_records(ctx, arg);
    // Taken after the last row is read, when the keys no longer grow and views into them stay
    // valid.
    const std::string_view all_keys = keys;
    auto key = [&](const ShownLesson& i) {
        return std::tuple{std::string_view(i.date), all_keys.substr(i.start_time, i.start_time_size),
                          all_keys.substr(i.created_at, i.created_at_size), i.id};
    };
    // This order and the next repeat `earlier` and `later`, which the records' way uses; a change
    // to one pair has to be made in the other.
    auto sooner = [&](const ShownLesson& a, const ShownLesson& b) { return key(a) < key(b); };
    auto latest = [&](const ShownLesson& a, const ShownLesson& b) {
        const auto ka = key(a), kb = key(b);
        return std::tie(std::get<0>(kb), std::get<1>(kb), std::get<2>(ka), std::get<3>(ka)) <
               std::tie(std::get<0>(ka), std::get<1>(ka), std::get<2>(kb), std::get<3>(kb));
    };
    std::sort(upcoming.begin(), upcoming.end(), sooner);
    std::sort(past.begin(), past.end(), latest);
    std::string text;
    text.reserve(objects.size() + 32);
    auto list = [&](const std::vector<ShownLesson>& items) {
        text.push_back('[');
        // The cut is made while writing: items after the twentieth stay in the vector but are not
        // copied to the answer.
        for (std::size_t i = 0; i < items.size() && i < kListCut; ++i) {
            if (i) text.push_back(',');
            text.append(objects, items[i].from, items[i].to - items[i].from);
        }
        text.push_back(']');
    };
    // "past" comes before "upcoming" to keep the keys in byte order, as inside the objects.
    text += "{\"past\":";
    list(past);
    text += ",\"upcoming\":";
    list(upcoming);
    text.push_back('}');
    return wire::json_text(std::move(text));
}

CmdResult<json> crm_bookings_to_notify(const Ctx& ctx, TodayOnly&) {
    // The items stay where they are read; their order is sorted by pointer.
    std::deque<MemberBooking> read;
    RulesRead rules;
    auto ok = Stmt(ctx.conn, kToNotifyLessons, format_day(ctx.today)).each([&](const SqlRow& row) -> CmdResult<void> {
        auto info = joined_lesson_info(row, rules, ctx.today);
        if (!info) return std::unexpected(std::move(info.error()));
        // The query selects by occurrence date, so the real day is tested here: with today 10
        // March, a lesson of 12 March moved to 9 March is read and then dropped as past.
        if (*info && !(*info)->second) read.push_back(std::move((*info)->first));
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    // Pointers are taken after the last row, and the deque is not changed again, so they stay
    // valid until the answer is written.
    std::vector<const MemberBooking*> out;
    out.reserve(read.size());
    for (const auto& b : read) out.push_back(&b);
    std::sort(out.begin(), out.end(), [](const MemberBooking* a, const MemberBooking* b) { return earlier(*a, *b); });
    return wire::encoded_text(out, kItemText * out.size() + 2);
}

}  // namespace vt::crm
