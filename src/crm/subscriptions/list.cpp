#include "crm/subscriptions/list.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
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
// The id, the data, then the columns that load as other types.
constexpr int kDays = 1 + sql::count<SubscriptionData>;
constexpr auto kSubscriptionsOf =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions WHERE ?1 IS NULL OR member_id = ?1 ORDER BY start_date, id");
constexpr const char* kMemberOfSubscription = "SELECT member_id FROM subscriptions WHERE id = ?1";

AppError not_found() { return crm_error_new(code::kSubscriptionNotFound, msg::kSubscriptionNotFound); }

CmdResult<std::optional<std::int64_t>> parse_optional_date(const std::optional<std::string>& text) {
    if (!text) return std::optional<std::int64_t>{};
    auto day = parse_subscription_date(*text);
    if (!day) return std::unexpected(std::move(day.error()));
    return std::optional<std::int64_t>{*day};
}

CmdResult<Subscription> subscription_from_row(const SqlRow& row) {
    Subscription s;
    s.id = row.column_int(0);
    read_into<SubscriptionData>(row, s, 1);
    auto start = parse_subscription_date(row.column_view(kDays));
    if (!start) return std::unexpected(std::move(start.error()));
    s.start = *start;
    auto end = parse_subscription_date(row.column_view(kDays + 1));
    if (!end) return std::unexpected(std::move(end.error()));
    s.end = *end;
    auto cancelled = parse_optional_date(row.column_opt_text(kDays + 2));
    if (!cancelled) return std::unexpected(std::move(cancelled.error()));
    s.cancelled_on = *cancelled;
    s.entries_total = row.column_opt_int(kDays + 3);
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
    auto read_suspensions = Stmt(conn, kSuspensionsOf, member).each([&](const SqlRow& row) -> CmdResult<void> {
        StoredSuspension p;
        p.id = row.column_int(0);
        auto from = parse_subscription_date(row.column_view(2));
        if (!from) return std::unexpected(std::move(from.error()));
        p.from = *from;
        auto to = parse_optional_date(row.column_opt_text(3));
        if (!to) return std::unexpected(std::move(to.error()));
        p.to = *to;
        p.reason = row.column_text(4);
        suspensions[row.column_int(1)].push_back(std::move(p));
        return {};
    });
    if (!read_suspensions) return std::unexpected(std::move(read_suspensions.error()));

    // 2. Days of the "in" visits of members with an entry pass, ascending.
    // A visit time whose day cannot be read is no entry.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> days_of;
    auto read_days = Stmt(conn, kEntryDaysOf, member).each([&](const SqlRow& row) {
        if (auto day = parse_date_text(row.column_view(1))) days_of[row.column_int(0)].push_back(*day);
    });
    if (!read_days) return std::unexpected(std::move(read_days.error()));

    // 3. The subscriptions.
    auto loaded = Stmt(conn, kSubscriptionsOf, member).all(subscription_from_row);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    std::vector<Subscription> out = std::move(*loaded);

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
    auto member = Stmt(conn, kMemberOfSubscription, id).one([](const SqlRow& row) { return row.column_int(0); }, not_found);
    if (!member) return std::unexpected(std::move(member.error()));

    auto list = list_subscriptions(conn, *member);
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
