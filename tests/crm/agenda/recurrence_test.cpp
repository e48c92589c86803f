// The recurrence engine on day numbers: the fast-forward against the walk
// from the first period and against a day-by-day test of the definitions
// (seeded random rules and windows); tables of month-end, leap-day, weekly,
// count, until and daylight-saving cases; the merge with exceptions; and
// the reader of stored rules, whose faults name their column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "crm/agenda/recurrence.h"
#include "crm/time.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// A text that does not parse adds a failure naming it but does not stop the test. The value then
// falls back to 0, which is 1970-01-01, so later failures in the same test may simply follow from
// that one.
std::int64_t d(const char* text) {
    auto day = parse_date_text(text);
    EXPECT_TRUE(day) << text;
    return day.value_or(0);
}

// Comparing days as text makes a failed expectation print readable dates instead of day counts.
// Order and repeats are kept, so a comparison also checks the order in which the engine gives its
// days.
std::vector<std::string> texts(const std::vector<std::int64_t>& days) {
    std::vector<std::string> out;
    for (auto day : days) out.push_back(format_day(day));
    return out;
}

// Fills the fields directly, with no check of the values, so the tables can hold rules that the
// series input check refuses, such as interval 0. The defaults describe a rule without an end that
// repeats at each period; a weekly rule needs its weekdays passed in.
Recurrence rule(const char* start, Freq freq, std::int64_t interval = 1, std::vector<int> weekdays = {},
                std::optional<const char*> until = std::nullopt, std::optional<std::int64_t> count = std::nullopt) {
    Recurrence r;
    r.start = d(start);
    r.freq = freq;
    r.interval = interval;
    r.weekdays = std::move(weekdays);
    if (until) r.until = d(*until);
    r.count = count;
    return r;
}

// Weekdays in a rule run from 1 for Monday to 7 for Sunday, while weekday_index starts at 0: day
// 0, a Thursday, has index 3 there and number 4 here. Code that compares the two has to add 1.
constexpr int MO = 1, TU = 2, WE = 3, TH = 4, FR = 5, SA = 6, SU = 7;

// ---- the definitions, one day at a time ----------------------------------------------

// True when the rule's definition places an occurrence on the day (no count).
bool occurs_by_definition(const Recurrence& r, std::int64_t day) {
    // Both bounds belong to the series, so the start day and the until day pass this line. It also
    // keeps the differences below at zero or more. The interval must not be 0, because the
    // repeating cases divide by it.
    if (day < r.start || (r.until && day > *r.until)) return false;
    const CivilDate s = civil_from_days(r.start);
    const CivilDate c = civil_from_days(day);
    switch (r.freq) {
        case Freq::None: return day == r.start;
        case Freq::Daily: return (day - r.start) % r.interval == 0;
        case Freq::Weekly: {
            // Weeks are counted between Mondays, not from the start day. With a start on Wednesday
            // 2024-01-03 and interval 2, Monday 2024-01-15 is 14 days after the Monday of the
            // start week, so 2 weeks, and it counts. Measured from the start itself it would be 12
            // days, one whole week, and would be missed.
            const std::int64_t weeks = (monday_of(day) - monday_of(r.start)) / 7;
            bool listed = false;
            // The whole list is searched, so its order and repeats make no difference here, unlike
            // in the engine, where a stored list out of order changes the result.
            for (int w : r.weekdays) listed = listed || w == weekday_index(day) + 1;
            return listed && weeks % r.interval == 0;
        }
        case Freq::Monthly: {
            // Year and month become one running month number, so a difference across a new year
            // needs no special case: from December 2023 to February 2024 it is 2. The day must
            // match exactly, so a month too short for the start day has no occurrence instead of
            // one on its last day.
            const std::int64_t months = (c.year * 12 + c.month) - (s.year * 12 + s.month);
            return c.day == s.day && months % r.interval == 0;
        }
        // A start on 29 February matches only in leap years. The interval still counts calendar
        // years from the start, not the leap years among them.
        case Freq::Yearly: return c.month == s.month && c.day == s.day && (c.year - s.year) % r.interval == 0;
    }
    return false;
}

