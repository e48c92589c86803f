// The CRM's time texts and the day arithmetic every CRM area shares.
//
// Three text forms, each column or field using exactly one:
//   date text   "2024-02-29"           a calendar day
//   visit time  "2024-02-29T18:05:09"  local wall-clock time of the studio
//   time stamp  "2024-02-29T17:05:09Z" an instant in UTC, written by us
// A day number counts days since 1970-01-01 (day 0) in the proleptic
// Gregorian calendar. No time-zone conversion happens anywhere: all of this
// is integer arithmetic on fixed-width texts, so byte order is time order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

// Exactly "YYYY-MM-DD" with a real calendar date, year 1..9999; else none.
std::optional<std::int64_t> parse_date_text(std::string_view text);

// Day number of year/month/day; none unless 1<=year<=9999, 1<=month<=12 and
// the day exists in that month.
std::optional<std::int64_t> days_from_civil_checked(std::int64_t year, std::int64_t month, std::int64_t day);

// The civil date of a day number.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};
CivilDate civil_from_days(std::int64_t day);

// Day number -> "YYYY-MM-DD" (the inverse of parse_date_text).
std::string format_day(std::int64_t day);

// Whole seconds since 1970-01-01T00:00:00Z -> "YYYY-MM-DDTHH:MM:SSZ".
// Times before 1970 floor to whole days, so the time of day is never negative.
std::string format_epoch_seconds(std::int64_t seconds);

// A visit time -> (day number, second of the day); every failure is
// {"crm/invalid-input", "orario non valido: serve AAAA-MM-GGTHH:MM:SS"}.
CmdResult<std::pair<std::int64_t, std::int64_t>> parse_visit_time(std::string_view text);

// The decimal value of bytes [start, end) of a visit time (one of its
// hour, minute and second fields); the visit-time error otherwise.
CmdResult<std::int64_t> parse_timestamp_arg(std::string_view text, std::size_t start, std::size_t end);

inline constexpr const char* kVisitTimeError = "orario non valido: serve AAAA-MM-GGTHH:MM:SS";

// Cuts at every ","; empty pieces are left out, pieces are not trimmed.
std::vector<std::string> split_comma_list(std::string_view text);

// Row id of the latest successful INSERT on the connection.
std::int64_t last_insert_rowid(sqlite3* conn);

}  // namespace vt::crm
