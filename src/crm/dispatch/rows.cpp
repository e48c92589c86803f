// The rules of the rows whose invoker or answer is the dispatcher's own, the
// rows that need a service of another area (see table.h), and the two
// settings rows. They run before every other declaration and every area.
#include "crm/dispatch/rows.h"

#include "crm/dispatch/table.h"
#include "crm/settings/settings.h"
#include "crm/visits/records.h"

namespace vt::crm {

namespace {

// Exactly one of memberId, code and pin, before anything is looked up.
CmdResult<void> one_identifier(VisitArg& arg) {
    const int given = int(arg.member_id.has_value()) + int(arg.code.has_value()) + int(arg.pin.has_value());
    if (given != 1) return std::unexpected(err_invalid_input(msg::kOneCredential));
    return {};
}

// A registration by the member's id, or by a QR code or a PIN.
CmdResult<json> visit_register(const Ctx& ctx, VisitArg& arg) {
    if (arg.member_id) return ctx.services->register_visit(ctx, *arg.member_id, arg.source, arg.at);
    Credential credential;
    if (arg.code) {
        credential.kind = Credential::Kind::Code;
        credential.text = *arg.code;
    } else {
        credential.kind = Credential::Kind::Pin;
        credential.text = arg.pin.value_or(std::string());
    }
    return ctx.services->register_visit_by_credential(ctx, credential, arg.source, arg.at);
}

CmdResult<void> default_visit_limit(VisitsOfArg& arg) {
    if (!arg.limit) arg.limit = kDefaultVisitLimit;
    return {};
}

}  // namespace

void declare_dispatch_rules(Binder& b) {
    // Archived first; then the day of reference; then the member's bookings
    // that lie ahead are cancelled by the bookings area (Today::OptionalAfter).
    b.follow_up("crm_member_archive", &Services::cancel_member_future_bookings, "cancel_member_future_bookings");
    // The deletion removes the member's bookings through the bookings area.
    b.needs("crm_member_delete", &Services::delete_member_bookings, "delete_member_bookings");

    // The registration: one identifier, then the visits area by id or by
    // credential, whose warnings come from the members area.
    b.prepare("crm_visit_register", &one_identifier);
    b.needs("crm_visit_register", &Services::register_visit, "register_visit");
    b.needs("crm_visit_register", &Services::register_visit_by_credential, "register_visit_by_credential");
    b.needs("crm_visit_register", &Services::member_warnings, "member_warnings");
    b.bind("crm_visit_register", &visit_register);

    b.prepare("crm_member_visits", &default_visit_limit);
    b.answer_in("crm_booking_check", "reasons");

    // The settings rows (bound in settings/settings.cpp).
    b.declare<Today::Optional, SettingsArg>("crm_settings_set");
    b.declare_ignoring_args("crm_settings_get");
}

}  // namespace vt::crm
