// The visits rows' own rules, run by the dispatch around their handlers:
// exactly one identifier for a registration, the default limit of a
// member's visits, and the registration itself, which reaches the visits
// area by the member's id or by a credential (services.h).
#pragma once

#include "common/app_error.h"
#include "crm/dispatch/table.h"
#include "crm/visits/records.h"

namespace vt::crm {

// Exactly one of memberId, code and pin, before anything is looked up.
CmdResult<void> one_identifier(VisitArg& arg);

// None for `limit` becomes kDefaultVisitLimit.
CmdResult<void> default_visit_limit(VisitsOfArg& arg);

// The handler of crm_visit_register: by the member's id through
// Services::register_visit, else by the QR code or the PIN through
// Services::register_visit_by_credential.
CmdResult<json> visit_register(const Ctx& ctx, VisitArg& arg);

}  // namespace vt::crm
