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

// The suspensions and the subscriptions are read in table order and put in
// list order in memory (a sort by SQLite is most of a whole read's time).
// Every date these lists hold reads as a day, so a day's order is its
// text's; a read that fails on a date is read again in SQLite's order, so
// that the failure named is the first in list order. Each read comes in two
// forms: every member's rows, and one member's, whose condition on
// member_id can use that column's index.
constexpr const char* kSuspensionsOfAll =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id";
constexpr const char* kSuspensionsOfAllInOrder =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id ORDER BY s.from_date, s.id";
constexpr const char* kSuspensionsOfMember =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id WHERE b.member_id = ?1";
constexpr const char* kSuspensionsOfMemberInOrder =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id WHERE b.member_id = ?1 ORDER BY s.from_date, s.id";
// A set of members: the ids of a JSON array, each looked up by the index.
#define VT_MEMBER_SET "(SELECT value FROM json_each(?1))"
constexpr const char* kSuspensionsOfSet =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id WHERE b.member_id IN " VT_MEMBER_SET;
constexpr const char* kSuspensionsOfSetInOrder =
    "SELECT s.id, s.subscription_id, s.from_date, s.to_date, s.reason FROM subscription_suspensions s "
    "JOIN subscriptions b ON b.id = s.subscription_id WHERE b.member_id IN " VT_MEMBER_SET " ORDER BY s.from_date, s.id";
constexpr const char* kEntryDaysOfAll =
    "SELECT v.member_id, substr(v.at,1,10) FROM crm_visits v JOIN (SELECT member_id, min(start_date) AS da "
    "FROM subscriptions WHERE entries_total IS NOT NULL GROUP BY member_id) b "
    "ON b.member_id = v.member_id WHERE v.direction = 'in' AND v.at >= b.da ORDER BY v.member_id, v.at, v.id";
constexpr const char* kEntryDaysOfMember =
    "SELECT v.member_id, substr(v.at,1,10) FROM crm_visits v JOIN (SELECT member_id, min(start_date) AS da "
    "FROM subscriptions WHERE entries_total IS NOT NULL AND member_id = ?1 GROUP BY member_id) b "
    "ON b.member_id = v.member_id WHERE v.direction = 'in' AND v.at >= b.da ORDER BY v.member_id, v.at, v.id";
constexpr const char* kEntryDaysOfSet =
    "SELECT v.member_id, substr(v.at,1,10) FROM crm_visits v JOIN (SELECT member_id, min(start_date) AS da "
    "FROM subscriptions WHERE entries_total IS NOT NULL AND member_id IN " VT_MEMBER_SET " GROUP BY member_id) b "
    "ON b.member_id = v.member_id WHERE v.direction = 'in' AND v.at >= b.da ORDER BY v.member_id, v.at, v.id";
// The id, the data, then the columns that load as other types.
constexpr int kDays = 1 + sql::count<SubscriptionData>;
constexpr auto kSubscriptionsOfAll =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions");
constexpr auto kSubscriptionsOfAllInOrder =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions ORDER BY start_date, id");
constexpr auto kSubscriptionsOfMember =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions WHERE member_id = ?1");
constexpr auto kSubscriptionsOfMemberInOrder =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions WHERE member_id = ?1 ORDER BY start_date, id");
constexpr auto kSubscriptionsOfSet =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions WHERE member_id IN " VT_MEMBER_SET);
constexpr auto kSubscriptionsOfSetInOrder =
    sql::text("SELECT id, ", sql::columns<SubscriptionData>, ", start_date, end_date, cancelled_on, entries_total ",
              "FROM subscriptions WHERE member_id IN " VT_MEMBER_SET " ORDER BY start_date, id");
#undef VT_MEMBER_SET
// The periods alone: the id, the member, the days, the money and the sale.
constexpr const char* kCountSubscriptions = "SELECT count(*) FROM subscriptions";
constexpr const char* kPeriods =
    "SELECT id, member_id, start_date, end_date, cancelled_on, price_cents, enrollment_fee_cents, refund_cents, "
    "created_at FROM subscriptions";
constexpr const char* kPeriodsInOrder =
    "SELECT id, member_id, start_date, end_date, cancelled_on, price_cents, enrollment_fee_cents, refund_cents, "
    "created_at FROM subscriptions ORDER BY start_date, id";
