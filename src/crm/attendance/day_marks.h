// The attendance mark of one member's day: each 'booked' booking of the
// member on that day gets the time of the member's first entry inside its
// lesson's window (30 minutes before the start to the end), every other
// booking none; only changed rows are written. Also the marking of a whole
// day when the setting is switched on, and the seam through which the
// agenda hands over a lesson occurrence's start time and duration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

// Visits, bookings and settings of the member's day, then the changed marks.
CmdResult<void> mark_attended_for_day(sqlite3* conn, std::int64_t member_id, std::string_view day);

// Marks the day of every member with a visit on `day` (entries and exits).
CmdResult<void> backfill_attendance(sqlite3* conn, std::int64_t day);

// An occurrence's start time ("HH:MM", empty without one) and duration in
// minutes (0 without one), an exception's values before the series'.
struct LessonTimes {
    std::string start_time;
    std::int64_t duration_minutes = 0;
};
// The agenda's reading of one lesson occurrence (series, occurrence day,
// today); a failure when the series is no lesson or the day no occurrence.
using LessonTimesLoader = CmdResult<LessonTimes> (*)(sqlite3* conn, std::int64_t series_id, std::int64_t day,
                                                     std::int64_t today);
// Installed by the agenda; without a loader no lesson has a window.
void set_lesson_times_loader(LessonTimesLoader loader);

// Seconds since midnight, both ends included; the start may be negative.
struct AttendanceWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const AttendanceWindow&) const = default;
};
// None when the date, the lesson or its start time cannot be read.
std::optional<AttendanceWindow> lesson_attendance_window(sqlite3* conn, std::int64_t series_id,
                                                         std::string_view occurrence_date);

// The visit's time of day from characters 12-13, 15-16 and 18-19 of `at`
// (seconds 0 when `at` is shorter); none when hours or minutes do not read.
std::optional<std::pair<std::string, std::int64_t>> visit_time_of_day(std::string_view at);

}  // namespace vt::crm