// Each random rule is expanded twice, once with the jump to the first useful period and once from
// the first period, and the results must agree. Rules without a count or a limit are also compared
// with the day-by-day definition, which would catch a mistake shared by both expansions.
TEST(CrmRecurrence, FastForwardGivesTheDaysOfTheWalkFromTheFirstPeriod) {
    // The fixed seed repeats the same rules from run to run, so a rule number in a failure can be
    // found again. The distribution is left to the standard library, so another library may draw
    // other rules from the same seed.
    std::mt19937_64 gen(20240229);
    // Both ends are included. The draws share one generator, so adding, removing or reordering a
    // call changes the rules that follow it.
    auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(gen); };
    const std::int64_t first = d("1990-01-01"), last = d("2040-12-31");
    const Freq freqs[] = {Freq::None, Freq::Daily, Freq::Weekly, Freq::Monthly, Freq::Yearly};
    int compared_days = 0;
    for (int i = 0; i < 4000; ++i) {
        Recurrence r;
        r.freq = freqs[pick(0, 4)];
        // A quarter start on the 28th to the 31st, where months and years fall short.
        r.start = pick(first, last);
        if (pick(0, 3) == 0) {
            const CivilDate c = civil_from_days(r.start);
            // A day the month lacks, such as 31 April, gives no value, and the start drawn before
            // is kept.
            r.start = days_from_civil_checked(c.year, c.month, pick(28, 31)).value_or(r.start);
        }
        // A single event keeps interval 1. Of the other rules about a third draw from 1 to 99 and
        // the rest from 1 to 4; the small intervals are the ones likely to put several occurrences
        // in a window.
        r.interval = r.freq == Freq::None ? 1 : (pick(0, 2) == 0 ? pick(1, 99) : pick(1, 4));
        // Each weekday is taken with a chance of one in three, in rising order and without
        // repeats. Sunday is added if the list would stay empty, so a weekly rule has at least one
        // weekday.
        if (r.freq == Freq::Weekly)
            for (int w = 1; w <= 7; ++w)
                if (pick(0, 2) == 0 || (w == 7 && r.weekdays.empty())) r.weekdays.push_back(w);
        // The until day can fall up to ten days before the start, which makes a series with no
        // occurrence.
        if (pick(0, 3) == 0) r.until = r.start + pick(-10, 4000);
        const bool counted = pick(0, 5) == 0;
        // A count may stand beside an until day here. The series input check refuses that pair,
        // but the engine is still expected to treat it the same way in both expansions.
        if (counted) r.count = pick(1, 1000);

        // Windows before, around and long after the start.
        const std::int64_t from = r.start + pick(-500, 15000);
        // The window includes both ends, so it covers from 1 to 401 days.
        const std::int64_t to = from + pick(0, 400);
        // About one window in five is cut to between 0 and 5 days of output; 0 asks for nothing
        // and must give nothing.
        const std::size_t max = pick(0, 4) == 0 ? static_cast<std::size_t>(pick(0, 5)) : kNoLimit;

        // The two calls differ only in the last argument, so a difference comes from the choice of
        // starting period. For a counted rule this checks that occurrences before the window still
        // use up the count.
        const auto fast = expand_recurrence(r, from, to, max, Expansion::FirstUsefulPeriod);
        const auto walked = expand_recurrence(r, from, to, max, Expansion::FirstPeriod);
        // A fatal check ends the test at the first disagreement, so one mistake does not print
        // thousands of failures.
        ASSERT_EQ(texts(fast), texts(walked)) << "rule " << i << " from " << format_day(from) << " to " << format_day(to);
        compared_days += static_cast<int>(fast.size());

        // The definition knows neither a count nor a limit on the output, so such rules are
        // checked only by the comparison above.
        if (counted || max != kNoLimit) continue;
        std::vector<std::int64_t> by_day;
        for (std::int64_t day = from; day <= to; ++day)
            if (occurs_by_definition(r, day)) by_day.push_back(day);
        ASSERT_EQ(texts(fast), texts(by_day)) << "rule " << i << " from " << format_day(from) << " to " << format_day(to);
    }
    // Two empty lists compare equal, so without this floor the loop could pass while comparing
    // almost nothing.
    EXPECT_GT(compared_days, 20000);  // the windows do hold occurrences
}

