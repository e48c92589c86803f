#include "crm/subscriptions/expiring.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr const char* kWindowRange = "finestra fuori dai limiti (0-{} giorni)";
constexpr std::int64_t kExpiredLookBack = 30;

// Both lists read only the subscriptions that can reach their window: those
// whose stored end lies in it, through the index on the end, and those whose
// suspended days carry an earlier end into it (every suspension is read: a
// small table), each summed as the subscriptions' list sums it; a stored date
// text orders as its day. The members of those subscriptions then have their
// whole lists read, so each row is decided exactly as on every member's.
//
// The days of a suspension up to ?3 (an open one runs to it), and whether a
// subscription ending before ?1 is carried to ?1 or later by its suspensions.
#define VT_CARRIED_TO_WINDOW                                                                              \
    "GROUP BY s.id HAVING julianday(s.end_date) + sum(max(julianday(coalesce(p.to_date, ?3)) - "          \
    "julianday(p.from_date) + 1, 0)) >= julianday(?1)"
// No later live subscription of the member follows it.
#define VT_NOT_FOLLOWED                                                                                   \
    "NOT EXISTS (SELECT 1 FROM subscriptions o WHERE o.member_id = s.member_id AND o.start_date > s.start_date " \
    "AND (o.cancelled_on IS NULL OR o.cancelled_on > o.start_date))"

// The members, not archived, of the subscriptions not cancelled and not
// followed that may be listed as ending from ?1 (30 days before today) to ?2
// (the window's last day), today being ?3: stored end in that span, an entry
// pass ending after it (used up on any day), or an earlier end carried
// into it.
constexpr auto kExpiringSubscriptionMembers = sql::text(
    "SELECT ", sql::columns<MemberSummary>, " FROM members WHERE archived_at IS NULL AND id IN ("
    "SELECT s.member_id FROM subscriptions s WHERE s.end_date BETWEEN ?1 AND ?2 AND s.cancelled_on IS NULL AND "
    VT_NOT_FOLLOWED " UNION ALL "
    "SELECT s.member_id FROM subscriptions s WHERE s.entries_total IS NOT NULL AND s.end_date > ?2 AND "
    "s.cancelled_on IS NULL AND " VT_NOT_FOLLOWED " UNION ALL "
    "SELECT s.member_id FROM subscriptions s JOIN subscription_suspensions p ON p.subscription_id = s.id "
    "WHERE s.end_date < ?1 AND s.cancelled_on IS NULL AND " VT_NOT_FOLLOWED " " VT_CARRIED_TO_WINDOW ")");

// The members of the subscriptions that may be active on ?1, today:
// started, not cancelled by then, stored end from today on or an earlier
// end carried to today.
constexpr const char* kActiveCandidates =
    "SELECT s.member_id FROM subscriptions s WHERE s.end_date >= ?1 AND s.start_date <= ?1 AND "
    "(s.cancelled_on IS NULL OR s.cancelled_on > ?1) UNION "
    "SELECT s.member_id FROM subscriptions s JOIN subscription_suspensions p ON p.subscription_id = s.id "
    "WHERE s.end_date < ?1 AND s.start_date <= ?1 AND (s.cancelled_on IS NULL OR s.cancelled_on > ?1) GROUP BY s.id "
    "HAVING julianday(s.end_date) + sum(max(julianday(coalesce(p.to_date, ?1)) - julianday(p.from_date) + 1, 0)) >= "
    "julianday(?1)";

#undef VT_CARRIED_TO_WINDOW
#undef VT_NOT_FOLLOWED

// The members among a set (a JSON array of ids) that are not archived.
constexpr auto kActiveSummariesOf =
    sql::text("SELECT ", sql::columns<MemberSummary>,
              " FROM members WHERE archived_at IS NULL AND id IN (SELECT value FROM json_each(?1))");

// The latest certificates (latest expiry, then latest recorded) of a set of
// members, and those expiring from ?1 to ?2 through the index on the expiry.
#define VT_LATEST                                                                                           \
    "NOT EXISTS (SELECT 1 FROM medical_certificates d WHERE d.member_id = c.member_id AND (d.expires_on > " \
    "c.expires_on OR (d.expires_on = c.expires_on AND d.id > c.id)))"
