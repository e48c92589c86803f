// The warnings of a new visit (warnings.h).
#include "crm/visits/warnings.h"

#include "crm/members/members.h"
#include "crm/sql.h"
#include "crm/subscriptions/subscriptions.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// The member's visits of the day up to the new one: an even count makes
// the new visit an entry.
constexpr const char* kVisitsBefore =
    "SELECT count(*) FROM crm_visits WHERE member_id = ?1 AND substr(at,1,10) = ?2 AND at <= ?3";
// The entries of a pass from its start to its effective end, up to the new visit.
constexpr const char* kEntriesUsed =
    "SELECT count(*) FROM crm_visits WHERE member_id = ?1 AND direction = 'in' AND substr(at,1,10) >= ?2 "
    "AND substr(at,1,10) <= ?3 AND at <= ?4";

CmdResult<std::int64_t> count_of(Stmt&& st) {
    auto n = st.one([](const SqlRow& r) { return r.column_int(0); });
    if (!n) return std::unexpected(std::move(n.error()));
    return n->value_or(0);
}

}  // namespace

CmdResult<std::vector<std::string>> visit_warnings(sqlite3* conn, std::int64_t member_id, std::string_view at) {
    auto when = parse_visit_time(at);
    if (!when) return std::unexpected(std::move(when.error()));
    const std::int64_t day = when->first;
    const std::string date = format_day(day);

    auto subs = list_subscriptions(conn, member_id);
    if (!subs) return std::unexpected(std::move(subs.error()));
    auto before = count_of(Stmt(conn, kVisitsBefore, member_id, date, at));
    if (!before) return std::unexpected(std::move(before.error()));
    const std::int64_t coming_in = *before % 2 == 0 ? 1 : 0;

    bool covered = false;
    for (const auto& s : *subs) {
        if (subscription_state_on(s, day) != Status::Active) continue;
        if (s.entries_total) {
            const std::string last = format_day(effective_end(s, *subs, day));
            auto used = count_of(Stmt(conn, kEntriesUsed, member_id, format_day(s.start), last, at));
            if (!used) return std::unexpected(std::move(used.error()));
            if (*s.entries_total < *used + coming_in) continue;
        }
        covered = true;
        break;
    }

    std::vector<std::string> out;
    if (!covered) out.emplace_back("subscription");
    auto cert = latest_certificate(conn, member_id);
    if (!cert) return std::unexpected(std::move(cert.error()));
    if (!*cert || (*cert)->expires_on < date) out.emplace_back("certificate");
    return out;
}

}  // namespace vt::crm
