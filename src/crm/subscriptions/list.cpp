#include "crm/subscriptions/list.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr const char* kSuspensionsOf =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id WHERE ?1 IS NULL OR b.member_id = ?1 ORDER BY s.from_date, s.id";
constexpr const char* kEntryDaysOf =
    "SELECT v.member_id, substr(v.at,1,10) FROM crm_visits v JOIN (SELECT member_id, min(start_date) AS da "
    "FROM subscriptions WHERE entries_total IS NOT NULL AND (?1 IS NULL OR member_id = ?1) GROUP BY member_id) b "
    "ON b.member_id = v.member_id WHERE v.direction = 'in' AND v.at >= b.da ORDER BY v.member_id, v.at, v.id";
constexpr const char* kSubscriptionsOf =
    "SELECT id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date, end_date, "
    "renewal_of, enrollment_fee_cents, cancelled_on, cancel_reason, refund_cents, created_at, entries_total "
    "FROM subscriptions WHERE ?1 IS NULL OR member_id = ?1 ORDER BY start_date, id";
constexpr const char* kMemberOfSubscription = "SELECT member_id FROM subscriptions WHERE id = ?1";

AppError not_found() { return crm_error_new(code::kSubscriptionNotFound, msg::kSubscriptionNotFound); }

CmdResult<std::optional<std::int64_t>> parse_optional_date(const std::optional<std::string>& text) {
    if (!text) return std::optional<std::int64_t>{};
    auto day = parse_subscription_date(*text);
    if (!day) return std::unexpected(std::move(day.error()));
    return std::optional<std::int64_t>{*day};
}

CmdResult<Subscription> subscription_from_row(const Stmt& st) {
    Subscription s;
    s.id = st.column_int(0);
    s.member_id = st.column_int(1);
    s.plan_id = st.column_opt_int(2);
    s.plan_name = st.column_text(3);
    s.price_cents = st.column_int(4);
    s.duration_n = st.column_int(5);
    s.duration_unit = st.column_text(6);
    auto start = parse_subscription_date(st.column_text(7));
    if (!start) return std::unexpected(std::move(start.error()));
    s.start = *start;
    auto end = parse_subscription_date(st.column_text(8));
    if (!end) return std::unexpected(std::move(end.error()));
    s.end = *end;
    s.renewal_of = st.column_opt_int(9);
    s.enrollment_fee_cents = st.column_int(10);
    auto cancelled = parse_optional_date(st.column_opt_text(11));
    if (!cancelled) return std::unexpected(std::move(cancelled.error()));
    s.cancelled_on = *cancelled;
    s.cancel_reason = st.column_opt_text(12);
    s.refund_cents = st.column_opt_int(13);
    s.created_at = st.column_text(14);
    s.entries_total = st.column_opt_int(15);
    return s;
}

}  // namespace

CmdResult<std::int64_t> parse_subscription_date(std::string_view text) {
    if (auto day = parse_date_text(text)) return *day;
    return std::unexpected(crm_error_from_store(store::StoreError::io(fill(msg::kStoredDate, {text}))));
}

CmdResult<std::vector<Subscription>> list_subscriptions(sqlite3* conn, std::optional<std::int64_t> member) {
    // 1. Suspensions, by subscription, in from-date then id order.
    std::unordered_map<std::int64_t, std::vector<StoredSuspension>> suspensions;
    {
        auto st = Stmt::prepare(conn, kSuspensionsOf);
        if (!st) return std::unexpected(std::move(st.error()));
        st->bind(1, member);
        for (;;) {
            auto row = st->step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) break;
            StoredSuspension p;
            p.id = st->column_int(0);
            auto from = parse_subscription_date(st->column_text(2));
            if (!from) return std::unexpected(std::move(from.error()));
            p.from = *from;
            auto to = parse_optional_date(st->column_opt_text(3));
            if (!to) return std::unexpected(std::move(to.error()));
            p.to = *to;
            p.reason = st->column_text(4);
            suspensions[st->column_int(1)].push_back(std::move(p));
        }
    }

    // 2. Days of the "in" visits of members with an entry pass, ascending.
    // A visit time whose day cannot be read is no entry.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> days_of;
    {
        auto st = Stmt::prepare(conn, kEntryDaysOf);
        if (!st) return std::unexpected(std::move(st.error()));
        st->bind(1, member);
        for (;;) {
            auto row = st->step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) break;
            if (auto day = parse_date_text(st->column_text(1))) days_of[st->column_int(0)].push_back(*day);
        }
    }

    // 3. The subscriptions.
    std::vector<Subscription> out;
    {
        auto st = Stmt::prepare(conn, kSubscriptionsOf);
        if (!st) return std::unexpected(std::move(st.error()));
        st->bind(1, member);
        for (;;) {
            auto row = st->step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) break;
            auto s = subscription_from_row(*st);
            if (!s) return std::unexpected(std::move(s.error()));
            out.push_back(std::move(*s));
        }
    }

    // 4. The join.
    for (auto& s : out) {
        if (auto it = suspensions.find(s.id); it != suspensions.end()) {
            s.suspensions = std::move(it->second);
            suspensions.erase(it);
        }
        if (!s.entries_total) continue;
        auto it = days_of.find(s.member_id);
        if (it == days_of.end()) continue;
        const auto& days = it->second;
        s.entry_days.assign(std::lower_bound(days.begin(), days.end(), s.start), days.end());
    }
    return out;
}

CmdResult<LoadedSubscription> load_subscription(sqlite3* conn, std::int64_t id) {
    auto st = Stmt::prepare(conn, kMemberOfSubscription);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(not_found());
    const std::int64_t member = st->column_int(0);

    auto list = list_subscriptions(conn, member);
    if (!list) return std::unexpected(std::move(list.error()));
    auto it = std::find_if(list->begin(), list->end(), [&](const Subscription& s) { return s.id == id; });
    if (it == list->end()) return std::unexpected(not_found());
    LoadedSubscription out;
    out.index = static_cast<std::size_t>(it - list->begin());
    out.list = std::move(*list);
    return out;
}

CmdResult<SubscriptionView> reload_subscription_view(sqlite3* conn, std::int64_t id, std::int64_t today) {
    auto loaded = load_subscription(conn, id);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return build_subscription_view(loaded->sub(), loaded->list, today);
}

}  // namespace vt::crm