constexpr auto kLatestCertificatesOf = sql::text("SELECT ", sql::columns<Certificate>,
                                                 " FROM medical_certificates c WHERE c.member_id IN (SELECT value "
                                                 "FROM json_each(?1)) AND " VT_LATEST);
constexpr auto kLatestCertificatesExpiring = sql::text(
    "SELECT ", sql::columns<Certificate>, " FROM medical_certificates c WHERE c.expires_on BETWEEN ?1 AND ?2 AND " VT_LATEST);
#undef VT_LATEST

// 0000-01-01 and 9999-12-31 bound every stored date text.
constexpr std::int64_t kFirstStorableDay = -719528;

// A day as the text it is stored as, held to the days a text can name.
std::string stored_day(std::int64_t day) {
    return format_day(std::clamp(day, kFirstStorableDay, kLastStorableDay));
}

// The records of the statement's rows by their `key` member.
template <class R>
CmdResult<std::unordered_map<std::int64_t, R>> records_by(Stmt st, std::int64_t R::*key) {
    std::unordered_map<std::int64_t, R> out;
    auto done = st.each([&](const SqlRow& row) {
        R r = read_record<R>(row);
        const std::int64_t k = r.*key;
        out.insert_or_assign(k, std::move(r));
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

std::string ids_of(const std::unordered_map<std::int64_t, MemberSummary>& members) {
    std::vector<std::int64_t> ids;
    ids.reserve(members.size());
    for (const auto& [id, m] : members) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return id_list(ids);
}

CmdResult<void> check_window(std::int64_t days) {
    if (days < 0 || days > kMaxExpiryWindow)
        return std::unexpected(err_invalid_input(fill(kWindowRange, {std::to_string(kMaxExpiryWindow)})));
    return {};
}

struct Placed {
    std::int64_t key = 0;
    std::int64_t sub_id = 0;
    ExpiringSubscription row;
};

}  // namespace

ExpiringSubscription expiring_subscription_row(const MemberSummary& member, const Subscription& s, SubscriptionList list,
                                               std::int64_t today) {
    return ExpiringSubscription{member, build_subscription_view(s, list, today)};
}

CmdResult<ExpiringSubscriptions> crm_subscriptions_expiring(const Ctx& ctx, Window& arg) {
    if (auto ok = check_window(arg.days); !ok) return std::unexpected(std::move(ok.error()));
    const std::int64_t t = ctx.today;
    const std::int64_t e = t + arg.days;

    auto found = records_by(Stmt(ctx.conn, kExpiringSubscriptionMembers, stored_day(t - kExpiredLookBack), stored_day(e),
                                 stored_day(t)),
                            &MemberSummary::id);
    if (!found) return std::unexpected(std::move(found.error()));
    const auto& members = *found;
    auto all = list_subscriptions_of(ctx.conn, ids_of(members));
    if (!all) return std::unexpected(std::move(all.error()));
    const auto by_member = group_subscriptions_by_member(std::move(*all));

    std::vector<Placed> upcoming, expired;
    for (const auto& [member_id, list] : by_member) {
        auto m = members.find(member_id);
        if (m == members.end()) continue;
        for (const auto& s : list) {
            if (s.cancelled_on) continue;
            bool superseded = false;
            for (const auto& other : list)
                if (other.id != s.id && other.start > s.start && is_live(other)) superseded = true;
            if (superseded) continue;

            const std::int64_t extended = s.end + suspended_days(s, t);
            const Status st = subscription_status_on(s, list, t);
            if (st == Status::Expired) {
                if (extended >= t - kExpiredLookBack)
                    expired.push_back({extended, s.id, expiring_subscription_row(m->second, s, list, t)});
                continue;
            }
            if (st == Status::Exhausted) {
                if (auto last = entries_exhausted_on(s, list, t)) {
                    if (*last >= t - kExpiredLookBack)
                        expired.push_back({*last, s.id, expiring_subscription_row(m->second, s, list, t)});
                    continue;
                }
            }
            if (extended >= t && extended <= e)
                upcoming.push_back({extended, s.id, expiring_subscription_row(m->second, s, list, t)});
        }
    }

    std::sort(upcoming.begin(), upcoming.end(), [](const Placed& a, const Placed& b) {
        return a.key != b.key ? a.key < b.key : a.sub_id < b.sub_id;
    });
    std::sort(expired.begin(), expired.end(), [](const Placed& a, const Placed& b) {
        return a.key != b.key ? a.key > b.key : a.sub_id < b.sub_id;
    });
    ExpiringSubscriptions out;
    out.upcoming.reserve(upcoming.size());
    for (auto& p : upcoming) out.upcoming.push_back(std::move(p.row));
    out.expired.reserve(expired.size());
    for (auto& p : expired) out.expired.push_back(std::move(p.row));
    return out;
}

CmdResult<ExpiringCertificates> crm_certificates_expiring(const Ctx& ctx, Window& arg) {
    if (auto ok = check_window(arg.days); !ok) return std::unexpected(std::move(ok.error()));
    const std::int64_t t = ctx.today;
    const std::int64_t e = t + arg.days;
    const std::string today = stored_day(t);

    // The latest certificates expiring in the window, and the members that
    // may hold a subscription active today (the only ones that can miss one).
    auto expiring = Stmt(ctx.conn, kLatestCertificatesExpiring, today, stored_day(e)).all(read_record<Certificate>);
    if (!expiring) return std::unexpected(std::move(expiring.error()));
    auto candidates = Stmt(ctx.conn, kActiveCandidates, today).all([](const SqlRow& row) { return row.column_int(0); });
    if (!candidates) return std::unexpected(std::move(candidates.error()));
    std::sort(candidates->begin(), candidates->end());
    const std::string active_ids = id_list(*candidates);
    std::vector<std::int64_t> listed = *candidates;
    for (const auto& c : *expiring) listed.push_back(c.member_id);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());

    auto members = records_by(Stmt(ctx.conn, kActiveSummariesOf, id_list(listed)), &MemberSummary::id);
    if (!members) return std::unexpected(std::move(members.error()));
    auto certificates = records_by(Stmt(ctx.conn, kLatestCertificatesOf, active_ids), &Certificate::member_id);
    if (!certificates) return std::unexpected(std::move(certificates.error()));
    auto all = list_subscriptions_of(ctx.conn, active_ids);
    if (!all) return std::unexpected(std::move(all.error()));
    const auto by_member = group_subscriptions_by_member(std::move(*all));

    std::vector<std::pair<std::int64_t, ExpiringCertificate>> upcoming;
    std::vector<ExpiringCertificate> missing;
    for (auto& cert : *expiring) {
        auto m = members->find(cert.member_id);
        if (m == members->end()) continue;
        const auto expiry = parse_date_text(cert.expires_on);
        if (expiry && *expiry >= t && *expiry <= e) upcoming.emplace_back(*expiry, ExpiringCertificate{m->second, std::move(cert)});
    }
    for (const std::int64_t id : *candidates) {
        auto m = members->find(id);
        if (m == members->end()) continue;
        const Certificate* cert = nullptr;
        if (auto it = certificates->find(id); it != certificates->end()) cert = &it->second;
        std::optional<std::int64_t> expiry;
        if (cert) expiry = parse_date_text(cert->expires_on);
        // Listed above when it expires in the window; valid otherwise.
        if (expiry && *expiry >= t) continue;
        bool active = false;
        if (auto it = by_member.find(id); it != by_member.end())
            for (const auto& s : it->second)
                if (subscription_status_on(s, it->second, t) == Status::Active) active = true;
        if (!active) continue;
        missing.push_back(ExpiringCertificate{m->second, cert ? std::optional<Certificate>(*cert) : std::nullopt});
    }

    std::sort(upcoming.begin(), upcoming.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.member.id < b.second.member.id;
    });
    // Names byte by byte; identical names by member id.
    std::sort(missing.begin(), missing.end(), [](const ExpiringCertificate& a, const ExpiringCertificate& b) {
        if (a.member.last_name != b.member.last_name) return a.member.last_name < b.member.last_name;
        if (a.member.first_name != b.member.first_name) return a.member.first_name < b.member.first_name;
        return a.member.id < b.member.id;
    });
    ExpiringCertificates out;
    out.upcoming.reserve(upcoming.size());
    for (auto& [key, row] : upcoming) out.upcoming.push_back(std::move(row));
    out.missing = std::move(missing);
    return out;
}

}  // namespace vt::crm
