// The activity that the two insights read: lesson bookings with their
// missed flag, the bookings and capacity of every lesson occurrence, the
// workouts that linked athletes recorded in the document store, and the
// stays at the studio built from the entrance visits.
//
// Each loader reads its tables once, joins them in memory rather than
// looking a row up for every booking or entry, and hands back small records
// with day numbers; the reports count by day in memory, walking the records
// without keeping a list. The visits are read through the index on member,
// time and direction alone. Bad data never fails a loader: a row whose
// date does not read is dropped, a visit whose time does not read only
// loses its minutes. Only a SQLite failure (or one of the settings reads)
// ends a loader with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

// A booked or no-show lesson place; day is the day the lesson takes place
// (a moved occurrence on its new day).
struct BookedLesson {
    std::int64_t member_id = 0;
    std::int64_t day = 0;
    bool missed = false;
    bool operator==(const BookedLesson&) const = default;
};

// One lesson occurrence with at least one place held: bookings that hold a
// place, and its capacity (the moved occurrence's, else the series', else 0).
struct LessonFill {
    std::int64_t day = 0;
    std::int64_t booked = 0;
    std::int64_t capacity = 0;
    bool operator==(const LessonFill&) const = default;
};

// A training entry of the athlete linked to a member that is not archived.
struct WorkoutDay {
    std::int64_t member_id = 0;
    std::int64_t day = 0;
    bool operator==(const WorkoutDay&) const = default;
};

// One "in" visit; minutes only when the exit that immediately follows it
// (same member, same day, not earlier) measures it.
struct VisitStay {
    std::int64_t member_id = 0;
    std::int64_t day = 0;
    std::optional<std::int64_t> minutes;
    bool operator==(const VisitStay&) const = default;
};

// Missed: a no-show, or a booked place before `today` without attendance
// while attendance from check-ins is on and the day is on or after the day
// it was switched on.
CmdResult<std::vector<BookedLesson>> load_lesson_attendance(sqlite3* conn, std::int64_t today);
// In lesson (series) then stored date order.
CmdResult<std::vector<LessonFill>> monthly_lesson_fill(sqlite3* conn);

// The places load_lesson_attendance lists, handed to `on_place` one at a
// time; with `fills`, also the list monthly_lesson_fill gives, from the same
// read of the bookings.
using OnPlace = std::function<void(const BookedLesson&)>;
CmdResult<void> each_lesson_place(sqlite3* conn, std::int64_t today, const OnPlace& on_place,
                                  std::vector<LessonFill>* fills = nullptr);

// In no particular order.
CmdResult<std::vector<WorkoutDay>> workouts_from_store(sqlite3* conn);
// The same handed to `on_workout` one at a time.
using OnWorkout = std::function<void(const WorkoutDay&)>;
CmdResult<void> each_workout(sqlite3* conn, const OnWorkout& on_workout);

// In member, time and id order of the visits.
CmdResult<std::vector<VisitStay>> activity_from_visits(sqlite3* conn);
// The same for the visits whose day is from `from` to `to` (both included).
CmdResult<std::vector<VisitStay>> activity_from_visits_between(sqlite3* conn, std::int64_t from, std::int64_t to);
// The stays activity_from_visits_between lists, handed to `on_stay` one at a
// time in the same order.
using OnStay = std::function<void(const VisitStay&)>;
CmdResult<void> each_stay_between(sqlite3* conn, std::int64_t from, std::int64_t to, const OnStay& on_stay);

// The "in" visits whose day is from `from` to `to` (both included), without
// minutes, in member order: the same days activity_from_visits gives for
// that range.
CmdResult<std::vector<VisitStay>> visit_days_between(sqlite3* conn, std::int64_t from, std::int64_t to);
// The same handed to `on_visit` one at a time.
CmdResult<void> each_visit_day_between(sqlite3* conn, std::int64_t from, std::int64_t to, const OnStay& on_visit);
// The latest day of an "in" visit of the member before `before`; none when
// no such visit has a day that reads.
CmdResult<std::optional<std::int64_t>> latest_visit_day_before(sqlite3* conn, std::int64_t member, std::int64_t before);

// The first ten characters of the "startedAt" text of a training document,
// as SQLite's json_extract reads it, for a document whose reading is plain:
// strict JSON, an object without escapes in its own keys, whose first
// "startedAt" holds a string without escapes and with ASCII first ten
// characters. "" for such an object without that key; none for every other
// document, which SQLite then reads itself.
std::optional<std::string_view> plain_started_at(std::string_view doc);

// The second of the day of a stored visit time after its day part: the text
// from its eleventh character split at ":" into hours, minutes and optional
// seconds, each a decimal number with an optional sign; none when hours or
// minutes are missing or a part does not read.
std::optional<std::int64_t> visit_second_of_day(std::string_view at);

}  // namespace vt::crm
