/*
 * Expands recurrence rules into day numbers, applies a series' exceptions and converts stored
 * series into rules. expand_recurrence sets the window and picks a walker for the frequency; the
 * walker proposes days in ascending order to Walk, which counts them and keeps those in the
 * window. series_entries_in_range then drops or marks occurrences by their exceptions and adds the
 * moved ones. A stored series first passes through read_stored_rule, which refuses values the
 * walkers cannot use.
 */
#include "crm/agenda/recurrence.h"

#include <algorithm>
#include <tuple>

#include "common/text.h"
#include "crm/errors.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// The walk over the candidates of one expansion: numbers them, stops at the
// end of the window, at the count and at `max`.
class Walk {
public:
    Walk(const Recurrence& rule, std::int64_t from, std::int64_t end, std::size_t max)
        : rule_(rule), from_(from), end_(end), max_(max) {
        // The estimate is capped by max, so asking for one day of a long window reserves one
        // place.
        days_.reserve(std::min<std::size_t>(max, expected_days()));
    }

    // One candidate; false when the expansion ends.
    bool offer(std::int64_t day) {
        // Numbered before any test, so days ahead of the window use up the count. With a daily
        // rule from day 100, count 3 and a window from 102, the days 100 and 101 are numbers 1 and
        // 2, 102 is kept as number 3 and 103 ends the walk.
        ++number_;
        if (day > end_) return false;
        if (rule_.count && number_ > *rule_.count) return false;
        if (day >= from_) {
            days_.push_back(day);
            if (days_.size() >= max_) return false;
        }
        return true;
    }

    std::int64_t end() const { return end_; }
    std::vector<std::int64_t> take() { return std::move(days_); }

private:
    // About how many days the window holds, so that the list grows once.
    std::size_t expected_days() const {
        // Both ends count: a start at 100 and an end at 109 span 10 days, and a daily step of 3
        // then estimates 10 / 3 + 1 = 4, which fits 100, 103, 106 and 109.
        const std::int64_t span = end_ - std::max(from_, rule_.start) + 1;
        if (span <= 0) return 0;
        std::int64_t n = 1;
        switch (rule_.freq) {
            case Freq::None: n = 1; break;
            case Freq::Daily: n = span / rule_.interval + 1; break;
            case Freq::Weekly:
                n = (span / (7 * rule_.interval) + 2) * static_cast<std::int64_t>(rule_.weekdays.size());
                break;
            // 28 is the shortest month, so the estimate errs on the high side.
            case Freq::Monthly: n = span / (28 * rule_.interval) + 2; break;
            case Freq::Yearly: n = span / (365 * rule_.interval) + 2; break;
        }
        if (rule_.count) n = std::min(n, *rule_.count);
        return static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    }

    // Held by reference: the rule must outlive the walk.
    const Recurrence& rule_;
    std::int64_t from_;
    std::int64_t end_;
    std::size_t max_;
    std::int64_t number_ = 0;
    std::vector<std::int64_t> days_;
};

// Months on one continuous scale, so steps cross year ends by plain addition: March 2024 is 24290,
// and dividing by 12 gives back 2024 with remainder 2.
std::int64_t month_index(const CivilDate& c) { return c.year * 12 + static_cast<std::int64_t>(c.month) - 1; }

// The first period worth looking at: 0, or the one that holds `from` when
// the periods before it can be skipped.
std::int64_t first_period(std::int64_t distance, std::int64_t interval) {
    // Rounded down, so the walk may start a little early: 10 days at an interval of 3 give period
    // 3, day 9, which offer drops before day 12 is kept.
    return distance <= 0 ? 0 : distance / interval;
}

void walk_daily(const Recurrence& r, Walk& w, std::int64_t t0) {
    for (std::int64_t t = t0;; ++t) {
        const std::int64_t day = r.start + t * r.interval;
        if (day > w.end() || !w.offer(day)) return;
    }
}

void walk_weekly(const Recurrence& r, Walk& w, std::int64_t t0) {
    // Periods run from the Monday of the start week, so an interval of 2 alternates calendar weeks
    // whichever day the series starts on.
    const std::int64_t monday = monday_of(r.start);
    for (std::int64_t t = t0;; ++t) {
        const std::int64_t base = monday + 7 * r.interval * t;
        if (base > w.end()) return;
        // The weekdays must ascend, because the first day beyond the end stops the whole walk.
        for (int weekday : r.weekdays) {
            const std::int64_t day = base + weekday - 1;
            // Skipped without being offered, so days of the first week before the start use up no
            // count.
            if (day < r.start) continue;
            if (!w.offer(day)) return;
        }
    }
}

