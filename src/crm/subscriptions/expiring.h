// The desk's renewal to-do lists: subscriptions that end within a window of
// days (and those ended or used up in the last 30 days without a renewal),
// and certificates that expire within the window (and members training on
// an active subscription without a valid certificate). Archived members are
// never listed.
#pragma once

#include <cstdint>

#include "common/app_error.h"
#include "crm/subscriptions/core.h"
#include "crm/subscriptions/member_rows.h"
#include "crm/subscriptions/records.h"

namespace vt::crm {

struct Ctx;

// The widest window, in days after today.
inline constexpr std::int64_t kMaxExpiryWindow = 366;

// A copy of the summary and the subscription's view on `today`.
ExpiringSubscription expiring_subscription_row(const MemberSummary& member, const Subscription& s, SubscriptionList list,
                                               std::int64_t today);

CmdResult<ExpiringSubscriptions> crm_subscriptions_expiring(const Ctx& ctx, Window& arg);
CmdResult<ExpiringCertificates> crm_certificates_expiring(const Ctx& ctx, Window& arg);

}  // namespace vt::crm
