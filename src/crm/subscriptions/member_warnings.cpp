/*
 * Collects what a member lacks on the given day by testing the subscriptions one by one until an
 * active one turns up, then the latest certificate. An empty result means nothing is lacking; a
 * failed read returns the error instead of warnings.
 */
#include "crm/subscriptions/member_warnings.h"

#include "crm/members/members.h"
#include "crm/subscriptions/core.h"
#include "crm/subscriptions/list.h"

namespace vt::crm {

CmdResult<std::vector<std::string>> member_warnings(sqlite3* conn, std::int64_t member_id, std::int64_t day) {
    auto subs = list_subscriptions(conn, member_id);
    if (!subs) return std::unexpected(std::move(subs.error()));
    std::vector<std::string> out;
    bool covered = false;
    for (const auto& s : *subs)
        if (subscription_state_on(s, day) == Status::Active) {
            covered = true;
            break;
        }
    if (!covered) out.emplace_back("subscription");
    auto cert = latest_certificate(conn, member_id);
    if (!cert) return std::unexpected(std::move(cert.error()));
    if (!certificate_valid_on(*cert, day)) out.emplace_back("certificate");
    return out;
}

}  // namespace vt::crm
