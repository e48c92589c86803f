// The pairing, visit and batch endpoints. Error details of failed jobs are
// dropped: no body, token, secret, PIN or code is ever written anywhere but
// to the database and the answer.
#include "checkin_server/visit_endpoints.h"

#include "checkin_server/bodies.h"
#include "checkin_server/routes.h"
#include "checkin_server/signature.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

namespace {

// Answers the pairing, visit and batch requests. Pairing trades a valid code for a new token and
// secret through a plain database job; the other two are signed and do all their work in one
// shared job. For those, the handler first takes the request's parts and decodes the body, then
// hands the job a gate that checks the signature, notes the device's address and applies the
// handler's own refusals. Afterwards the result is unpacked in a fixed order: host failure, stop,
// refusal, then the work itself.
Esito answer(std::uint16_t status, std::string_view code, bool refusal = false) {
    return {error_response(status, code), refusal};
}

std::uint64_t unsigned_now(std::int64_t now) { return now < 0 ? 0 : static_cast<std::uint64_t>(now); }

}  // namespace

// The bool returned is the PIN switch, not the tablet switch; a disabled tablet comes back as a
// 503 answer in the other alternative.
std::variant<bool, Esito> require_tablet_enabled(ContestoIngressi& ctx) {
    auto loaded = run_host_job<crm::CrmSettings>(ctx, &crm::load_settings_job);
    if (auto* a = std::get_if<Esito>(&loaded)) return std::move(*a);
    auto& settings = std::get<CmdResult<crm::CrmSettings>>(loaded);
    if (!settings) return internal_error_response();
    if (!settings->checkin_tablet_enabled) return answer(503, "disabled");
    return settings->checkin_pin_enabled;
}

Esito handle_pair(const Rotta&, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    // The row's guard has read the tablet switch.
    auto body = decode_corpo_abbina(req.body);
    if (!body) return answer(400, "bad-request", true);
    auto name = crm::clean_device_name(body->nome);
    if (!name) return answer(400, "bad-name", true);
    // The code is tried last, so a malformed body or a bad name is answered without touching it.
    if (!ctx.pairing_codes.redeem_pairing_code(trim_white(body->codice), now)) return answer(403, "unauthorized", true);

    std::string token = random_hex(ctx.random, kCredentialBytes);
    // decode_hex32 accepts exactly 64 digits, so a kCredentialBytes that gave any other length
    // would make every later signature of this device fail.
    std::string secret = random_hex(ctx.random, kCredentialBytes);
    // run_host_job takes its inputs by value, so the token and secret remain here for the answer
    // below.
    auto paired = run_host_job<crm::Device>(ctx, &crm::pair_device_job, *name, token, secret, unsigned_now(now));
    if (auto* a = std::get_if<Esito>(&paired)) return std::move(*a);
    auto& device = std::get<CmdResult<crm::Device>>(paired);
    if (!device) return internal_error_response();

    // Done only after the job succeeded, because the id comes from the stored device.
    remember_device_address(ctx, device->id, req.peer.ip);
    if (ctx.on_device_paired) ctx.on_device_paired(device->id, device->name, req.peer.ip);
    nlohmann::json out = {{"certFingerprint", ctx.fingerprint}, {"signSecret", secret}, {"token", token}};
    return {json_response(out), false};
}

