// The repetition of an agenda series turned into days: the rule record and
// its vocabulary (frequency texts, weekday codes), the expansion of a rule
// over a window of day numbers, the occurrence test, the first occurrence,
// the merge of a series' occurrences with its exceptions (skip, move, keep),
// and the one reader that builds a rule from the stored columns of a series
// row, shared by the agenda and by the import checks.
//
// Everything here is arithmetic on day numbers (days since 1970-01-01, day 0
// a Thursday): no table of dates, no clock, no time zone, and a day is never
// turned into hours, so daylight-saving days are ordinary days. Only the
// stored-rule reader can fail; an unsatisfiable rule simply has no days.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/records.h"

namespace vt::crm {

// 9999-12-31, the last day a date text can name.
inline constexpr std::int64_t kLastDayNumber = 2932896;

// True when an occurrence of `days` days that starts on the day ends by
// 9999-12-31.
constexpr bool ends_by_last_day(std::int64_t day, std::int64_t days) {
    return day + std::max<std::int64_t>(1, days) - 1 <= kLastDayNumber;
}

// `max` of an expansion that wants every day of its window.
inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// 0 = Monday ... 6 = Sunday.
constexpr int weekday_index(std::int64_t day) {
    const std::int64_t r = (day + 3) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

// The Monday of the week (Monday to Sunday) that holds the day.
constexpr std::int64_t monday_of(std::int64_t day) { return day - weekday_index(day); }

// ---- vocabulary ---------------------------------------------------------------

// "none", "daily", "weekly", "monthly", "yearly", exactly; else none.
std::optional<Freq> parse_freq(std::string_view text);

// "MO" -> 1 ... "SU" -> 7, exactly; else none.
std::optional<int> parse_weekday_code(std::string_view text);

// Weekday numbers -> their codes, in the given order.
std::vector<std::string> weekday_code_text(std::span<const int> weekdays);

// Drops repeated neighbours of a sorted list.
void dedup_weekdays(std::vector<int>& weekdays);

// The codes joined by ","; none for an empty list (stored as NULL).
std::optional<std::string> weekday_list_text(std::span<const int> weekdays);

// Day number -> "YYYY-MM-DD", as every date of a series is written.
std::string format_day_number(std::int64_t day);

// ---- the rule ---------------------------------------------------------------------

struct Recurrence {
    std::int64_t start = 0;              // the first possible occurrence
    Freq freq = Freq::None;
    std::int64_t interval = 1;           // every interval-th period; not positive: no occurrence
    std::vector<int> weekdays;           // weekly rules: 1 = Monday ... 7 = Sunday, used in list order
    std::optional<std::int64_t> until;   // last day an occurrence may fall on (inclusive)
    std::optional<std::int64_t> count;   // occurrences of the rule, counted from `start`
    bool operator==(const Recurrence&) const = default;
};

// Where the walk over the periods begins. The two give the same days; the
// first period is the plain definition, kept for the property tests.
enum class Expansion { FirstUsefulPeriod, FirstPeriod };

// The occurrence days within [from, to], at most `max` of them, ascending
// when the weekday list is. Without a count and with `from` after the start,
// the periods wholly before `from` are skipped by arithmetic; with a count
// the walk starts at the first period, since the count runs from the start.
// Exceptions play no part: skipped and moved occurrences still count.
std::vector<std::int64_t> expand_recurrence(const Recurrence& rule, std::int64_t from, std::int64_t to, std::size_t max,
                                            Expansion how = Expansion::FirstUsefulPeriod);

// True exactly when the rule places an occurrence on the day.
bool is_occurrence(const Recurrence& rule, std::int64_t day);

// The first occurrence (which may come after the start: a weekly rule on
// Mondays that starts on a Tuesday), or none when the rule has none at all.
std::optional<std::int64_t> first_occurrence(const Recurrence& rule);

// ---- occurrences with their exceptions -----------------------------------------------

// What one occurrence of a series covers.
struct SeriesSpan {
    std::optional<std::int64_t> duration_min;  // timed series
    std::optional<std::string> start_time;     // timed series, "HH:MM"
    std::int64_t days = 1;                     // days an occurrence covers
};

enum class ExceptionAction { Skip, Move, Keep };

// One stored exception of a series (one occurrence, keyed by the day the
// rule places it on).
struct SeriesException {
    std::int64_t original_date = 0;
    ExceptionAction action = ExceptionAction::Keep;
    std::optional<std::int64_t> date;          // move: the day it now falls on
    std::optional<std::string> start_time;     // move: what changes
    std::optional<std::int64_t> duration_min;
    std::optional<std::string> title;
    std::optional<std::string> notes;
    bool done = false;
    std::optional<std::int64_t> room_id;       // move: a lesson's places where they differ
    std::optional<std::int64_t> instructor_id;
    std::optional<std::int64_t> capacity;
    bool operator==(const SeriesException&) const = default;
};

// One dated entry of a series in a range.
struct SeriesEntry {
    std::int64_t date = 0;                     // the day the entry starts on
    std::int64_t original_date = 0;            // the occurrence of the rule it comes from
    std::optional<std::string> start_time;
    std::optional<std::int64_t> duration_min;
    std::optional<std::string> title;          // overrides: moved occurrences only
    std::optional<std::string> notes;
    bool done = false;
    bool operator==(const SeriesEntry&) const = default;
};

// The entries that overlap [from, to]: the rule's occurrences (a multi-day
// one that began up to days - 1 before `from` included) without the skipped
// and moved ones, plus every move whose new span overlaps the range. An
// entry that would end after 9999-12-31 is never one of them. Sorted by
// date, then start time (none first), then original date.
std::vector<SeriesEntry> series_entries_in_range(const SeriesSpan& span, const Recurrence& rule,
                                                 std::span<const SeriesException> exceptions, std::int64_t from,
                                                 std::int64_t to);

// ---- the stored rule -----------------------------------------------------------------

// The rule's columns of one agenda_series row, as the row holds them (the
// weekday text already cut at its commas).
struct StoredRule {
    std::int64_t interval = 1;
    std::span<const std::string> weekday_codes;
    std::string_view start_date;
    std::string_view freq;
    std::optional<std::string_view> until_date;
    std::optional<std::int64_t> count;
};

// Why a stored rule cannot be read: the column and the message.
struct StoredRuleFault {
    std::string_view column;
    std::string message;
};

// The one reader of a stored rule, in this order: interval not positive;
// weekday codes that do not parse are dropped, and a weekly rule left
// without a weekday fails; start date; frequency; until date; the count as
// stored.
std::expected<Recurrence, StoredRuleFault> read_stored_rule(const StoredRule& row);

// The rule of a stored series; a fault is {"db/corrupt", ...} with the
// reader's message.
CmdResult<Recurrence> series_recurrence(const Series& series);

// What one occurrence of a stored series covers.
SeriesSpan series_span(const Series& series);

}  // namespace vt::crm