void walk_monthly(const Recurrence& r, Walk& w, std::int64_t t0, const CivilDate& start) {
    const std::int64_t first = month_index(start);
    for (std::int64_t t = t0;; ++t) {
        const std::int64_t index = first + t * r.interval;
        const std::int64_t year = index / 12;
        const std::int64_t month = index % 12 + 1;
        // The end is tested on the 1st, which every month has, since the start's own day may be
        // missing from a month.
        const auto first_day = days_from_civil_checked(year, month, 1);
        if (!first_day || *first_day > w.end()) return;  // beyond the year 9999, or after the end
        // A month without the day is passed over and not counted: a start on 31 January continues
        // on 31 March.
        if (auto day = days_from_civil_checked(year, month, start.day))
            if (!w.offer(*day)) return;
    }
}

void walk_yearly(const Recurrence& r, Walk& w, std::int64_t t0, const CivilDate& start) {
    for (std::int64_t t = t0;; ++t) {
        const std::int64_t year = start.year + t * r.interval;
        const auto first_day = days_from_civil_checked(year, 1, 1);
        if (!first_day || *first_day > w.end()) return;
        // A start on 29 February yields occurrences in leap years only.
        if (auto day = days_from_civil_checked(year, start.month, start.day))
            if (!w.offer(*day)) return;
    }
}

}  // namespace

// ---- vocabulary ---------------------------------------------------------------

std::optional<Freq> parse_freq(std::string_view text) { return find_word(kFreqs, text); }

std::optional<int> parse_weekday_code(std::string_view text) {
    if (auto w = find_word(kWeekdays, text)) return static_cast<int>(*w) + 1;
    return std::nullopt;
}

std::vector<std::string> weekday_code_text(std::span<const int> weekdays) {
    std::vector<std::string> out;
    out.reserve(weekdays.size());
    // Each number must be 1 to 7, as parse_weekday_code gives them.
    for (int w : weekdays) out.emplace_back(word_of(kWeekdays, static_cast<Weekday>(w - 1)));
    return out;
}

void dedup_weekdays(std::vector<int>& weekdays) {
    // Removes neighbouring repeats only, so the list must be sorted first: 1, 1, 3 becomes 1, 3,
    // but 1, 3, 1 stays.
    weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
}

std::optional<std::string> weekday_list_text(std::span<const int> weekdays) {
    if (weekdays.empty()) return std::nullopt;
    std::string out;
    for (const auto& code : weekday_code_text(weekdays)) {
        if (!out.empty()) out.push_back(',');
        out += code;
    }
    return out;
}

std::string format_day_number(std::int64_t day) { return format_day(day); }

// ---- the rule ---------------------------------------------------------------------

std::vector<std::int64_t> expand_recurrence(const Recurrence& rule, std::int64_t from, std::int64_t to, std::size_t max,
                                            Expansion how) {
    // offer tests the limit only after storing a day, so a max of 0 must stop here. An interval
    // below 1 would divide by zero or keep the walkers from advancing.
    if (max == 0 || rule.interval < 1) return {};
    const std::int64_t end = rule.until ? std::min(*rule.until, to) : to;
    if (end < rule.start || end < from) return {};

    // Periods wholly before `from` can be skipped only when nothing counts them.
    const bool skip = how == Expansion::FirstUsefulPeriod && !rule.count && from > rule.start;
    Walk walk(rule, from, end, max);
    switch (rule.freq) {
        case Freq::None:
            walk.offer(rule.start);
            break;
        case Freq::Daily:
            walk_daily(rule, walk, skip ? first_period(from - rule.start, rule.interval) : 0);
            break;
        case Freq::Weekly:
            // Whole weeks since the start week's Monday: 17 days give week 2, which covers days 14
            // to 20.
            walk_weekly(rule, walk, skip ? first_period((from - monday_of(rule.start)) / 7, rule.interval) : 0);
            break;
        case Freq::Monthly: {
            const CivilDate start = civil_from_days(rule.start);
            const std::int64_t t0 =
                skip ? first_period(month_index(civil_from_days(from)) - month_index(start), rule.interval) : 0;
            walk_monthly(rule, walk, t0, start);
            break;
        }
        case Freq::Yearly: {
            const CivilDate start = civil_from_days(rule.start);
            const std::int64_t t0 = skip ? first_period(civil_from_days(from).year - start.year, rule.interval) : 0;
            walk_yearly(rule, walk, t0, start);
            break;
        }
    }
    return walk.take();
}

// Judges the rule alone; exceptions are not considered.
bool is_occurrence(const Recurrence& rule, std::int64_t day) { return !expand_recurrence(rule, day, day, 1).empty(); }

// Can be later than the start: a weekly rule starting on a Wednesday with only MO begins the
// following Monday.
std::optional<std::int64_t> first_occurrence(const Recurrence& rule) {
    auto days = expand_recurrence(rule, rule.start, kLastDayNumber, 1);
    if (days.empty()) return std::nullopt;
    return days.front();
}

