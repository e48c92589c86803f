/*
 * Works out a subscription's last day, its state on a given day and its use of entries. Days are
 * numbers counted from 1970-01-01, and ranges include both ends. Suspended days push the stored
 * end later, then a cancellation or a later subscription cuts it; entries are counted up to that
 * effective end. The list lookups do not compare member_id and return the first match, so the list
 * must hold one member's subscriptions, ordered by start if the nearest follower is wanted.
 */
#include "crm/subscriptions/core.h"

#include <algorithm>

#include "common/text.h"
#include "crm/errors.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Sums of 64-bit days are taken in 128 bits, so they cannot overflow before saturate clamps them.
__extension__ typedef __int128 wide;

// Days further than this from 1970 are never storable; arithmetic that
// would go past them stops here, far inside what the date formatting handles.
constexpr std::int64_t kSaturatedDay = std::int64_t{1} << 40;
// 2^30 years are about 3.9e11 days, below kSaturatedDay (about 1.1e12), so days_from_civil stays
// well within 64 bits for the years let through.
constexpr wide kSaturatedYear = wide{1} << 30;

std::int64_t saturate(wide v) {
    if (v > kSaturatedDay) return kSaturatedDay;
    if (v < -kSaturatedDay) return -kSaturatedDay;
    return static_cast<std::int64_t>(v);
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_in_month(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && is_leap(y)) ? 29 : kLen[m - 1];
}

// Day number of any proleptic Gregorian date (no range check).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + doe - 719468;
}

wide floor_div(wide a, wide b) {
    // C++ division truncates toward zero, so -1 / 12 gives 0 and is corrected to -1.
    wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Entries counted up to `last`: the entry days on or before it.
std::int64_t entries_up_to(const Subscription& s, std::int64_t last) {
    // The binary search needs entry_days in ascending order. An entry on `last` itself counts, and
    // so does each repeat of a day.
    auto it = std::upper_bound(s.entry_days.begin(), s.entry_days.end(), last);
    return static_cast<std::int64_t>(it - s.entry_days.begin());
}

// The day of the total-th entry when total >= 1 entries are used by `last`.
std::optional<std::int64_t> last_allowed_entry(const Subscription& s, std::int64_t last) {
    if (!s.entries_total || *s.entries_total < 1) return std::nullopt;
    const std::int64_t total = *s.entries_total;
    if (entries_up_to(s, last) < total) return std::nullopt;
    // With a total of 3 and entries on days 10, 12, 12 and 20, a `last` of 12 gives day 12.
    return s.entry_days[static_cast<std::size_t>(total - 1)];
}

bool suspended_on(const Subscription& s, std::int64_t day) {
    for (const auto& p : s.suspensions)
        if (p.from <= day && (!p.to || *p.to >= day)) return true;
    return false;
}

}  // namespace

const char* status_text(Status s) {
    switch (s) {
        case Status::Cancelled: return "cancelled";
        case Status::Future: return "future";
        case Status::Suspended: return "suspended";
        case Status::Expired: return "expired";
        case Status::Active: return "active";
        case Status::Exhausted: return "exhausted";
    }
    return "active";
}

// A subscription cancelled on or before its first day was never in force, so it counts neither as
// a renewal nor as a follower.
bool is_live(const Subscription& s) { return !s.cancelled_on || *s.cancelled_on > s.start; }

std::int64_t suspended_days(const Subscription& s, std::int64_t reference) {
    wide total = 0;
    for (const auto& p : s.suspensions) {
        const std::int64_t last = p.to ? *p.to : reference;
        // Both ends count, so 10 to 12 is 3 days. An open suspension runs to `reference`, and one
        // starting after it gives no days; a closed one counts in full even past `reference`.
        const wide n = wide{last} - p.from + 1;
        if (n > 0) total += n;
    }
    return saturate(total);
}

std::int64_t period_end_date(std::int64_t start, std::int64_t n, bool months) {
    if (!months) return saturate(wide{start} + n - 1);
    const CivilDate c = civil_from_days(start);
    // Months are numbered from 0 so that the division splits year and month: December 2024 plus 2
    // gives 24301, which is year 2025 and month 2.
    const wide k = wide{c.year} * 12 + (c.month - 1) + n;
    const wide ty = floor_div(k, 12);
    if (ty > kSaturatedYear) return kSaturatedDay;
    if (ty < -kSaturatedYear) return -kSaturatedDay;
    const auto year = static_cast<std::int64_t>(ty);
    const auto month = static_cast<std::int64_t>(k - ty * 12) + 1;
    const std::int64_t len = days_in_month(year, month);
    // One month from 15 January ends on 14 February. From 31 January there is no such day in
    // February, so the period ends on the month's last day, with no day taken off.
    if (c.day <= len) return saturate(wide{days_from_civil(year, month, c.day)} - 1);
    return saturate(days_from_civil(year, month, len));
}

CmdResult<std::int64_t> subscription_end_for(std::string_view unit, std::int64_t n, std::int64_t start) {
    if (unit == "day") return period_end_date(start, n, false);
    if (unit == "month") return period_end_date(start, n, true);
    return std::unexpected(err_invalid_input(fill("unita' di durata sconosciuta: {}", {unit})));
}

const Subscription* renewal_of_in(const Subscription& s, SubscriptionList list) {
    for (const auto& t : list)
        if (t.renewal_of == s.id && is_live(t)) return &t;
    return nullptr;
}

