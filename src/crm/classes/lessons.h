// Lessons: the occurrences of the series of kind "lesson", keyed by the
// series and the day the rule places them on (the occurrence date, kept
// when a move shifts the lesson). Their effective data after a move, their
// booking counts, the names of their course, room and instructor, and the
// handler of crm_lesson_get. Nothing here writes.
//
// A command that reads several lessons reads them through one LessonReader:
// the series, their exceptions and the catalogue names do not change within
// a command, so each is read once, while the booking counts, which bookings
// change, are read afresh for every lesson.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// A lesson: the series and its occurrence date as stored ("YYYY-MM-DD").
struct LessonKey {
    std::int64_t series_id = 0;
    std::string occurrence_date;
    auto operator<=>(const LessonKey&) const = default;
};

// booked: places taken ('booked' and 'no_show'); waiting: the waiting list;
// to_notify: promoted, still booked and not yet told.
struct BookingCounts {
    std::int64_t booked = 0;
    std::int64_t waiting = 0;
    std::int64_t to_notify = 0;
    bool operator==(const BookingCounts&) const = default;
};

// What a lesson's move changes of its places; none keeps the series' value.
struct MoveOverride {
    std::optional<std::int64_t> room_id;
    std::optional<std::int64_t> instructor_id;
    std::optional<std::int64_t> capacity;
    bool operator==(const MoveOverride&) const = default;
};

struct CourseName {
    std::string name;
    std::optional<std::string> color;
};

// Every course, room and instructor by id, archived ones included.
struct LessonLookups {
    std::unordered_map<std::int64_t, CourseName> courses;
    std::unordered_map<std::int64_t, std::string> rooms;
    std::unordered_map<std::int64_t, std::string> instructors;
};

// One lesson as load_lesson gives it: LessonOccurrence without its bookings.
struct Lesson {
    std::int64_t series_id = 0;
    std::string occurrence_date;   // the key's date
    std::string date;              // the day it takes place, after a move
    std::string start_time;        // "" when none
    std::int64_t duration_min = 0;
    std::string title;
    std::string notes;
    std::optional<std::string> color;
    std::string course_name;
    bool past = false;             // `date` before today
    LessonSlot slot;
};

// ---- loaders -----------------------------------------------------------------------

// Every lesson with a booking row of any status.
CmdResult<std::map<LessonKey, BookingCounts>> load_booking_counts(sqlite3* conn);
// One lesson's counts; zeros without rows.
CmdResult<BookingCounts> load_booking_counts_one(sqlite3* conn, std::int64_t series_id, std::string_view date);
// The override of one lesson's move, none without a move.
CmdResult<std::optional<MoveOverride>> load_move_override(sqlite3* conn, std::int64_t series_id, std::string_view date);
// Every move's override, by lesson.
CmdResult<std::map<LessonKey, MoveOverride>> load_move_overrides(sqlite3* conn);
// Courses, then rooms, then instructors.
CmdResult<LessonLookups> load_course_map(sqlite3* conn);

// The slot of a lesson: the override's room, instructor and capacity where
// it sets them, else the series' (capacity else 0), names from the lookups.
LessonSlot fill_lesson_summary(const Series& series, const std::optional<MoveOverride>& move, const BookingCounts& counts,
                               const LessonLookups& lookups);

// ---- one lesson ----------------------------------------------------------------------

// Whether a lesson is read with its booking counts (lists that do not show
// them leave them at 0).
enum class WithCounts { Yes, No };

class LessonReader {
public:
    explicit LessonReader(sqlite3* conn) : conn_(conn) {}

    sqlite3* conn() const { return conn_; }

    // Reads the series of `ids` with their exceptions at once (a fixed number
    // of statements whatever their number); a series already read is kept.
    CmdResult<void> preload(const std::vector<std::int64_t>& ids);

    // The lesson of the series on `day`, judged past against `today`. Fails,
    // in this order: "crm/series-not-found"; {"crm/invalid-input", "l'evento
    // non e' una lezione"}; the "db/corrupt" of a stored rule;
    // {"crm/occurrence-not-found", "nessuna lezione il <day>"} for a day that
    // is no occurrence; the "db/io" of an unreadable exception date; the same
    // "nessuna lezione" for a skipped occurrence.
    CmdResult<Lesson> load(std::int64_t series_id, std::int64_t day, std::int64_t today,
                           WithCounts counts = WithCounts::Yes);

private:
    struct SeriesData {
        CmdResult<Series> series;                                // or the first of the series' own failures
        Recurrence rule;
        CmdResult<std::vector<SeriesException>> exceptions;      // or the failure of reading them
    };
    CmdResult<const LessonLookups*> lookups();

    sqlite3* conn_;
    std::unordered_map<std::int64_t, SeriesData> series_;
    std::optional<LessonLookups> lookups_;
};

// A lesson read on its own.
CmdResult<Lesson> load_lesson(sqlite3* conn, std::int64_t series_id, std::int64_t day, std::int64_t today);

// {"crm/occurrence-not-found", "nessuna lezione il <day>"}.
AppError lesson_not_found(std::int64_t day);

// ---- handler -------------------------------------------------------------------------

CmdResult<LessonOccurrence> crm_lesson_get(const Ctx& ctx, LessonArg& arg);

}  // namespace vt::crm