constexpr const char* kMemberOfSubscription = "SELECT member_id FROM subscriptions WHERE id = ?1";

// Whose subscriptions a list holds: every member's, one member's, or those
// of a set of members (a JSON array of ids).
struct Scope {
    std::optional<std::int64_t> member;
    std::optional<std::string_view> members;
};

// The three forms of one read.
struct Forms {
    std::string_view all, one, set;
};

// The statement of the scope's form, with ?1 bound to the member or the set.
Stmt of_scope(sqlite3* conn, const Forms& forms, const Scope& scope) {
    if (scope.member) return Stmt(conn, forms.one, *scope.member);
    if (scope.members) return Stmt(conn, forms.set, *scope.members);
    return Stmt(conn, forms.all);
}

AppError not_found() { return crm_error_new(code::kSubscriptionNotFound, msg::kSubscriptionNotFound); }

CmdResult<std::optional<std::int64_t>> parse_optional_date(const std::optional<std::string>& text) {
    if (!text) return std::optional<std::int64_t>{};
    auto day = parse_subscription_date(*text);
    if (!day) return std::unexpected(std::move(day.error()));
    return std::optional<std::int64_t>{*day};
}

// Fills `s`, a new record, from the row.
CmdResult<void> read_subscription(const SqlRow& row, Subscription& s) {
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
    return {};
}

// The same for a row of kPeriods.
CmdResult<void> read_period(const SqlRow& row, Subscription& s) {
    s.id = row.column_int(0);
    s.member_id = row.column_int(1);
    auto start = parse_subscription_date(row.column_view(2));
    if (!start) return std::unexpected(std::move(start.error()));
    s.start = *start;
    auto end = parse_subscription_date(row.column_view(3));
    if (!end) return std::unexpected(std::move(end.error()));
    s.end = *end;
    auto cancelled = parse_optional_date(row.column_opt_text(4));
    if (!cancelled) return std::unexpected(std::move(cancelled.error()));
    s.cancelled_on = *cancelled;
    s.price_cents = row.column_int(5);
    s.enrollment_fee_cents = row.column_int(6);
    s.refund_cents = row.column_opt_int(7);
    s.created_at = row.column_text(8);
    return {};
}

}  // namespace

CmdResult<std::int64_t> parse_subscription_date(std::string_view text) {
    if (auto day = parse_date_text(text)) return *day;
    return std::unexpected(crm_error_from_store(store::StoreError::io(fill(msg::kStoredDate, {text}))));
}

