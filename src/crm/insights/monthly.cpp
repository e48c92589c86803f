/*
 * Builds the monthly figures of the report, one record per calendar month of the span asked for.
 * The subscriptions are read once and arranged as periods by member and as sales by local day,
 * while lesson places, workouts and stays are counted into one bucket per month. Each month then
 * takes its member counts, its money and its activity from those shared structures, up to a
 * reference day that is the earlier of today and the month's end. The arranged sales point into
 * the subscription list, so that list has to stay alive and unmoved until the last month is done.
 */
#include "crm/insights/monthly.h"
#include "crm/int_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <tuple>
#include <unordered_map>

#include "common/text.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/insights/activity.h"
#include "crm/insights/periods.h"
#include "crm/subscriptions/subscriptions.h"
#include "crm/time.h"
#include "wire/record_text.h"

namespace vt::crm {

namespace {

using insights::own_end;
using insights::runs_on;

// The first slot takes the field name and the second the text as it was given, so the order of the
// arguments passed to fill matters.
constexpr const char* kBadMonth = "mese non valido in {}: \u00AB{}\u00BB";
constexpr const char* kRangeBackwards = "l'intervallo finisce prima di cominciare";
// Counts both ends: 2023-01 to 2025-12 is 36 months and passes, one month more is refused.
constexpr std::int64_t kMaxMonths = 36;
// Used twice in count_members: how late a following period may start and still renew, and how long
// a month with expiries stays provisional. Changing it moves both.
constexpr std::int64_t kRenewalGraceDays = 30;
// About the size of a month of the report written as text.
constexpr std::size_t kMonthText = 360;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DDTHH:MM:SSZ" -> seconds since 1970; none for any other form.
std::optional<std::int64_t> stamp_seconds(std::string_view s) {
    // The length is tested first so that the indexing below stays in bounds. The separators inside
    // the date part are left to parse_date_text.
    if (s.size() != 20 || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z') return std::nullopt;
    for (std::size_t i : {11u, 12u, 14u, 15u, 17u, 18u})
        if (!is_digit(s[i])) return std::nullopt;
    auto day = parse_date_text(s.substr(0, 10));
    if (!day) return std::nullopt;
    const int h = (s[11] - '0') * 10 + (s[12] - '0');
    const int m = (s[14] - '0') * 10 + (s[15] - '0');
    const int sec = (s[17] - '0') * 10 + (s[18] - '0');
    // Second 60 is accepted as a leap second; in the sum below it equals the first second of the
    // next minute.
    if (h > 23 || m > 59 || sec > 60) return std::nullopt;
    return *day * 86400 + h * 3600 + m * 60 + sec;
}

// The month must be 1 to 12, since it indexes the table directly. Century years are leap only when
// divisible by 400: February has 29 days in 2000 and 28 in 1900.
std::int64_t month_length(std::int64_t year, std::int64_t month) {
    static constexpr std::int64_t kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kLen[month - 1];
}

double round1(double v) { return std::round(v * 10) / 10; }

// The months asked for, as month indexes (year * 12 + month - 1).
struct MonthSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::size_t size() const { return static_cast<std::size_t>(last - first + 1); }
    // March 2024 is index 2024 * 12 + 2 = 24290; dividing gives back year 2024 and remainder 2, so
    // month 3. The result is dereferenced unchecked, which relies on both ends of the span having
    // come through parse_month.
    std::int64_t first_day(std::int64_t k) const { return *days_from_civil_checked(k / 12, k % 12 + 1, 1); }
    std::int64_t last_day(std::int64_t k) const { return first_day(k) + month_length(k / 12, k % 12 + 1) - 1; }
};

// What the activity sources add to one month, up to today.
struct ActivityTotals {
    std::int64_t lessons_booked = 0;
    std::int64_t lessons_no_show = 0;
    // Sum of the fill percentages of single occurrences, with fill_n as its divisor. Occurrences
    // without a capacity enter neither.
    double fill_sum = 0;
    std::int64_t fill_n = 0;
    std::int64_t workouts = 0;
    std::int64_t visits = 0;
    // Covers just the visits whose length was measured, so minutes_n can be smaller than visits.
    double minutes_sum = 0;
    std::int64_t minutes_n = 0;
};

// One subscription as the report reads it.
struct Period {
    const Subscription* sub = nullptr;
    std::int64_t end = 0;  // its own end E
};

// A subscription whose own end falls before its start has no period: its price still counts as
// sold, but it is neither a first period nor a renewal.
struct SoldOn {
    const Subscription* sub = nullptr;
    std::string local_date;  // the local day of its sale
    bool first_of_member = false;
    bool has_period = false;
};

// The periods of the subscriptions (those that have one) by member, and
// their sales on the local day; both point into the list they were made of.
struct Sales {
    std::unordered_map<std::int64_t, std::vector<Period>> periods;  // by member, in list order
    std::vector<SoldOn> sold;
};

CmdResult<MonthSpan> parse_span(std::string_view from_text, std::string_view to_text) {
    auto from = parse_month("from", from_text);
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = parse_month("to", to_text);
    if (!to) return std::unexpected(std::move(to.error()));
    // Month indexes make the order test and the length plain subtraction, also across a change of
    // year.
    const MonthSpan span{from->first * 12 + (from->second - 1), to->first * 12 + (to->second - 1)};
    if (span.last < span.first) return std::unexpected(err_invalid_input(kRangeBackwards));
    if (span.last - span.first + 1 > kMaxMonths)
        return std::unexpected(
            crm_error_new(code::kRangeTooWide, fill(msg::kAtMostMonths, {std::to_string(kMaxMonths)})));
    return span;
}

// `subs` in any order: each member's periods are taken in list order
// (start, then id).
Sales sales_of(const std::vector<Subscription>& subs, std::int64_t today, const LocalDay& local) {
    std::vector<const Subscription*> order;
    order.reserve(subs.size());
    for (const auto& s : subs) order.push_back(&s);
    // The order carries meaning later: the first period decides who is a new member, and among
    // equal ends the later one in the list wins. The id settles equal starts, so the result does
    // not depend on the order of the input.
    std::sort(order.begin(), order.end(), [](const Subscription* a, const Subscription* b) {
        return std::tie(a->member_id, a->start, a->id) < std::tie(b->member_id, b->start, b->id);
    });
    Sales out;
    out.sold.reserve(subs.size());
    for (const Subscription* p : order) {
        const Subscription& s = *p;
        const std::int64_t e = own_end(s, today);
        // Creates the member's entry even when the subscription turns out to have no period, which
        // is why count_members has to skip empty lists.
        auto& mine = out.periods[s.member_id];
        SoldOn sold{&s, local_date_of_stamp(s.created_at, local), false, e >= s.start};
        if (sold.has_period) {
            // Must be read before the push below, which makes the list non-empty.
            sold.first_of_member = mine.empty();
            mine.push_back(Period{&s, e});
        }
        out.sold.push_back(std::move(sold));
    }
    return out;
}

// Lesson places and fill, workouts and stays, bucketed by month; nothing
// after today counts anywhere.
CmdResult<std::vector<ActivityTotals>> count_activity(sqlite3* conn, const MonthSpan& span, std::int64_t today) {
    std::vector<ActivityTotals> acts(span.size());
    // The month of each day of the span, looked up rather than computed for
    // every row.
    const std::int64_t first_day = span.first_day(span.first);
    const std::int64_t last_day_shown = span.last_day(span.last);
    std::vector<ActivityTotals*> month_of(static_cast<std::size_t>(last_day_shown - first_day + 1));
    for (std::int64_t k = span.first; k <= span.last; ++k)
        for (std::int64_t d = span.first_day(k); d <= span.last_day(k); ++d)
            month_of[static_cast<std::size_t>(d - first_day)] = &acts[static_cast<std::size_t>(k - span.first)];
    // Gives null for a day after today or outside the span, so callers count only when they get a
    // bucket. The range test also guards the index into month_of.
    auto bucket = [&](std::int64_t day) -> ActivityTotals* {
        if (day > today || day < first_day || day > last_day_shown) return nullptr;
        return month_of[static_cast<std::size_t>(day - first_day)];
    };
    std::vector<LessonFill> fills;
    auto places = each_lesson_place(
        conn, today,
        [&](const BookedLesson& b) {
            if (auto* a = bucket(b.day)) {
                ++a->lessons_booked;
                if (b.missed) ++a->lessons_no_show;
            }
        },
        &fills);
    if (!places) return std::unexpected(std::move(places.error()));
    for (const auto& f : fills)
        if (f.capacity > 0)
            if (auto* a = bucket(f.day)) {
                // Every occurrence weighs the same whatever its size: 5 of 10 and 20 of 20 give 50
                // + 100, an average of 75, not the 83.3 of 25 places out of 30.
                a->fill_sum += static_cast<double>(f.booked) / static_cast<double>(f.capacity) * 100.0;
                ++a->fill_n;
            }
    auto trained = each_workout(conn, [&](const WorkoutDay& w) {
        if (auto* a = bucket(w.day)) ++a->workouts;
    });
    if (!trained) return std::unexpected(std::move(trained.error()));

    // Only the visits of the months shown, up to today, can be counted. The
    // stays of one day share their bucket.
    std::int64_t last_day = 0;
    ActivityTotals* last_bucket = nullptr;
    auto stays = each_stay_between(conn, span.first_day(span.first), std::min(today, span.last_day(span.last)),
                                   [&](const VisitStay& v) {
                                       // A null bucket is looked up again each time. That covers
                                       // the first stay too, so the initial last_day of 0 is never
                                       // taken for a real match.
                                       if (!last_bucket || v.day != last_day) {
                                           last_day = v.day;
                                           last_bucket = bucket(v.day);
                                       }
                                       if (ActivityTotals* a = last_bucket) {
                                           ++a->visits;
                                           if (v.minutes) {
                                               a->minutes_sum += static_cast<double>(*v.minutes);
                                               ++a->minutes_n;
                                           }
                                       }
                                   });
    if (!stays) return std::unexpected(std::move(stays.error()));
    return acts;
}

// Members active on the reference day, new in the month, and whose latest
// period ending in the month expired, renewed or lost.
void count_members(MonthlyReport& r, const Sales& sales, std::int64_t first, std::int64_t ref, std::int64_t today) {
    auto in_window = [&](std::int64_t d) { return d >= first && d <= ref; };
    for (const auto& [member, list] : sales.periods) {
        (void)member;
        if (list.empty()) continue;
        bool active = false;
        for (const auto& p : list)
            if (runs_on(*p.sub, ref)) active = true;
        if (active) ++r.active;
        if (in_window(list.front().sub->start)) ++r.new_members;

        const Period* expired = nullptr;
        // At most one period per member counts as expired: the latest end in the window, and on
        // equal ends the later in the list. A period ending today has not expired yet.
        for (const auto& p : list)
            if (in_window(p.end) && p.end < today && (!expired || p.end >= expired->end)) expired = &p;
        if (!expired) continue;
        ++r.expired;
        bool renewed = false;
        // With an expired end on day 100, a later-starting period renews it if it starts by day
        // 130 and ends after day 100. It may also start before day 100, so overlapping periods
        // count.
        for (const auto& p : list)
            if (p.sub != expired->sub && p.sub->start > expired->sub->start &&
                p.sub->start <= expired->end + kRenewalGraceDays && p.end > expired->end)
                renewed = true;
        if (!renewed) ++r.lost;
        // A renewal may still arrive while the grace days run: for an end on day 100 the month is
        // provisional through day 130 and settled from day 131.
        if (expired->end + kRenewalGraceDays >= today) r.provisional = true;
    }
    r.renewed = r.expired - r.lost;
    // With nobody expired there is nothing to divide by, and the rate keeps its default.
    if (r.expired >= 1)
        r.renewal_rate = std::round(static_cast<double>(r.renewed) / static_cast<double>(r.expired) * 100 * 10) / 10;
}

// Sales and renewals sold in the month up to the reference day, less the
// refunds of cancellations in that time.
void count_sales(MonthlyReport& r, const Sales& sales, std::int64_t first, std::int64_t ref) {
    const std::string ref_text = format_day(ref);
    std::int64_t sold = 0;
    for (const auto& s : sales.sold) {
        // Comparing the dates as text works because year, month and day stand in that order with
        // fixed widths.
        if (s.local_date.starts_with(r.month) && s.local_date.substr(0, 10) <= ref_text) {
            sold += s.sub->price_cents + s.sub->enrollment_fee_cents;
            if (s.has_period && !s.first_of_member) ++r.renewals;
        }
        // A refund belongs to the month of the cancellation, not of the sale. A sale of 10000
        // cents in January refunded by 4000 in February leaves January whole and takes 4000 off
        // February, which can go below zero.
        if (s.sub->cancelled_on && *s.sub->cancelled_on >= first && *s.sub->cancelled_on <= ref && s.sub->refund_cents)
            r.refund_cents += *s.sub->refund_cents;
    }
    r.sold_cents = sold - r.refund_cents;
}

void copy_activity(MonthlyReport& r, const ActivityTotals& a) {
    r.lessons_booked = a.lessons_booked;
    r.lessons_no_show = a.lessons_no_show;
    // Averages are set only when something was measured; otherwise they keep their default, which
    // keeps "no data" apart from a computed value.
    if (a.fill_n > 0) r.lesson_fill_pct = round1(a.fill_sum / static_cast<double>(a.fill_n));
    r.workouts = a.workouts;
    r.visits = a.visits;
    if (a.minutes_n > 0) r.avg_minutes = round1(a.minutes_sum / static_cast<double>(a.minutes_n));
}

}  // namespace

// Uses the time zone of the running process. The tm fields count years from 1900 and months from
// 0, hence the two corrections.
std::optional<std::int64_t> system_local_day(std::int64_t epoch_seconds) {
    const auto t = static_cast<std::time_t>(epoch_seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return days_from_civil_checked(std::int64_t{tm.tm_year} + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// With a zone one hour ahead of UTC, 2024-01-31T23:30:00Z becomes 2024-02-01 and the sale moves to
// February. When the stamp has another form, or no local day can be had, its first ten characters
// are used as they are.
std::string local_date_of_stamp(std::string_view stamp, const LocalDay& local) {
    if (auto secs = stamp_seconds(stamp); secs && local)
        if (auto day = local(*secs)) return format_day(*day);
    return std::string(stamp.substr(0, 10));
}

CmdResult<std::pair<std::int64_t, std::int64_t>> parse_month(std::string_view field, std::string_view text) {
    auto bad = [&] { return std::unexpected(err_invalid_input(fill(kBadMonth, {field, text}))); };
    if (text.size() != 7) return bad();
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return bad();
    auto year = parse_setting_int(text.substr(0, dash));
    auto month = parse_setting_int(text.substr(dash + 1));
    // Turning the first of the month into a day rejects pairs that are no calendar month, and
    // MonthSpan depends on that.
    if (!year || !month || !days_from_civil_checked(*year, *month, 1)) return bad();
    return std::pair{*year, *month};
}

CmdResult<std::vector<MonthlyReport>> monthly_report(sqlite3* conn, std::string_view from_text, std::string_view to_text,
                                                     std::int64_t today, const LocalDay& local) {
    auto span = parse_span(from_text, to_text);
    if (!span) return std::unexpected(std::move(span.error()));
    auto subs = list_subscriptions(conn, std::nullopt, ListParts::PeriodsAsStored);
    if (!subs) return std::unexpected(std::move(subs.error()));
    const Sales sales = sales_of(*subs, today, local);
    auto acts = count_activity(conn, *span, today);
    if (!acts) return std::unexpected(std::move(acts.error()));

    std::vector<MonthlyReport> out;
    out.reserve(span->size());
    for (std::int64_t k = span->first; k <= span->last; ++k) {  // years 1..9999: no negative index
        const std::int64_t first = span->first_day(k);
        MonthlyReport r;
        r.month = format_day(first).substr(0, 7);
        // A month that has not begun keeps its defaults apart from its name, but still gets its
        // record, so the list has one entry per month asked for.
        if (today >= first) {
            const std::int64_t ref = std::min(today, span->last_day(k));
            count_members(r, sales, first, ref, today);
            count_sales(r, sales, first, ref);
            copy_activity(r, (*acts)[static_cast<std::size_t>(k - span->first)]);
        }
        out.push_back(std::move(r));
    }
    return out;
}

CmdResult<json> crm_report_monthly(const Ctx& ctx, MonthRange& arg) {
    auto out = monthly_report(ctx.conn, arg.from, arg.to, ctx.today, &system_local_day);
    if (!out) return std::unexpected(std::move(out.error()));
    return wire::encoded_text(*out, kMonthText * out->size() + 2);
}

}  // namespace vt::crm
