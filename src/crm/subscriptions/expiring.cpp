#include "crm/subscriptions/expiring.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/text.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/certificates.h"
#include "crm/members/members.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr const char* kWindowRange = "finestra fuori dai limiti (0-{} giorni)";
constexpr std::int64_t kExpiredLookBack = 30;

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

    auto members = active_member_summaries(ctx.conn);
    if (!members) return std::unexpected(std::move(members.error()));
    auto all = list_subscriptions(ctx.conn, std::nullopt);
    if (!all) return std::unexpected(std::move(all.error()));
    const auto by_member = group_subscriptions_by_member(std::move(*all));

    std::vector<Placed> upcoming, expired;
    for (const auto& [member_id, list] : by_member) {
        auto m = members->find(member_id);
        if (m == members->end()) continue;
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

    auto members = active_member_summaries(ctx.conn);
    if (!members) return std::unexpected(std::move(members.error()));
    auto certificates = load_all_certificates(ctx.conn);
    if (!certificates) return std::unexpected(std::move(certificates.error()));
    auto all = list_subscriptions(ctx.conn, std::nullopt);
    if (!all) return std::unexpected(std::move(all.error()));
    const auto by_member = group_subscriptions_by_member(std::move(*all));

    std::vector<std::pair<std::int64_t, ExpiringCertificate>> upcoming;
    std::vector<ExpiringCertificate> missing;
    for (const auto& [id, summary] : *members) {
        const Certificate* cert = nullptr;
        if (auto it = certificates->find(id); it != certificates->end()) cert = &it->second;
        std::optional<std::int64_t> expiry;
        if (cert) expiry = parse_date_text(cert->expires_on);
        if (expiry && *expiry >= t && *expiry <= e) {
            upcoming.emplace_back(*expiry, ExpiringCertificate{summary, *cert});
            continue;
        }
        const bool valid = expiry && *expiry >= t;
        if (valid) continue;
        bool active = false;
        if (auto it = by_member.find(id); it != by_member.end())
            for (const auto& s : it->second)
                if (subscription_status_on(s, it->second, t) == Status::Active) active = true;
        if (!active) continue;
        missing.push_back(ExpiringCertificate{summary, cert ? std::optional<Certificate>(*cert) : std::nullopt});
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