// ---- tables of cases --------------------------------------------------------------------

struct ExpandCase {
    const char* name;
    Recurrence rule;
    // The window includes both its days: the row with 2024-06-03 at both ends expects that day.
    const char* from;
    const char* to;
    // Written in the order the engine gives them. In the row with WE before MO, the walk gives
    // 2024-01-03 and 2024-01-01, then meets 2024-01-10, past the window, and stops before reaching
    // 2024-01-08, which is therefore absent although it lies inside.
    std::vector<std::string> days;
    std::size_t max = kNoLimit;
};

// These calls leave out the expansion argument and so use the default one. In the row far away,
// the Monday of the start week is 2024-01-01 and 2030-01-14 is 2205 days later, which is 315
// weeks, a multiple of 3; the next period begins on 2030-02-04, after the window.
TEST(CrmRecurrence, Expansions) {
    // A count runs from the start of the series, not from the window: five daily occurrences from
    // 2024-01-01 end on 2024-01-05, so a window opening that day holds one. A month without the
    // start day uses up none of the count, which is why three times the 31st from January 2025
    // reaches May.
    const ExpandCase cases[] = {
        {"single event", rule("2024-05-10", Freq::None), "2024-01-01", "2024-12-31", {"2024-05-10"}},
        {"daily every third day", rule("2024-02-27", Freq::Daily, 3), "2024-02-27", "2024-03-06",
         {"2024-02-27", "2024-03-01", "2024-03-04"}},
        {"the 31st of each month", rule("2024-01-31", Freq::Monthly), "2024-01-01", "2024-12-31",
         {"2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31", "2024-08-31", "2024-10-31", "2024-12-31"}},
        {"the 31st, count 3", rule("2025-01-31", Freq::Monthly, 1, {}, std::nullopt, 3), "2025-01-01", "2026-12-31",
         {"2025-01-31", "2025-03-31", "2025-05-31"}},
        {"the 30th has no February", rule("2024-01-30", Freq::Monthly), "2024-01-01", "2024-04-30",
         {"2024-01-30", "2024-03-30", "2024-04-30"}},
        {"the 29th in a leap and a common February", rule("2024-01-29", Freq::Monthly), "2024-02-01", "2025-03-31",
         {"2024-02-29", "2024-03-29", "2024-04-29", "2024-05-29", "2024-06-29", "2024-07-29", "2024-08-29", "2024-09-29",
          "2024-10-29", "2024-11-29", "2024-12-29", "2025-01-29", "2025-03-29"}},
        {"the 31st every two months", rule("2024-01-31", Freq::Monthly, 2), "2024-01-01", "2024-12-31",
         {"2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31"}},
        {"29 February yearly", rule("2024-02-29", Freq::Yearly), "2024-03-01", "2033-12-31", {"2028-02-29", "2032-02-29"}},
        {"29 February skips 2100", rule("2096-02-29", Freq::Yearly), "2096-01-01", "2105-12-31",
         {"2096-02-29", "2104-02-29"}},
        {"29 February far from the start", rule("2024-02-29", Freq::Yearly), "2399-06-01", "2400-06-01", {"2400-02-29"}},
        {"yearly every four years from the 31st of March", rule("2001-03-31", Freq::Yearly, 4), "2001-01-01",
         "2013-12-31", {"2001-03-31", "2005-03-31", "2009-03-31", "2013-03-31"}},
        {"MO and WE every two weeks from a Wednesday", rule("2024-01-03", Freq::Weekly, 2, {MO, WE}), "2024-01-01",
         "2024-01-31", {"2024-01-03", "2024-01-15", "2024-01-17", "2024-01-29", "2024-01-31"}},
        {"MO, WE, FR every three weeks far away", rule("2024-01-03", Freq::Weekly, 3, {MO, WE, FR}), "2030-01-01",
         "2030-01-31", {"2030-01-14", "2030-01-16", "2030-01-18"}},
        {"MO from a Tuesday", rule("2024-01-02", Freq::Weekly, 1, {MO}), "2024-01-01", "2024-01-15",
         {"2024-01-08", "2024-01-15"}},
        {"every day of the week", rule("2024-02-28", Freq::Weekly, 1, {MO, TU, WE, TH, FR, SA, SU}), "2024-02-26",
         "2024-03-02", {"2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"}},
        {"count 5 from after the fourth", rule("2024-01-01", Freq::Daily, 1, {}, std::nullopt, 5), "2024-01-05",
         "2024-12-31", {"2024-01-05"}},
        {"count counts the weekdays, not the weeks", rule("2024-01-03", Freq::Weekly, 1, {MO, WE}, std::nullopt, 3),
         "2024-01-01", "2024-12-31", {"2024-01-03", "2024-01-08", "2024-01-10"}},
        {"until on an occurrence includes it", rule("2024-01-01", Freq::Weekly, 1, {MO}, "2024-01-15"), "2024-01-01",
         "2024-12-31", {"2024-01-01", "2024-01-08", "2024-01-15"}},
        {"until before the start", rule("2024-01-10", Freq::Daily, 1, {}, "2024-01-09"), "2024-01-01", "2024-12-31", {}},
        {"until before the first Monday", rule("2024-01-02", Freq::Weekly, 1, {MO}, "2024-01-07"), "2024-01-01",
         "2024-12-31", {}},
        {"window before the start", rule("2024-06-01", Freq::Daily), "2024-01-01", "2024-05-31", {}},
        {"window of one day", rule("2024-06-01", Freq::Daily, 2), "2024-06-03", "2024-06-03", {"2024-06-03"}},
        {"at most two", rule("2024-06-01", Freq::Daily), "2024-06-10", "2024-12-31", {"2024-06-10", "2024-06-11"}, 2},
        {"at most none", rule("2024-06-01", Freq::Daily), "2024-06-10", "2024-12-31", {}, 0},
        {"the 31st in the last months", rule("9999-10-31", Freq::Monthly), "9999-01-01", "9999-12-31",
         {"9999-10-31", "9999-12-31"}},
        {"Sundays across both daylight-saving changes of 2024",
         rule("2024-03-24", Freq::Weekly, 1, {SU}), "2024-03-24", "2024-04-07", {"2024-03-24", "2024-03-31", "2024-04-07"}},
        {"days across the autumn change", rule("2024-10-26", Freq::Daily), "2024-10-26", "2024-10-28",
         {"2024-10-26", "2024-10-27", "2024-10-28"}},
        // A stored list is used in its order: the days come out in that order,
        // and the first one after the window ends the walk.
        {"a stored list out of order", rule("2024-01-01", Freq::Weekly, 1, {WE, MO}), "2024-01-01", "2024-01-08",
         {"2024-01-03", "2024-01-01"}},
        {"an interval that is not positive", rule("2024-01-01", Freq::Daily, 0), "2024-01-01", "2024-01-08", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(expand_recurrence(c.rule, d(c.from), d(c.to), c.max)), c.days) << c.name;
}

TEST(CrmRecurrence, DaysDoNotDependOnTheTimeZone) {
    const Recurrence r = rule("2024-03-01", Freq::Daily);
    // Computed before the zone is touched, so the results under the other zones are compared with
    // those of the environment the test began in.
    const auto here = expand_recurrence(r, d("2024-03-25"), d("2024-11-05"), kNoLimit);
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may change or release the storage that getenv points to.
    // After that the pointer is used only to tell whether the variable was set.
    const std::string before = saved ? saved : "";
    for (const char* zone : {"Europe/Rome", "America/New_York", "Australia/Lord_Howe"}) {
        setenv("TZ", zone, 1);
        // Makes the C library read the changed variable again.
        tzset();
        // Not a fatal check, because leaving the test here would skip the restoring of TZ below
        // and pass the changed zone on to later tests.
        EXPECT_EQ(expand_recurrence(r, d("2024-03-25"), d("2024-11-05"), kNoLimit), here) << zone;
    }
    // An empty TZ is not the same as an unset one, so a variable that was missing has to be
    // removed, not set to an empty text.
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // From 25 March to 5 November, both included: 7 days in March, 214 from April to October and 5
    // in November.
    ASSERT_EQ(here.size(), 226u);
    // Steps of exactly one day show that no date is doubled or lost where the clocks change.
    for (std::size_t i = 1; i < here.size(); ++i) EXPECT_EQ(here[i] - here[i - 1], 1);
}

TEST(CrmRecurrence, OccurrenceTestAndFirstOccurrence) {
    const Recurrence single = rule("2024-05-10", Freq::None);
    EXPECT_TRUE(is_occurrence(single, d("2024-05-10")));
    EXPECT_FALSE(is_occurrence(single, d("2024-05-11")));
    EXPECT_FALSE(is_occurrence(single, d("2024-05-09")));
    EXPECT_EQ(first_occurrence(single), d("2024-05-10"));

    // The start only opens the series and need not be an occurrence: 2024-01-02 is a Tuesday, and
    // the first listed Monday after it is 2024-01-08.
    const Recurrence from_tuesday = rule("2024-01-02", Freq::Weekly, 1, {MO});
    EXPECT_FALSE(is_occurrence(from_tuesday, d("2024-01-02")));
    EXPECT_FALSE(is_occurrence(from_tuesday, d("2024-01-01")));  // the Monday of the start week is before the start
    EXPECT_TRUE(is_occurrence(from_tuesday, d("2024-01-08")));
    EXPECT_EQ(first_occurrence(from_tuesday), d("2024-01-08"));
    // The until day is the Sunday before the first Monday, so the series is empty and the answer
    // is no value instead of the start.
    EXPECT_EQ(first_occurrence(rule("2024-01-02", Freq::Weekly, 1, {MO}, "2024-01-07")), std::nullopt);

    const Recurrence counted = rule("2024-01-31", Freq::Monthly, 1, {}, std::nullopt, 3);
    EXPECT_TRUE(is_occurrence(counted, d("2024-05-31")));
    EXPECT_FALSE(is_occurrence(counted, d("2024-07-31")));  // the fourth

    // Far from the start, the test takes no walk from the start.
    const Recurrence weekly = rule("0001-01-01", Freq::Weekly, 2, {SA});
    EXPECT_EQ(first_occurrence(weekly), d("0001-01-06"));
    // Two weeks are 14 days, so adding 14 * 190000 days keeps to the weeks that count, more than
    // 7000 years after the start. Seven days more is again a Saturday, but in a week the interval
    // passes over.
    EXPECT_TRUE(is_occurrence(weekly, d("0001-01-06") + 14 * 190000));
    EXPECT_FALSE(is_occurrence(weekly, d("0001-01-06") + 14 * 190000 + 7));
    EXPECT_EQ(first_occurrence(rule("2023-12-31", Freq::Monthly, 2)), d("2023-12-31"));

    // The year 9999 ends the months and the years, whatever the window.
    EXPECT_EQ(expand_recurrence(rule("9999-01-31", Freq::Monthly), d("9999-01-01"), kLastDayNumber + 5000, kNoLimit).size(), 7u);
    // The window runs 5000 days past 9999-12-31, yet the result holds just 9998-02-28 and
    // 9999-02-28.
    EXPECT_EQ(expand_recurrence(rule("9998-02-28", Freq::Yearly), d("9998-01-01"), kLastDayNumber + 5000, kNoLimit).size(), 2u);
    // The count of 2 can't be reached, because the next leap year after 9996 is 10000; the search
    // must still end and give the first day.
    EXPECT_EQ(first_occurrence(rule("9996-02-29", Freq::Yearly, 1, {}, std::nullopt, 2)), d("9996-02-29"));
}

// ---- occurrences with their exceptions -----------------------------------------------

SeriesException skip(const char* day) { return {d(day), ExceptionAction::Skip}; }
// The empty braces fill the optional fields between the action and done by position. A field added
// among them would shift the final true.
SeriesException keep_done(const char* day) { return {d(day), ExceptionAction::Keep, {}, {}, {}, {}, {}, true}; }
// A null target day leaves the date unset, which gives a move without a day. The other changes
// left out stay empty, and the entry then keeps the time and duration of the series.
SeriesException move(const char* from, const char* to, std::optional<std::string> time = std::nullopt,
                     std::optional<std::int64_t> duration = std::nullopt, std::optional<std::string> title = std::nullopt,
                     bool done = false) {
    SeriesException e{d(from), ExceptionAction::Move};
    if (to) e.date = d(to);
    e.start_time = std::move(time);
    e.duration_min = duration;
    e.title = std::move(title);
    // Notes are not part of Shown, so the table of entries does not compare them.
    e.notes = e.title ? std::optional<std::string>("nota") : std::nullopt;
    e.done = done;
    return e;
}

// The fields of an entry that the test compares, with both days as text. The date is the day it is
// shown on and original is the day the rule gave; the two differ for a moved occurrence.
struct Shown {
    std::string date, original;
    std::optional<std::string> time;
    std::optional<std::int64_t> duration;
    std::optional<std::string> title;
    bool done = false;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown(const std::vector<SeriesEntry>& entries) {
    std::vector<Shown> out;
    for (const auto& e : entries)
        out.push_back({format_day(e.date), format_day(e.original_date), e.start_time, e.duration_min, e.title, e.done});
    return out;
}

// GoogleTest finds this function through the namespace of Shown, so the two must stay in the same
// one. A missing time or title prints as "-" and a missing duration as -1.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.date << "<-" << s.original << " " << s.time.value_or("-") << " " << s.duration.value_or(-1) << " "
        << s.title.value_or("-") << (s.done ? " done" : "");
}

TEST(CrmRecurrence, EntriesWithTheirExceptions) {
    // The order of the values is duration, start time, days.
    const SeriesSpan timed{60, "18:00", 1};
    const Recurrence daily5 = rule("2024-03-01", Freq::Daily, 1, {}, std::nullopt, 5);
    struct Case {
        const char* name;
        SeriesSpan span;
        Recurrence rule;
        // The list need not be sorted by date: the first case gives 2 March, then the 3rd, then
        // the 1st.
        std::vector<SeriesException> exceptions;
        const char* from;
        const char* to;
        std::vector<Shown> expected;
    };
    // An entry is shown if one of its days touches the range, so the search has to begin before
    // it. A three-day occurrence on 2024-03-01 covers the 1st to the 3rd and belongs to a range
    // from the 3rd; a move to 2024-02-27 lasts until the 29th and belongs to a range from that
    // day.
    const Case cases[] = {
        {"skipped, kept done and moved with its changes",
         timed,
         daily5,
         {move("2024-03-02", "2024-03-04", "07:30", 45, "Presto", true), skip("2024-03-03"), keep_done("2024-03-01")},
         "2024-03-01",
         "2024-03-31",
         {{"2024-03-01", "2024-03-01", "18:00", 60, {}, true},
          {"2024-03-04", "2024-03-02", "07:30", 45, "Presto", true},
          {"2024-03-04", "2024-03-04", "18:00", 60, {}, false},
          {"2024-03-05", "2024-03-05", "18:00", 60, {}, false}}},
        {"a count that ends inside a skip is not extended",
         timed,
         daily5,
         {skip("2024-03-05")},
         "2024-03-01",
         "2024-03-31",
         {{"2024-03-01", "2024-03-01", "18:00", 60, {}, false},
          {"2024-03-02", "2024-03-02", "18:00", 60, {}, false},
          {"2024-03-03", "2024-03-03", "18:00", 60, {}, false},
          {"2024-03-04", "2024-03-04", "18:00", 60, {}, false}}},
        {"a move from outside the range is shown on its new day, keeping the series' time",
         timed,
         daily5,
         {move("2024-03-01", "2024-03-20")},
         "2024-03-10",
         "2024-03-31",
         {{"2024-03-20", "2024-03-01", "18:00", 60, {}, false}}},
        {"a move out of the range and a move without a day are not shown",
         timed,
         daily5,
         {move("2024-03-04", "2024-04-20"), move("2024-03-05", nullptr)},
         "2024-03-04",
         "2024-03-31",
         {}},
        {"a three-day occurrence that began two days before the range",
         SeriesSpan{std::nullopt, std::nullopt, 3},
         rule("2024-03-01", Freq::Weekly, 1, {FR}),
         {},
         "2024-03-03",
         "2024-03-09",
         {{"2024-03-01", "2024-03-01", {}, {}, {}, false}, {"2024-03-08", "2024-03-08", {}, {}, {}, false}}},
        {"a three-day move that overlaps the range by its last day",
         SeriesSpan{std::nullopt, std::nullopt, 3},
         rule("2024-03-01", Freq::None),
         {move("2024-03-01", "2024-02-27")},
         "2024-02-29",
         "2024-03-31",
         {{"2024-02-27", "2024-03-01", {}, {}, {}, false}}},
        {"same day: the all-day entry first, then by time, then by original date",
         SeriesSpan{std::nullopt, std::nullopt, 1},
         rule("2024-03-01", Freq::Daily),
         {move("2024-03-03", "2024-03-02", "09:00"), move("2024-03-01", "2024-03-02", "09:00"),
          move("2024-03-04", "2024-03-02", "08:00")},
         "2024-03-02",
         "2024-03-02",
         {{"2024-03-02", "2024-03-02", {}, {}, {}, false},
          {"2024-03-02", "2024-03-04", "08:00", {}, {}, false},
          {"2024-03-02", "2024-03-01", "09:00", {}, {}, false},
          {"2024-03-02", "2024-03-03", "09:00", {}, {}, false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(series_entries_in_range(c.span, c.rule, c.exceptions, d(c.from), d(c.to))), c.expected) << c.name;
}

// ---- the stored rule -----------------------------------------------------------------

TEST(CrmRecurrence, StoredRuleReader) {
    struct Case {
        const char* name;
        std::int64_t interval;
        std::vector<std::string> codes;
        const char* start;
        const char* freq;
        std::optional<std::string_view> until;
        const char* column;   // nullptr: read
        std::string message;
    };
    // Rows with several faults fix the order of the checks: the interval comes before the
    // weekdays, those before the start date, and that before the frequency. Codes that do not
    // parse are dropped, which is a fault only if a weekly rule is left with none.
    const Case cases[] = {
        {"a good weekly rule", 2, {"MO", "XX", "we", "WE"}, "2024-01-01", "weekly", "2024-12-31", nullptr, ""},
        {"interval 0, before everything", 0, {}, "bad", "hourly", "bad", "interval", "intervallo non valido nel database"},
        {"interval -1", -1, {"MO"}, "2024-01-01", "weekly", std::nullopt, "interval", "intervallo non valido nel database"},
        {"weekly, no code left", 1, {"XX", "mo"}, "bad", "weekly", std::nullopt, "by_weekday",
         "serie settimanale senza giorni nel database"},
        {"daily with codes that do not parse", 1, {"??"}, "2024-01-01", "daily", std::nullopt, nullptr, ""},
        {"start date", 1, {}, "2024-1-1", "hourly", std::nullopt, "start_date",
         "data non valida nel database (start_date): 2024-1-1"},
        {"frequency", 1, {}, "2024-01-01", "Weekly", std::nullopt, "freq", "frequenza non valida nel database"},
        {"until date", 1, {}, "2024-01-01", "daily", "2024-02-30", "until_date",
         "data non valida nel database (until_date): 2024-02-30"},
    };
    for (const auto& c : cases) {
        auto r = read_stored_rule(StoredRule{c.interval, c.codes, c.start, c.freq, c.until, std::nullopt});
        if (!c.column) {
            EXPECT_TRUE(r) << c.name;
            continue;
        }
        // Fatal, because reading the error of a result that holds a value is not allowed.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().column, c.column) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
    const std::vector<std::string> codes = {"WE", "XX", "MO", "WE"};
    auto weekly = read_stored_rule(StoredRule{2, codes, "2024-01-01", "weekly", "2024-12-31", 7});
    ASSERT_TRUE(weekly);
    // The unknown code is dropped, but order and repeats stay as stored: WE, XX, MO, WE becomes 3,
    // 1, 3. Sorting and removing repeats belong to the path that accepts new input.
    EXPECT_EQ(*weekly, (Recurrence{d("2024-01-01"), Freq::Weekly, 2, {WE, MO, WE}, d("2024-12-31"), 7}));

    Series s;
    s.start_date = "2024-01-01";
    s.freq = "daily";
    s.interval = 0;
    // The reader's own message is kept after a general prefix, and the code becomes that of a
    // corrupt database.
    EXPECT_EQ(series_recurrence(s).error(),
              (AppError{"db/corrupt", "database illeggibile o corrotto: intervallo non valido nel database"}));
    s.interval = 3;
    s.count = 4;
    EXPECT_EQ(series_recurrence(s).value(), (Recurrence{d("2024-01-01"), Freq::Daily, 3, {}, std::nullopt, 4}));
    s.days = 5;
    EXPECT_EQ(series_span(s).days, 5);
    // Without a stored number of days, as in a timed series, the span falls back to one day.
    s.days.reset();
    s.start_time = "10:00";
    s.duration_min = 30;
    const SeriesSpan span = series_span(s);
    EXPECT_EQ(span.days, 1);
    EXPECT_EQ(span.start_time, "10:00");
    EXPECT_EQ(span.duration_min, 30);
}

TEST(CrmRecurrence, Vocabulary) {
    EXPECT_EQ(parse_freq("monthly"), Freq::Monthly);
    EXPECT_EQ(parse_freq("Monthly"), std::nullopt);
    EXPECT_EQ(parse_weekday_code("SU"), 7);
    EXPECT_EQ(parse_weekday_code("su"), std::nullopt);
    EXPECT_EQ(parse_weekday_code(" MO"), std::nullopt);
    std::vector<int> days = {1, 1, 3, 5, 5, 5};
    // The repeats stand side by side here, in a list already sorted.
    dedup_weekdays(days);
    EXPECT_EQ(days, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(weekday_code_text(days), (std::vector<std::string>{"MO", "WE", "FR"}));
    EXPECT_EQ(weekday_list_text(days), "MO,WE,FR");
    // An empty list gives no text instead of an empty one, in line with the NULL stored for a
    // series without weekdays.
    EXPECT_EQ(weekday_list_text({}), std::nullopt);
    EXPECT_EQ(format_day_number(0), "1970-01-01");
    EXPECT_EQ(format_day_number(kLastDayNumber), "9999-12-31");
    EXPECT_EQ(weekday_index(0), 3);   // a Thursday
    EXPECT_EQ(weekday_index(-1), 2);  // 1969-12-31, a Wednesday
    // 2024-03-03 is a Sunday, the last day of its week, so its Monday lies six days back, across
    // 29 February.
    EXPECT_EQ(monday_of(d("2024-03-03")), d("2024-02-26"));
}

}  // namespace
}  // namespace vt::test::crm
