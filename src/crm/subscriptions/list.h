// Loading subscriptions: one member's or everybody's, each with its
// suspensions and entry days, in exactly three queries joined in memory;
// or those of a chosen set of members, in the same three queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/app_error.h"
#include "crm/subscriptions/core.h"

struct sqlite3;

namespace vt::crm {

// What a list holds: everything, or the periods alone: of every member
// (`member` is not looked at), the ids, member, days, cancellation, price,
// fee, refund and sale time with the suspensions, the rest left empty and
// no entry days (what the insights read of each subscription, in one list
// sized once). PeriodsAsStored holds the same records in the table's order
// (for callers that put pointers to them in the order they need, rather
// than having every record moved into list order).
enum class ListParts { Whole, Periods, PeriodsAsStored };

// Every subscription of `member` (all members when none), ordered by start
// date then id (PeriodsAsStored: in the table's order). A stored date that does not parse fails the whole read with
// "db/io" and "data non valida nel database: <text>" (the first such date in
// that order).
CmdResult<std::vector<Subscription>> list_subscriptions(sqlite3* conn, std::optional<std::int64_t> member,
                                                        ListParts parts = ListParts::Whole);

// The whole subscriptions of the members whose ids the JSON array text
// `members` holds (e.g. "[3,7]"), in one list in that order, each member's
// read through the index on member_id; the same failure on a stored date
// that does not parse, among these members' rows.
CmdResult<std::vector<Subscription>> list_subscriptions_of(sqlite3* conn, std::string_view members);

// One subscription with its member's whole list.
struct LoadedSubscription {
    std::vector<Subscription> list;
    std::size_t index = 0;
    const Subscription& sub() const { return list[index]; }
};

// {"crm/subscription-not-found", "abbonamento inesistente"} for an id that
// names no subscription.
CmdResult<LoadedSubscription> load_subscription(sqlite3* conn, std::int64_t id);

// The view of the subscription as now stored, on `today`.
CmdResult<SubscriptionView> reload_subscription_view(sqlite3* conn, std::int64_t id, std::int64_t today);

// A stored date text as a day number, or the read failure above.
CmdResult<std::int64_t> parse_subscription_date(std::string_view text);

}  // namespace vt::crm
