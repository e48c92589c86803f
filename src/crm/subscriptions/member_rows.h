// The result records that put members together with their subscriptions
// and certificates: the rows of the member search, the member overview and
// the two expiry lists.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "crm/members/members.h"
#include "crm/record_engine.h"
#include "crm/subscriptions/records.h"

namespace vt::crm {

// One row of crm_member_search.
struct MemberRow {
    // Taken by move from the loaded member list once the other two members have been filled by its
    // id.
    Member member;
    // Empty when the member has no subscription at all. A member whose subscriptions are all over
    // still gets one here, the one that started last.
    std::optional<SubscriptionView> current;
    std::optional<Certificate> certificate;
    static constexpr const char* kRecord = "MemberRow";
    // Each key is tied to its member by a pointer, so no instance is needed to walk the record.
    // Members held in std::optional go through opt and the others through req; a member that
    // changes between the two needs the same change here.
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("member", &MemberRow::member), opt("current", &MemberRow::current),
                          opt("certificate", &MemberRow::certificate)};
    }
};

// crm_member_overview.
struct MemberOverview {
    Member member;
    std::optional<Certificate> certificate;
    // Chosen from the same list that fills history, so this subscription appears there a second
    // time.
    std::optional<SubscriptionView> current;
    // Holds every subscription of the member, cancelled and future ones included; empty when there
    // is none.
    std::vector<SubscriptionView> history;  // newest first
    static constexpr const char* kRecord = "MemberOverview";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("member", &MemberOverview::member), opt("certificate", &MemberOverview::certificate),
                          opt("current", &MemberOverview::current), req("history", &MemberOverview::history)};
    }
};

// One entry stands for one subscription, not one member, so the subscription is a plain member and
// can't be absent.
struct ExpiringSubscription {
    MemberSummary member;
    SubscriptionView subscription;
    static constexpr const char* kRecord = "ExpiringSubscription";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("member", &ExpiringSubscription::member),
                          req("subscription", &ExpiringSubscription::subscription)};
    }
};

// crm_subscriptions_expiring.
struct ExpiringSubscriptions {
    std::vector<ExpiringSubscription> upcoming;
    std::vector<ExpiringSubscription> expired;
    static constexpr const char* kRecord = "ExpiringSubscriptions";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("upcoming", &ExpiringSubscriptions::upcoming), req("expired", &ExpiringSubscriptions::expired)};
    }
};

struct ExpiringCertificate {
    MemberSummary member;
    // Optional, unlike the subscription in ExpiringSubscription, so that an entry can also stand
    // for a member with no certificate.
    std::optional<Certificate> certificate;
    static constexpr const char* kRecord = "ExpiringCertificate";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("member", &ExpiringCertificate::member), opt("certificate", &ExpiringCertificate::certificate)};
    }
};

// crm_certificates_expiring.
struct ExpiringCertificates {
    std::vector<ExpiringCertificate> upcoming;
    std::vector<ExpiringCertificate> missing;
    static constexpr const char* kRecord = "ExpiringCertificates";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("upcoming", &ExpiringCertificates::upcoming), req("missing", &ExpiringCertificates::missing)};
    }
};

}  // namespace vt::crm
