/*
 * Builds the effective view of a lesson from series, exceptions, bookings and catalogue names, and
 * answers crm_lesson_get with it. LessonReader::load checks the day against the recurrence, lays a
 * skip or move over the series' values and takes the slot from fill_lesson_summary. Counts and
 * moves are looked up by the original occurrence date, so a moved lesson keeps its bookings.
 * Failures travel up as std::unexpected, and the handler reads the bookings list after the lesson
 * itself has loaded.
 */
#include "crm/classes/lessons.h"

#include <algorithm>

#include "common/text.h"
#include "crm/classes/bookings.h"
#include "crm/classes/catalog.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"

namespace vt::crm {

namespace {

// A comparison is 1 or 0 in SQLite, so each sum counts matching rows: booked, no_show and waiting
// rows give 2, 1 and 0. A sum over nothing but NULLs is NULL, hence the coalesce. Both statements
// share this column order because counts_from_row reads by position.
#define VT_COUNT_SELECT                                                                                       \
    "SELECT series_id, occurrence_date, coalesce(sum(status IN ('booked','no_show')), 0), "                  \
    "coalesce(sum(status = 'waiting'), 0), "                                                                  \
    "coalesce(sum(status = 'booked' AND promoted_at IS NOT NULL AND notified_at IS NULL), 0) FROM crm_bookings"

constexpr const char* kAllCounts = VT_COUNT_SELECT " GROUP BY series_id, occurrence_date";
// A lesson without booking rows forms no group, so this gives no row at all;
// load_booking_counts_one turns that into zeros.
constexpr const char* kOneCounts =
    VT_COUNT_SELECT " WHERE series_id = ?1 AND occurrence_date = ?2 GROUP BY series_id, occurrence_date";

#undef VT_COUNT_SELECT

constexpr const char* kOneMove =
    "SELECT room_id, instructor_id, capacity FROM agenda_exceptions "
    "WHERE series_id = ?1 AND original_date = ?2 AND action = 'move'";
// The key columns come first, so the override starts at column 2 here and at 0 in kOneMove;
// move_from_row takes that offset.
constexpr const char* kAllMoves =
    "SELECT series_id, original_date, room_id, instructor_id, capacity FROM agenda_exceptions WHERE action = 'move'";
constexpr const char* kCourseNames = "SELECT id, name, color FROM crm_courses";

constexpr const char* kNotALesson = "l'evento non e' una lezione";
constexpr const char* kNoLesson = "nessuna lezione il {}";
constexpr std::string_view kLessonKind = "lesson";

BookingCounts counts_from_row(const SqlRow& row) {
    return BookingCounts{row.column_int(2), row.column_int(3), row.column_int(4)};
}

// Columns `first`.. of a move row.
MoveOverride move_from_row(const SqlRow& row, int first) {
    return MoveOverride{row.column_opt_int(first), row.column_opt_int(first + 1), row.column_opt_int(first + 2)};
}

}  // namespace

// ---- loaders -----------------------------------------------------------------------

CmdResult<std::map<LessonKey, BookingCounts>> load_booking_counts(sqlite3* conn) {
    std::map<LessonKey, BookingCounts> out;
    auto ok = Stmt(conn, kAllCounts).each([&](const SqlRow& row) {
        out.emplace(LessonKey{row.column_int(0), row.column_text(1)}, counts_from_row(row));
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

CmdResult<BookingCounts> load_booking_counts_one(sqlite3* conn, std::int64_t series_id, std::string_view date) {
    auto row = Stmt(conn, kOneCounts, series_id, date).one(counts_from_row);
    if (!row) return std::unexpected(std::move(row.error()));
    // Two layers meet here: the failure was handled above, and an empty optional means that no row
    // matched.
    return row->value_or(BookingCounts{});
}

CmdResult<std::optional<MoveOverride>> load_move_override(sqlite3* conn, std::int64_t series_id, std::string_view date) {
    return Stmt(conn, kOneMove, series_id, date).one([](const SqlRow& row) { return move_from_row(row, 0); });
}

CmdResult<std::map<LessonKey, MoveOverride>> load_move_overrides(sqlite3* conn) {
    std::map<LessonKey, MoveOverride> out;
    auto ok = Stmt(conn, kAllMoves).each([&](const SqlRow& row) {
        // emplace keeps the first row if two moves share a key.
        out.emplace(LessonKey{row.column_int(0), row.column_text(1)}, move_from_row(row, 2));
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

CmdResult<LessonLookups> load_course_map(sqlite3* conn) {
    LessonLookups out;
    auto courses = Stmt(conn, kCourseNames).each([&](const SqlRow& row) {
        out.courses.emplace(row.column_int(0), CourseName{row.column_text(1), row.column_opt_text(2)});
    });
    if (!courses) return std::unexpected(std::move(courses.error()));
    auto rooms = load_room_names(conn);
    if (!rooms) return std::unexpected(std::move(rooms.error()));
    out.rooms = std::move(*rooms);
    auto instructors = load_instructor_names(conn);
    if (!instructors) return std::unexpected(std::move(instructors.error()));
    out.instructors = std::move(*instructors);
    return out;
}

LessonSlot fill_lesson_summary(const Series& series, const std::optional<MoveOverride>& move, const BookingCounts& counts,
                               const LessonLookups& lookups) {
    // An id that the catalogue lacks gives no name rather than a failure, so a slot can hold an id
    // without a name.
    auto name_of = [](const std::unordered_map<std::int64_t, std::string>& names,
                      std::optional<std::int64_t> id) -> std::optional<std::string> {
        if (!id) return std::nullopt;
        auto it = names.find(*id);
        if (it == names.end()) return std::nullopt;
        return it->second;
    };
    LessonSlot slot;
    slot.course_id = series.course_id.value_or(0);
    // Each field falls back on its own: a move that sets just room 3, on a series with instructor
    // 7 and capacity 12, gives 3, 7 and 12. Empty means keep, so a move cannot clear a room.
    slot.room_id = move && move->room_id ? move->room_id : series.room_id;
    slot.room_name = name_of(lookups.rooms, slot.room_id);
    slot.instructor_id = move && move->instructor_id ? move->instructor_id : series.instructor_id;
    slot.instructor_name = name_of(lookups.instructors, slot.instructor_id);
    slot.capacity = move && move->capacity ? *move->capacity : series.capacity.value_or(0);
    slot.booked = counts.booked;
    slot.waiting = counts.waiting;
    slot.to_notify = counts.to_notify;
    return slot;
}

AppError lesson_not_found(std::int64_t day) {
    return crm_error_new(code::kOccurrenceNotFound, fill(kNoLesson, {format_day_number(day)}));
}

// ---- one lesson ----------------------------------------------------------------------

CmdResult<void> LessonReader::preload(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> wanted;
    // Skips ids already cached, failures included, and repeats in the list: 4, 4, 9 with 9 cached
    // asks for 4 once.
    for (std::int64_t id : ids)
        if (!series_.contains(id) && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
    if (wanted.empty()) return {};
    // Both reads finish before the cache is touched, so a failed one adds no entries and a later
    // call tries again.
    auto found = load_series_of(conn_, wanted);
    if (!found) return std::unexpected(std::move(found.error()));
    auto exceptions = load_exceptions_of(conn_, wanted);
    if (!exceptions) return std::unexpected(std::move(exceptions.error()));
    // Each wanted id starts as not found and the rows below replace that. An id without a row
    // keeps the failure and is not queried again.
    for (std::int64_t id : wanted)
        series_[id].series = std::unexpected(crm_error_new(code::kSeriesNotFound, msg::kSeriesNotFound));
    for (Series& s : *found) {
        SeriesData& d = series_[s.id];
        if (auto e = exceptions->find(s.id); e != exceptions->end()) d.exceptions = std::move(e->second);
        // A wrong kind or a bad rule is stored for this series alone, so the other ids of the same
        // preload stay usable.
        if (s.kind != kLessonKind) {
            d.series = std::unexpected(err_invalid_input(kNotALesson));
            continue;
        }
        // Must run before `s` is moved into the cache, since the rule is read from it.
        auto rule = series_recurrence(s);
        if (!rule) {
            d.series = std::unexpected(std::move(rule.error()));
            continue;
        }
        d.rule = std::move(*rule);
        d.series = std::move(s);
    }
    return {};
}

CmdResult<const LessonLookups*> LessonReader::lookups() {
    // Stored after a complete load; a failure leaves the member empty, so the next call tries
    // again. The returned pointer lives as long as the reader.
    if (!lookups_) {
        auto loaded = load_course_map(conn_);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        lookups_ = std::move(*loaded);
    }
    return &*lookups_;
}

CmdResult<Lesson> LessonReader::load(std::int64_t series_id, std::int64_t day, std::int64_t today, WithCounts counts) {
    if (auto ok = preload({series_id}); !ok) return std::unexpected(std::move(ok.error()));
    // A successful preload leaves an entry for this id, so at() finds one. The failures below are
    // copied, not moved, because the cached entry must serve later loads.
    const SeriesData& d = series_.at(series_id);
    if (!d.series) return std::unexpected(d.series.error());
    const Series& s = *d.series;

    // The window opens and closes on `day`: a Monday rule asked about a Tuesday ends as not found.
    const auto days = expand_recurrence(d.rule, day, day, 1);
    if (days.empty() || days.front() != day) return std::unexpected(lesson_not_found(day));
    if (!d.exceptions) return std::unexpected(d.exceptions.error());
    const SeriesException* exception = nullptr;
    // Matches the original date, so a lesson moved from Monday to Wednesday is still asked for by
    // its Monday.
    for (const auto& e : *d.exceptions)
        if (e.original_date == day) {
            exception = &e;
            break;
        }

    Lesson out;
    out.series_id = s.id;
    out.occurrence_date = format_day_number(day);
    std::int64_t date = day;
    out.start_time = s.start_time.value_or("");
    out.duration_min = s.duration_min.value_or(0);
    out.title = s.title;
    out.notes = s.notes;
    if (exception && exception->action == ExceptionAction::Skip) return std::unexpected(lesson_not_found(day));
    if (exception && exception->action == ExceptionAction::Move) {
        // A move may change just the time or the room; without a date of its own the lesson stays
        // on `day`.
        date = exception->date.value_or(day);
        if (exception->start_time) out.start_time = *exception->start_time;
        if (exception->duration_min) out.duration_min = *exception->duration_min;
        if (exception->title) out.title = *exception->title;
        if (exception->notes) out.notes = *exception->notes;
    }
    out.date = format_day_number(date);

    auto names = lookups();
    if (!names) return std::unexpected(std::move(names.error()));
    out.color = s.color;
    // The series' own colour wins and the course's fills a gap. A course id missing from the
    // lookups leaves the name empty.
    if (s.course_id)
        if (auto c = (*names)->courses.find(*s.course_id); c != (*names)->courses.end()) {
            if (!out.color) out.color = c->second.color;
            out.course_name = c->second.name;
        }
    // Judged on the moved date: day 100 moved to 105 is not past when today is 103, nor is a
    // lesson of today.
    out.past = date < today;

    std::optional<MoveOverride> move;
    if (exception && exception->action == ExceptionAction::Move)
        move = MoveOverride{exception->room_id, exception->instructor_id, exception->capacity};
    // Stays at zeros when the caller asked for no counts.
    BookingCounts taken;
    if (counts == WithCounts::Yes) {
        auto c = load_booking_counts_one(conn_, s.id, out.occurrence_date);
        if (!c) return std::unexpected(std::move(c.error()));
        taken = *c;
    }
    out.slot = fill_lesson_summary(s, move, taken, **names);
    return out;
}

CmdResult<Lesson> load_lesson(sqlite3* conn, std::int64_t series_id, std::int64_t day, std::int64_t today) {
    // The reader and its cache last for this call alone, so reading several lessons this way
    // repeats the series and catalogue reads.
    return LessonReader(conn).load(series_id, day, today);
}

// ---- handler -------------------------------------------------------------------------

CmdResult<LessonOccurrence> crm_lesson_get(const Ctx& ctx, LessonArg& arg) {
    auto day = parse_date_arg("occurrenceDate", arg.occurrence_date);
    if (!day) return std::unexpected(std::move(day.error()));
    auto lesson = load_lesson(ctx.conn, arg.series_id, *day, ctx.today);
    if (!lesson) return std::unexpected(std::move(lesson.error()));
    // Uses the date that load formatted from the day number, not the text of the argument.
    auto bookings = lesson_bookings(ctx.conn, lesson->series_id, lesson->occurrence_date);
    if (!bookings) return std::unexpected(std::move(bookings.error()));
    Lesson& l = *lesson;
    // Filled by position, so the order must follow the members of LessonOccurrence. Neighbouring
    // strings would swap without a compile error.
    return LessonOccurrence{l.series_id, std::move(l.occurrence_date), std::move(l.date), std::move(l.start_time),
                            l.duration_min, std::move(l.title), std::move(l.notes), std::move(l.color),
                            std::move(l.course_name), l.past, std::move(l.slot), std::move(*bookings)};
}

}  // namespace vt::crm
