// Deleting a member for good, with every row that hangs on it: the bookings
// (through the classes area, which promotes the waiting lists whose places
// are freed), the member's appointment series and their exceptions, the
// member's mark on other series, the subscriptions with their suspensions,
// the certificates and the visits, the member last. Archiving is the
// ordinary way to let a member go; this one cannot be undone.
#pragma once

#include "common/app_error.h"
#include "crm/args.h"

namespace vt::crm {

struct Ctx;

// The member, then each step in the order the references require; null.
CmdResult<void> crm_member_delete(const Ctx& ctx, IdMaybeToday& arg);

}  // namespace vt::crm