// ---- occurrences with their exceptions -----------------------------------------------

std::vector<SeriesEntry> series_entries_in_range(const SeriesSpan& span, const Recurrence& rule,
                                                 std::span<const SeriesException> exceptions, std::int64_t from,
                                                 std::int64_t to) {
    const std::int64_t d = std::max<std::int64_t>(1, span.days);

    // The exceptions by the occurrence they concern.
    std::vector<const SeriesException*> by_day;
    by_day.reserve(exceptions.size());
    for (const auto& e : exceptions) by_day.push_back(&e);
    // The stable sort keeps the given order among exceptions for the same day, and lower_bound
    // then finds the first of them.
    std::stable_sort(by_day.begin(), by_day.end(),
                     [](const SeriesException* a, const SeriesException* b) { return a->original_date < b->original_date; });
    auto exception_of = [&](std::int64_t day) -> const SeriesException* {
        auto it = std::lower_bound(by_day.begin(), by_day.end(), day,
                                   [](const SeriesException* e, std::int64_t v) { return e->original_date < v; });
        return it != by_day.end() && (*it)->original_date == day ? *it : nullptr;
    };

    std::vector<SeriesEntry> out;
    // The window opens d - 1 days early to catch occurrences still running at from: with d = 3 and
    // from = 100, one starting on 98 covers 98 to 100.
    for (std::int64_t o : expand_recurrence(rule, from - d + 1, to, kNoLimit)) {
        const SeriesException* e = exception_of(o);
        // Any action but Keep takes the occurrence off its original day; a moved one returns in
        // the loop below.
        if (e && e->action != ExceptionAction::Keep) continue;
        if (!ends_by_last_day(o, d)) continue;
        out.push_back(SeriesEntry{o, o, span.start_time, span.duration_min, std::nullopt, std::nullopt, e && e->done});
    }
    // Moves are judged by their new day, so an occurrence moved in from outside the window is
    // found as well.
    for (const auto& e : exceptions) {
        if (e.action != ExceptionAction::Move || !e.date) continue;
        if (*e.date > to || *e.date + d - 1 < from || !ends_by_last_day(*e.date, d)) continue;
        out.push_back(SeriesEntry{*e.date, e.original_date, e.start_time ? e.start_time : span.start_time,
                                  e.duration_min ? e.duration_min : span.duration_min, e.title, e.notes, e.done});
    }
    std::sort(out.begin(), out.end(), [](const SeriesEntry& a, const SeriesEntry& b) {
        // std::optional orders none before any text, as the agenda wants.
        return std::tie(a.date, a.start_time, a.original_date) < std::tie(b.date, b.start_time, b.original_date);
    });
    return out;
}

// ---- the stored rule -----------------------------------------------------------------

std::expected<Recurrence, StoredRuleFault> read_stored_rule(const StoredRule& row) {
    Recurrence r;
    if (row.interval <= 0) return std::unexpected(StoredRuleFault{"interval", msg::kStoredInterval});
    r.interval = row.interval;

    // Unknown codes are dropped silently; a weekly rule left with none is refused next.
    for (const auto& code : row.weekday_codes)
        if (auto w = parse_weekday_code(code)) r.weekdays.push_back(*w);
    // Compares the text because freq is parsed further down; an unknown word passes here and is
    // refused there.
    if (row.freq == word_of(kFreqs, Freq::Weekly) && r.weekdays.empty())
        return std::unexpected(StoredRuleFault{"by_weekday", msg::kStoredWeeklyNoDays});

    auto start = parse_date_text(row.start_date);
    if (!start) return std::unexpected(StoredRuleFault{"start_date", fill(msg::kStoredDateOf, {"start_date", row.start_date})});
    r.start = *start;

    auto freq = parse_freq(row.freq);
    if (!freq) return std::unexpected(StoredRuleFault{"freq", msg::kStoredFrequency});
    r.freq = *freq;

    if (row.until_date) {
        auto until = parse_date_text(*row.until_date);
        if (!until)
            return std::unexpected(StoredRuleFault{"until_date", fill(msg::kStoredDateOf, {"until_date", *row.until_date})});
        r.until = *until;
    }
    r.count = row.count;
    return r;
}

CmdResult<Recurrence> series_recurrence(const Series& s) {
    std::optional<std::string_view> until;
    if (s.until_date) until = *s.until_date;
    auto r = read_stored_rule(StoredRule{s.interval, s.by_weekday, s.start_date, s.freq, until, s.count});
    // Only the message of the fault travels on; the column name is left behind.
    if (!r) return std::unexpected(err_corrupt(std::move(r.error().message)));
    return std::move(*r);
}

SeriesSpan series_span(const Series& s) { return SeriesSpan{s.duration_min, s.start_time, s.days.value_or(1)}; }

}  // namespace vt::crm
