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

// The two services the visits area offers (registration.h without device,
// client id or device time), answered encoded.
CmdResult<json> register_visit_service(const Ctx& ctx, std::int64_t member_id, const std::string& source,
                                       const std::string& at);
CmdResult<json> register_visit_by_credential_service(const Ctx& ctx, const Credential& credential,
                                                     const std::string& source, const std::string& at);

}  // namespace vt::crm