namespace {

// Suspensions by subscription, in from-date then id order.
using SuspensionsBySubscription = std::unordered_map<std::int64_t, std::vector<StoredSuspension>>;

CmdResult<SuspensionsBySubscription> read_suspensions(sqlite3* conn, const Scope& scope, bool in_order) {
    SuspensionsBySubscription out;
    const Forms forms = in_order ? Forms{kSuspensionsOfAllInOrder, kSuspensionsOfMemberInOrder, kSuspensionsOfSetInOrder}
                                 : Forms{kSuspensionsOfAll, kSuspensionsOfMember, kSuspensionsOfSet};
    auto read = of_scope(conn, forms, scope)
                    .each([&](const SqlRow& row) -> CmdResult<void> {
        StoredSuspension p;
        p.id = row.column_int(0);
        auto from = parse_subscription_date(row.column_view(2));
        if (!from) return std::unexpected(std::move(from.error()));
        p.from = *from;
        auto to = parse_optional_date(row.column_opt_text(3));
        if (!to) return std::unexpected(std::move(to.error()));
        p.to = *to;
        p.reason = row.column_text(4);
        out[row.column_int(1)].push_back(std::move(p));
        return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    if (!in_order)
        for (auto& [sub, list] : out) {
            (void)sub;
            std::sort(list.begin(), list.end(), [](const StoredSuspension& a, const StoredSuspension& b) {
                return a.from != b.from ? a.from < b.from : a.id < b.id;
            });
        }
    return out;
}

// Puts the list in start then id order: the order is found on small keys,
// then each record is moved along its cycle of that order once.
void sort_in_list_order(std::vector<Subscription>& list) {
    struct Key {
        std::int64_t start;
        std::int64_t id;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys.push_back({list[i].start, list[i].id, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; });
    // Place i takes the record found at keys[i].at.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].at == i) continue;
        Subscription held = std::move(list[i]);
        std::size_t j = i;
        while (keys[j].at != i) {
            const std::size_t from = keys[j].at;
            list[j] = std::move(list[from]);
            keys[j].at = j;
            j = from;
        }
        list[j] = std::move(held);
        keys[j].at = j;
    }
}

CmdResult<std::vector<Subscription>> read_subscriptions(sqlite3* conn, const Scope& scope, ListParts parts,
                                                        bool in_order) {
    std::vector<Subscription> out;
    CmdResult<void> read;
    if (parts != ListParts::Whole) {
        // Every subscription: a large list, sized once so that no record
        // moves while it fills.
        auto count = Stmt(conn, kCountSubscriptions).one([](const SqlRow& row) { return row.column_int(0); });
        if (!count) return std::unexpected(std::move(count.error()));
        out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, count->value_or(0))));
        read = Stmt(conn, in_order ? kPeriodsInOrder : kPeriods).each([&](const SqlRow& row) {
            return read_period(row, out.emplace_back());
        });
    } else {
        const Forms forms = in_order ? Forms{kSubscriptionsOfAllInOrder, kSubscriptionsOfMemberInOrder, kSubscriptionsOfSetInOrder}
                                     : Forms{kSubscriptionsOfAll, kSubscriptionsOfMember, kSubscriptionsOfSet};
        read = of_scope(conn, forms, scope)
                   .each([&](const SqlRow& row) { return read_subscription(row, out.emplace_back()); });
    }
    if (!read) return std::unexpected(std::move(read.error()));
    if (!in_order && parts != ListParts::PeriodsAsStored) sort_in_list_order(out);
    return out;
}

// Read in table order; on a failure, again in SQLite's order for its error.
template <class Read>
auto read_in_list_order(Read&& read) -> decltype(read(false)) {
    auto out = read(false);
    if (!out) return read(true);
    return out;
}

CmdResult<std::vector<Subscription>> list_of_scope(sqlite3* conn, const Scope& scope, ListParts parts) {
    // 1. Suspensions, by subscription, in from-date then id order.
    auto suspensions = read_in_list_order([&](bool in_order) { return read_suspensions(conn, scope, in_order); });
    if (!suspensions) return std::unexpected(std::move(suspensions.error()));

    // 2. Days of the "in" visits of members with an entry pass, ascending.
    // A visit time whose day cannot be read is no entry.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> days_of;
    if (parts == ListParts::Whole) {
        auto read_days = of_scope(conn, Forms{kEntryDaysOfAll, kEntryDaysOfMember, kEntryDaysOfSet}, scope).each([&](const SqlRow& row) {
            if (auto day = parse_date_text(row.column_view(1))) days_of[row.column_int(0)].push_back(*day);
        });
        if (!read_days) return std::unexpected(std::move(read_days.error()));
    }

    // 3. The subscriptions.
    auto loaded = read_in_list_order([&](bool in_order) { return read_subscriptions(conn, scope, parts, in_order); });
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    std::vector<Subscription> out = std::move(*loaded);

    // 4. The join.
    for (auto& s : out) {
        if (auto it = suspensions->find(s.id); it != suspensions->end()) {
            s.suspensions = std::move(it->second);
            suspensions->erase(it);
        }
        if (!s.entries_total) continue;
        auto it = days_of.find(s.member_id);
        if (it == days_of.end()) continue;
        const auto& days = it->second;
        s.entry_days.assign(std::lower_bound(days.begin(), days.end(), s.start), days.end());
    }
    return out;
}

}  // namespace

CmdResult<std::vector<Subscription>> list_subscriptions(sqlite3* conn, std::optional<std::int64_t> member,
                                                        ListParts parts) {
    if (parts != ListParts::Whole) member.reset();
    return list_of_scope(conn, Scope{member, std::nullopt}, parts);
}

CmdResult<std::vector<Subscription>> list_subscriptions_of(sqlite3* conn, std::string_view members) {
    return list_of_scope(conn, Scope{std::nullopt, members}, ListParts::Whole);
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
