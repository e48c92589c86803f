// The visits rows' own rules (rules.h).
#include "crm/visits/rules.h"

#include "crm/errors.h"
#include "crm/visits/registration.h"

namespace vt::crm {

// Checks a registration's arguments and carries it from the command row to the registration core
// and back as JSON. one_identifier must have run before visit_register, which tests the member id,
// then the code, and takes what remains as a PIN. The two services are what visit_register reaches
// through the context; they fill in the connection and the current time.
CmdResult<void> one_identifier(VisitArg& arg) {
    const int given = int(arg.member_id.has_value()) + int(arg.code.has_value()) + int(arg.pin.has_value());
    if (given != 1) return std::unexpected(err_invalid_input(msg::kOneCredential));
    return {};
}

CmdResult<void> default_visit_limit(VisitsOfArg& arg) {
    if (!arg.limit) arg.limit = kDefaultVisitLimit;
    return {};
}

CmdResult<json> visit_register(const Ctx& ctx, VisitArg& arg) {
    if (arg.member_id) return ctx.services->register_visit(ctx, *arg.member_id, arg.source, arg.at);
    Credential credential;
    if (arg.code) {
        credential.kind = Credential::Kind::Code;
        credential.text = *arg.code;
    } else {
        credential.kind = Credential::Kind::Pin;
        // After one_identifier the PIN is present here; without that check a missing one would be
        // sent on as an empty text.
        credential.text = arg.pin.value_or(std::string());
    }
    return ctx.services->register_visit_by_credential(ctx, credential, arg.source, arg.at);
}

CmdResult<json> register_visit_service(const Ctx& ctx, std::int64_t member_id, const std::string& source,
                                       const std::string& at) {
    return encode_answer(register_visit(ctx.conn, member_id, source, std::nullopt, at, ctx.now, std::nullopt, std::nullopt));
}

CmdResult<json> register_visit_by_credential_service(const Ctx& ctx, const Credential& credential,
                                                     const std::string& source, const std::string& at) {
    return encode_answer(register_visit_by_credential(ctx.conn, credential, source, at, ctx.now));
}

}  // namespace vt::crm