namespace {

// What the gate of a visit refuses after the device was accepted.
enum VisitRefusal : int { kBadBody = 1, kPinDisabled, kPinLocked, kPinLimited };

// The server's side of a signed request's job: the signature over this
// request, the device's last address, then the handler's own checks.
class RequestGate : public crm::SignedGate {
public:
    // Only references are kept, so the request and context must outlive the gate; the handlers
    // keep it on their own stack for the length of the job.
    RequestGate(const Richiesta& req, ContestoIngressi& ctx) : req_(req), ctx_(ctx) {}
    bool signature_matches(std::string_view sign_secret) override {
        // The qualifier is needed: inside the class the bare name finds this member and hides the
        // free function.
        return ingressi::signature_matches(req_, sign_secret);
    }
    std::optional<crm::GateRefusal> accepted(std::int64_t device_id, bool pins_enabled) override {
        // Noted before the handler's own checks, so the address is updated even when the body or
        // the PIN is then refused.
        remember_device_address(ctx_, device_id, req_.peer.ip);
        return check(device_id, pins_enabled);
    }

protected:
    virtual std::optional<crm::GateRefusal> check(std::int64_t device_id, bool pins_enabled) = 0;
    const Richiesta& req_;
    ContestoIngressi& ctx_;
};

// The body and the PIN rules of a visit; a PIN attempt charged here is
// settled by the handler once the job has answered.
class VisitGate final : public RequestGate {
public:
    VisitGate(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now, bool body_ok, bool by_pin)
        : RequestGate(req, ctx), now_(now), body_ok_(body_ok), by_pin_(by_pin) {}
    std::optional<std::int64_t> charged;  // the device whose PIN attempt was charged

private:
    std::optional<crm::GateRefusal> check(std::int64_t device_id, bool pins_enabled) override {
        // The order matters: a bad body, a visit by code and a switched-off PIN all leave before
        // an attempt is charged.
        if (!body_ok_) return crm::GateRefusal{kBadBody, false};
        if (!by_pin_) return std::nullopt;
        if (!pins_enabled) return crm::GateRefusal{kPinDisabled, false};
        switch (ctx_.guardie.charge_pin_attempt(device_id, now_)) {
            case PinCharge::locked: return crm::GateRefusal{kPinLocked, false};
            case PinCharge::limited: return crm::GateRefusal{kPinLimited, true};
            case PinCharge::charged: break;
        }
        // Set only for a charged attempt, so a locked or limited device leaves nothing to settle.
        // It lives in the gate, not in the job's result, and so the handler can read it even when
        // that result is lost.
        charged = device_id;
        return std::nullopt;
    }
    std::int64_t now_;
    bool body_ok_;
    bool by_pin_;
};

Esito visit_refusal_answer(int reason) {
    switch (reason) {
        case kPinDisabled: return answer(403, "pin-disabled");
        case kPinLocked: return answer(429, "pin-locked");
        case kPinLimited: return answer(429, "limited");
        default: return answer(400, "bad-request");
    }
}

// The batch body's checks: its form, the item limit, the device time.
enum BatchRefusal : int { kBadBatch = 1, kTooManyItems };

class BatchGate final : public RequestGate {
public:
    BatchGate(const Richiesta& req, ContestoIngressi& ctx, std::optional<int> refusal)
        : RequestGate(req, ctx), refusal_(refusal) {}

private:
    std::optional<crm::GateRefusal> check(std::int64_t, bool) override {
        // The refusal was decided before the job but is given only here, so an unaccepted device
        // learns nothing about its body.
        if (refusal_) return crm::GateRefusal{*refusal_, false};
        return std::nullopt;
    }
    std::optional<int> refusal_;
};

}  // namespace

