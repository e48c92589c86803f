// What one CRM area offers the areas on lower floors through the dispatch:
// typed slots that the offering area fills in its table's `provide` (Area,
// table.h), one area per slot, and that handlers call through ctx.services.
// The slots are the only road upward; an area calls a lower area's face
// directly, never through a slot.
//
// A row that uses a slot names it in its own table (.needs, or .follow_up
// for the archive's second step); a row whose slot no area fills is a
// problem of the table and is left out of it (table.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// A check-in credential as the desk reads it: the text of a QR code or a PIN.
struct Credential {
    enum class Kind { Code, Pin };
    Kind kind = Kind::Code;
    std::string text;
};

struct Services {
    // A step on one member, run inside the command's transaction with
    // ctx.today and ctx.now set.
    using MemberStep = std::function<CmdResult<void>(const Ctx& ctx, std::int64_t member_id)>;

    // ---- agenda, classes and bookings ----
    // Cancels the member's bookings that lie ahead; runs after the archive.
    MemberStep cancel_member_future_bookings;
    // Deletes every booking of the member, promoting the waiting lists of the
    // lessons not yet past; used by the member deletion.
    MemberStep delete_member_bookings;

    // ---- visits and check-in credentials ----
    // The two ways crm_visit_register reaches: by the member's id, and by a
    // credential (answers already encoded, a VisitRegistration).
    std::function<CmdResult<nlohmann::json>(const Ctx& ctx, std::int64_t member_id, const std::string& source,
                                            const std::string& at)>
        register_visit;
    std::function<CmdResult<nlohmann::json>(const Ctx& ctx, const Credential& credential, const std::string& source,
                                            const std::string& at)>
        register_visit_by_credential;
};

}  // namespace vt::crm
