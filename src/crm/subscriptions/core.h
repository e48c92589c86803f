// The computing core of subscriptions, pure functions over day numbers: the
// end of a new period, suspended days, the effective end, the status on a
// day, the entries of an entry pass and the SubscriptionView. Nothing here
// touches the database; list.h loads the records.
//
// "The member's list" is always that member's own subscriptions in load
// order (start date, then id), the subscription itself included.
//
//   auto subs = list_subscriptions(conn, member_id);       // list.h
//   for (const auto& s : *subs) {
//       Status st = subscription_status_on(s, *subs, today);
//       SubscriptionView v = build_subscription_view(s, *subs, today);
//   }
//
// Several members at once: list_subscriptions(conn, std::nullopt) once, then
// group_subscriptions_by_member, and pass each member's group as the list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/app_error.h"
#include "crm/subscriptions/records.h"

namespace vt::crm {

// 9999-12-31, the last day that a date text can name.
inline constexpr std::int64_t kLastStorableDay = 2932896;

struct StoredSuspension {
    std::int64_t id = 0;
    std::int64_t from = 0;
    std::optional<std::int64_t> to;  // none while open
    std::string reason;
    bool operator==(const StoredSuspension&) const = default;
};

// One subscription as loaded: its id and data, its days as day numbers, the
// entries of an entry pass, its suspensions and the days of its entries.
struct Subscription : SubscriptionData {
    std::int64_t id = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<std::int64_t> cancelled_on;
    std::optional<std::int64_t> entries_total;  // set: an entry pass

    std::vector<StoredSuspension> suspensions;  // by from, then id
    std::vector<std::int64_t> entry_days;       // entry pass: the days of the member's "in" visits from start on
    bool operator==(const Subscription&) const = default;
};

using SubscriptionList = std::span<const Subscription>;

enum class Status { Cancelled, Future, Suspended, Expired, Active, Exhausted };

// "cancelled", "future", "suspended", "expired", "active", "exhausted".
const char* status_text(Status s);

// Not cancelled, or cancelled after its start day. A subscription cancelled
// on its start day takes no part in renewals, followers, cuts and overlaps.
bool is_live(const Subscription& s);

// Suspended days up to `reference`: both ends of a closed suspension count,
// an open one runs to the reference day.
std::int64_t suspended_days(const Subscription& s, std::int64_t reference);

// Last day of a new period of n days or n months from `start`. A month
// period ends the day before the same day n months later, or on the last
// day of the target month when that month is shorter. Results too large to
// represent saturate at a day far past any storable date.
std::int64_t period_end_date(std::int64_t start, std::int64_t n, bool months);

// period_end_date for "day" or "month"; any other unit is
// {"crm/invalid-input", "unita' di durata sconosciuta: <unit>"}.
CmdResult<std::int64_t> subscription_end_for(std::string_view unit, std::int64_t n, std::int64_t start);

// The last day the subscription covers: end plus suspended days, cut at the
// day before its cancellation and before the start of the member's next
// live subscription.
std::int64_t effective_end(const Subscription& s, SubscriptionList list, std::int64_t reference);

// Its Status on `day`.
Status subscription_status_on(const Subscription& s, SubscriptionList list, std::int64_t day);

// The status without the entries step (used before suspending).
Status subscription_state_on(const Subscription& s, std::int64_t day);

// The day of the last allowed entry once an entry pass's entries are all
// used by its effective end; none otherwise.
std::optional<std::int64_t> entries_exhausted_on(const Subscription& s, SubscriptionList list, std::int64_t reference);

// The entries usage of an entry pass on `today`; none for a subscription
// by time only.
std::optional<EntriesUsage> entries_usage(const Subscription& s, SubscriptionList list, std::int64_t today);

// The first live subscription of the list that renews `s`, and the first
// live one other than `s` that starts after it.
const Subscription* renewal_of_in(const Subscription& s, SubscriptionList list);
const Subscription* follower_in(const Subscription& s, SubscriptionList list);

// The view that every sub-command answering a subscription returns.
SubscriptionView build_subscription_view(const Subscription& s, SubscriptionList list, std::int64_t today);

// "crm/subscription-overlap" ("si sovrappone all'abbonamento <id> (<start> -
// <end>)") when a new period first..last would overlap a live subscription
// of the list; a used-up entry pass ends on the day of its last entry.
CmdResult<void> check_subscription_overlap(SubscriptionList list, std::int64_t first, std::int64_t last,
                                           std::int64_t today);

// Member id -> that member's subscriptions, load order kept.
std::unordered_map<std::int64_t, std::vector<Subscription>> group_subscriptions_by_member(
    std::vector<Subscription> all);

}  // namespace vt::crm