Esito handle_visit(const Rotta&, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    const crm::SignedRequest signed_request = signed_parts(req, ctx, now);
    // The body is judged after the device (a bad body still uses up the
    // sequence number), but read once here.
    auto body = decode_corpo_visita(req.body);
    // Comparing the two flags with != demands exactly one credential: a PIN and a code together
    // are refused, as is neither.
    const bool body_ok = body && body->pin.has_value() != body->code.has_value();
    const bool by_pin = body_ok && body->pin.has_value();
    crm::CheckinCredential credential;
    if (body_ok) {
        credential.kind = by_pin ? crm::CheckinCredential::Kind::Pin : crm::CheckinCredential::Kind::Code;
        credential.text = by_pin ? *body->pin : *body->code;
    }
    const std::string source = by_pin ? "pin" : "qr";
    // Local time for the visit, while `stamp` below is the same kind of text made from `now` and
    // ending in "Z".
    const std::string at = local_time_text(ctx.clock->local_now());
    const std::string stamp = crm::format_epoch_seconds(now);

    VisitGate gate(req, ctx, now, body_ok, by_pin);
    // The job captures this function's locals by reference, so the host must be done with it
    // before returning.
    auto ran = run_signed_job<crm::VisitRegistration>(ctx, [&](sqlite3* conn) {
        return crm::signed_visit(conn, signed_request, gate, credential, source, at, stamp);
    });
    auto* outcome = std::get_if<crm::SignedOutcome<crm::VisitRegistration>>(&ran);
    // A charged PIN attempt is settled in every case: a wrong PIN confirmed,
    // any other end refunded.
    const bool wrong_pin = outcome && outcome->work && !*outcome->work &&
                           outcome->work->error().code == crm::code::kCheckinUnknown;
    // This stands before all the returns below: a host failure or a stopped job must also refund,
    // or the attempt would stay charged.
    if (gate.charged) {
        if (wrong_pin)
            ctx.guardie.confirm_wrong_pin(*gate.charged, now);
        else
            ctx.guardie.refund_pin_attempt(*gate.charged);
    }
    if (!outcome) return std::move(std::get<Esito>(ran));
    if (outcome->stop != crm::SignedStop::none) return signed_stop_answer(outcome->stop);
    // Reached only if the device was accepted, so these answers can name the reason.
    if (outcome->refused) return visit_refusal_answer(outcome->refused->reason);
    if (!outcome->work) return internal_error_response();
    auto& visit = *outcome->work;
    if (!visit) return wrong_pin ? answer(404, "unknown") : internal_error_response();
    nlohmann::json out = {{"direction", visit->direction},
                          {"firstName", visit->member.first_name},
                          {"ok", visit->warnings.empty()},
                          {"skewSeconds", signed_request.clock_skew_seconds}};
    return {json_response(out), false};
}

Esito handle_visits_batch(const Rotta&, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    const crm::SignedRequest signed_request = signed_parts(req, ctx, now);
    auto body = decode_corpo_lotto(req.body);
    // The first matching reason wins: a batch that is too long and also has the wrong time is
    // reported as too long. The time in the body must equal the signed header's text exactly.
    std::optional<int> refusal;
    if (!body)
        refusal = kBadBatch;
    else if (body->items.size() > kMaxBatchItems)
        refusal = kTooManyItems;
    else if (!req.firma || body->device_now != req.firma->time)
        refusal = kBadBatch;

    crm::BatchContext batch;
    batch.now = unsigned_now(now);
    batch.now_text = crm::format_epoch_seconds(now);
    batch.local_now = local_time_text(ctx.clock->local_now());
    // The batch gate charges no PIN attempts; the job gets the guards through this pointer
    // instead.
    batch.pin_window = &ctx.guardie;
    // Gives the reference below something to bind to when the body did not decode, without copying
    // the items when it did.
    static const std::vector<crm::Voce> kNoItems;
    const std::vector<crm::Voce>& items = body ? body->items : kNoItems;

    BatchGate gate(req, ctx, refusal);
    auto ran = run_signed_job<std::vector<crm::VoceResult>>(ctx, [&](sqlite3* conn) {
        return crm::signed_batch(conn, signed_request, gate, items, batch);
    });
    auto* outcome = std::get_if<crm::SignedOutcome<std::vector<crm::VoceResult>>>(&ran);
    if (!outcome) return std::move(std::get<Esito>(ran));
    if (outcome->stop != crm::SignedStop::none) return signed_stop_answer(outcome->stop);
    // kBadBatch and kBadBody have the same value, as do kTooManyItems and kPinDisabled, so a
    // reason must be read with the enum of its own gate.
    if (outcome->refused)
        return outcome->refused->reason == kTooManyItems ? answer(413, "too-many-items") : answer(400, "bad-request");
    // Two layers are tested: whether the work ran at all, and whether it succeeded. Only then is
    // the double dereference below valid.
    if (!outcome->work || !*outcome->work) return internal_error_response();
    nlohmann::json out = {{"results", crm::batch_results_json(**outcome->work)},
                          {"skewSeconds", signed_request.clock_skew_seconds}};
    return {json_response(out), false};
}

}  // namespace vt::ingressi
