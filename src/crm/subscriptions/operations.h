// The sub-commands that change subscriptions: sale, renewal, suspension,
// resumption, cancellation and deletion, with the row writer they share.
// Each runs in the dispatcher's write transaction, so a refusal at any step
// leaves nothing written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/plans/plans.h"
#include "crm/subscriptions/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// Writes a new subscription copied from `plan` and answers its row id.
CmdResult<std::int64_t> insert_subscription(sqlite3* conn, std::int64_t member_id, const Plan& plan, std::int64_t first,
                                            std::int64_t last, std::optional<std::int64_t> renewal_of,
                                            std::int64_t fee_cents, std::string_view now);

CmdResult<SubscriptionView> crm_subscription_sell(const Ctx& ctx, Sell& arg);
CmdResult<SubscriptionView> crm_subscription_renew(const Ctx& ctx, Renew& arg);
CmdResult<SubscriptionView> crm_subscription_suspend(const Ctx& ctx, Suspend& arg);
CmdResult<SubscriptionView> crm_subscription_resume(const Ctx& ctx, Resume& arg);
CmdResult<SubscriptionView> crm_subscription_cancel(const Ctx& ctx, Cancel& arg);
CmdResult<void> crm_subscription_delete(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
