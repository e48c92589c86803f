/*
 * Builds a list of the stored subscriptions, each with its suspensions attached and its date texts
 * turned into day numbers. Two ordered passes do it: the suspensions go into a map keyed by
 * subscription id, then each subscription row takes its group out of that map. The first failed
 * statement, step or date ends the load with its error, and no partial list is returned.
 */
#include "crm/insights/periods.h"

#include <unordered_map>
#include <utility>

#include "crm/sql.h"
#include "crm/subscriptions/list.h"

namespace vt::crm::insights {

namespace {

constexpr const char* kCountSubscriptions = "SELECT count(*) FROM subscriptions";
// The join drops suspensions whose subscription no longer exists. The order runs over the whole
// table, so each subscription's own group also comes out by from date, then id.
constexpr const char* kSuspensions =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id ORDER BY s.from_date, s.id";
constexpr const char* kSubscriptions =
    "SELECT id, member_id, start_date, end_date, cancelled_on, price_cents, enrollment_fee_cents, refund_cents, "
    "created_at FROM subscriptions ORDER BY start_date, id";

// A NULL column is a valid "no date" and is tested before parsing; a text that is present but does
// not parse is an error, not an absent date.
CmdResult<std::optional<std::int64_t>> optional_date(const Stmt& st, int col) {
    if (st.column_is_null(col)) return std::optional<std::int64_t>{};
    auto day = parse_subscription_date(st.column_text(col));
    if (!day) return std::unexpected(std::move(day.error()));
    return std::optional<std::int64_t>{*day};
}

}  // namespace

// The end stays as stored: suspended days and cancellation are applied later by own_end and
// runs_on, so adding them here would count them twice.
CmdResult<std::vector<Subscription>> load_report_subscriptions(sqlite3* conn) {
    // 1. Suspensions, by subscription, in from-date then id order.
    std::unordered_map<std::int64_t, std::vector<StoredSuspension>> suspensions;
    {
        auto st = Stmt::prepare(conn, kSuspensions);
        if (!st) return std::unexpected(std::move(st.error()));
        for (;;) {
            auto row = st->step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) break;
            StoredSuspension p;
            p.id = st->column_int(0);
            auto from = parse_subscription_date(st->column_text(2));
            if (!from) return std::unexpected(std::move(from.error()));
            p.from = *from;
            auto to = optional_date(*st, 3);
            if (!to) return std::unexpected(std::move(to.error()));
            p.to = *to;
            suspensions[st->column_int(1)].push_back(std::move(p));
        }
    }

    // 2. The subscriptions, into a list sized once.
    std::vector<Subscription> out;
    {
        auto count = Stmt::prepare(conn, kCountSubscriptions);
        if (!count) return std::unexpected(std::move(count.error()));
        auto row = count->step();
        if (!row) return std::unexpected(std::move(row.error()));
        // The count only sets the capacity, and a negative value is raised to 0 before the
        // unsigned cast. The list would still grow correctly if it were off.
        if (*row) out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, count->column_int(0))));
    }
    auto st = Stmt::prepare(conn, kSubscriptions);
    if (!st) return std::unexpected(std::move(st.error()));
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        // The reference holds only until the next emplace_back, which may move the elements, so it
        // is taken anew for each row.
        Subscription& s = out.emplace_back();
        s.id = st->column_int(0);
        s.member_id = st->column_int(1);
        auto start = parse_subscription_date(st->column_text(2));
        if (!start) return std::unexpected(std::move(start.error()));
        s.start = *start;
        auto end = parse_subscription_date(st->column_text(3));
        if (!end) return std::unexpected(std::move(end.error()));
        s.end = *end;
        auto cancelled = optional_date(*st, 4);
        if (!cancelled) return std::unexpected(std::move(cancelled.error()));
        s.cancelled_on = *cancelled;
        s.price_cents = st->column_int(5);
        s.enrollment_fee_cents = st->column_int(6);
        s.refund_cents = st->column_opt_int(7);
        s.created_at = st->column_text(8);
        // The group is moved, not copied, and its emptied entry removed; a subscription without
        // suspensions has no entry and is left as it is.
        if (auto it = suspensions.find(s.id); it != suspensions.end()) {
            s.suspensions = std::move(it->second);
            suspensions.erase(it);
        }
    }
    return out;
}

}  // namespace vt::crm::insights