// A subscription with the same start is not a follower.
const Subscription* follower_in(const Subscription& s, SubscriptionList list) {
    for (const auto& t : list)
        if (t.id != s.id && t.start > s.start && is_live(t)) return &t;
    return nullptr;
}

// An end of 100 with 5 suspended days becomes 105; a follower starting on 103 cuts it to 102. The
// result can fall before the start when the cancellation does.
std::int64_t effective_end(const Subscription& s, SubscriptionList list, std::int64_t reference) {
    std::int64_t e = saturate(wide{s.end} + suspended_days(s, reference));
    if (s.cancelled_on) e = std::min(e, *s.cancelled_on - 1);
    if (const Subscription* next = follower_in(s, list)) e = std::min(e, next->start - 1);
    return e;
}

// The order of the tests decides: a cancellation hides every other state, and a suspension
// covering the day hides expiry. The list plays no part, so a follower does not expire this one.
Status subscription_state_on(const Subscription& s, std::int64_t day) {
    if (s.cancelled_on && *s.cancelled_on <= day) return Status::Cancelled;
    if (day < s.start) return Status::Future;
    if (suspended_on(s, day)) return Status::Suspended;
    return saturate(wide{s.end} + suspended_days(s, day)) >= day ? Status::Active : Status::Expired;
}

Status subscription_status_on(const Subscription& s, SubscriptionList list, std::int64_t day) {
    const Status st = subscription_state_on(s, day);
    if (st != Status::Active || !s.entries_total || *s.entries_total < 0) return st;
    const auto last = last_allowed_entry(s, effective_end(s, list, day));
    // The day of the last allowed entry already counts as exhausted. A total of 0 has no such day
    // and stays active.
    return last && day >= *last ? Status::Exhausted : Status::Active;
}

// The day is returned without comparing it to `reference`, so it may lie later.
std::optional<std::int64_t> entries_exhausted_on(const Subscription& s, SubscriptionList list, std::int64_t reference) {
    if (!s.entries_total || *s.entries_total < 1) return std::nullopt;
    return last_allowed_entry(s, effective_end(s, list, reference));
}

std::optional<EntriesUsage> entries_usage(const Subscription& s, SubscriptionList list, std::int64_t today) {
    if (!s.entries_total) return std::nullopt;
    EntriesUsage u;
    u.total = *s.entries_total;
    const std::int64_t last = effective_end(s, list, today);
    // Counting runs to the effective end, not to today, so entry days still ahead are included,
    // while exhausted_on is set only once today reaches that day.
    u.used = entries_up_to(s, last);
    // More entries than the total leave 0, not a negative number.
    u.remaining = u.total > u.used ? u.total - u.used : 0;
    if (auto day = last_allowed_entry(s, last); day && today >= *day) u.exhausted_on = format_day(*day);
    return u;
}

SubscriptionView build_subscription_view(const Subscription& s, SubscriptionList list, std::int64_t today) {
    SubscriptionView v;
    static_cast<SubscriptionData&>(v) = s;
    v.id = s.id;
    v.start_date = format_day(s.start);
    v.end_date = format_day(s.end);
    // Only suspended days are added here. Unlike effective_end(), this date is not cut by a
    // cancellation or a follower, which the view carries in fields of their own.
    v.effective_end = format_day(saturate(wide{s.end} + suspended_days(s, today)));
    v.status = status_text(subscription_status_on(s, list, today));
    if (const Subscription* r = renewal_of_in(s, list)) v.renewed_by = r->id;
    if (const Subscription* f = follower_in(s, list)) v.followed_by = f->id;
    if (s.cancelled_on) v.cancelled_on = format_day(*s.cancelled_on);
    v.suspensions.reserve(s.suspensions.size());
    for (const auto& p : s.suspensions)
        v.suspensions.push_back(
            Suspension{p.id, format_day(p.from), p.to ? std::optional<std::string>(format_day(*p.to)) : std::nullopt, p.reason});
    v.entries = entries_usage(s, list, today);
    return v;
}

CmdResult<void> check_subscription_overlap(SubscriptionList list, std::int64_t first, std::int64_t last,
                                           std::int64_t today) {
    for (const auto& s : list) {
        std::int64_t g = saturate(wide{s.end} + suspended_days(s, today));
        if (s.cancelled_on) g = std::min(g, *s.cancelled_on - 1);
        // Cancelled on or before its start, the subscription occupies no days.
        if (g < s.start) continue;
        // Days after the last allowed entry are free again: with an end of 130 and the last entry
        // on 115, a new period may start on 116.
        if (s.entries_total && *s.entries_total >= 1)
            if (auto used_up = last_allowed_entry(s, effective_end(s, list, today))) g = std::min(g, *used_up);
        // Both ranges include their ends, so sharing a single day is an overlap. The first
        // conflict in list order is the one reported.
        if (last >= s.start && g >= first)
            return std::unexpected(crm_error_new(
                code::kSubscriptionOverlap,
                fill(msg::kSubscriptionOverlap, {std::to_string(s.id), format_day(s.start), format_day(g)})));
    }
    return {};
}

std::unordered_map<std::int64_t, std::vector<Subscription>> group_subscriptions_by_member(std::vector<Subscription> all) {
    std::unordered_map<std::int64_t, std::vector<Subscription>> out;
    // `all` is taken by value so its elements can be moved out; each member's subscriptions keep
    // their order.
    for (auto& s : all) out[s.member_id].push_back(std::move(s));
    return out;
}

}  // namespace vt::crm
