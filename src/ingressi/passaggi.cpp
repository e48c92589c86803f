// The pairing, visit and batch endpoints. Error details of failed jobs are
// dropped: no body, token, secret, PIN or code is ever written anywhere but
// to the database and the answer.
#include "ingressi/passaggi.h"

#include "crm/errors.h"
#include "crm/time.h"
#include "ingressi/corpi.h"
#include "ingressi/firma.h"
#include "ingressi/rotte.h"

namespace vt::ingressi {

namespace {

// Answers three requests of an entrance tablet: pairing, a single visit and a batch of visits.
// Each handler first passes require_tablet_enabled, then checks the caller by pairing code or by
// signed request, and hands the database work to run_host_job. When the host fails, its ready
// answer is returned at once, while a job's own error is turned into a plain answer here. Single
// visits and batches both use the PIN guard held in the context.
Esito answer(std::uint16_t status, std::string_view code, bool refusal = false) {
    return {error_response(status, code), refusal};
}

// Negative times become 0; a plain cast would turn -1 into 18446744073709551615.
std::uint64_t unsigned_now(std::int64_t now) { return now < 0 ? 0 : static_cast<std::uint64_t>(now); }

}  // namespace

// The bool is the PIN setting, not the gate's result: a switched-off tablet comes back as an
// Esito, so true and false both mean go on.
std::variant<bool, Esito> require_tablet_enabled(ContestoIngressi& ctx) {
    auto loaded = run_host_job<crm::CrmSettings>(ctx, &crm::load_settings_job);
    if (auto* a = std::get_if<Esito>(&loaded)) return std::move(*a);
    auto& settings = std::get<CmdResult<crm::CrmSettings>>(loaded);
    if (!settings) return internal_error_response();
    if (!settings->checkin_tablet_enabled) return answer(503, "disabled");
    return settings->checkin_pin_enabled;
}

Esito handle_pair(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    if (auto gate = require_tablet_enabled(ctx); auto* a = std::get_if<Esito>(&gate)) return std::move(*a);
    auto body = decode_corpo_abbina(req.body);
    if (!body) return answer(400, "bad-request", true);
    auto name = crm::clean_device_name(body->nome);
    if (!name) return answer(400, "bad-name", true);
    // Redeemed after the body and the name have passed, so a bad name is answered without the code
    // being tried.
    if (!ctx.pairing_codes.redeem_pairing_code(trim_white(body->codice), now)) return answer(403, "unauthorized", true);

    std::string token = random_hex(ctx.random, kCredentialBytes);
    std::string secret = random_hex(ctx.random, kCredentialBytes);
    auto paired = run_host_job<crm::Device>(ctx, &crm::pair_device_job, *name, token, secret, unsigned_now(now));
    if (auto* a = std::get_if<Esito>(&paired)) return std::move(*a);
    auto& device = std::get<CmdResult<crm::Device>>(paired);
    if (!device) return internal_error_response();

    remember_device_address(ctx, device->id, req.peer.ip);
    if (ctx.on_device_paired) ctx.on_device_paired(device->id, device->name, req.peer.ip);
    // Token and secret are sent only after the pairing job has succeeded, so a device never
    // receives the credentials of a failed pairing.
    nlohmann::json out = {{"certFingerprint", ctx.fingerprint}, {"signSecret", secret}, {"token", token}};
    return {json_response(out), false};
}

Esito handle_visit(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    auto gate = require_tablet_enabled(ctx);
    if (auto* a = std::get_if<Esito>(&gate)) return std::move(*a);
    const bool pins_enabled = std::get<bool>(gate);

    auto auth = authenticate_request(req, ctx, now);
    if (auto* a = std::get_if<Esito>(&auth)) return std::move(*a);
    const DispositivoFirmato device = std::get<DispositivoFirmato>(auth);

    auto body = decode_corpo_visita(req.body);
    if (!body || body->pin.has_value() == body->code.has_value()) return answer(400, "bad-request");

    crm::CheckinCredential credential;
    const char* source = "qr";
    const bool by_pin = body->pin.has_value();
    if (by_pin) {
        if (!pins_enabled) return answer(403, "pin-disabled");
        // The attempt is charged before the lookup, and each later path must settle it: refund
        // when the PIN was accepted or the job failed, confirm when the credential is unknown. A
        // return added below without either would leave the charge standing.
        switch (ctx.guardie.charge_pin_attempt(device.id, now)) {
            case PinCharge::locked: return answer(429, "pin-locked");
            case PinCharge::limited:
                run_add_rejected_pin(ctx, device.id);
                return answer(429, "limited");
            case PinCharge::charged: break;
        }
        credential.kind = crm::CheckinCredential::Kind::Pin;
        credential.text = *body->pin;
        source = "pin";
    } else {
        credential.kind = crm::CheckinCredential::Kind::Code;
        credential.text = *body->code;
    }

    // The visit is dated by the server's clock, not by the tablet's, whose difference is merely
    // reported as skewSeconds.
    const std::string at = local_time_text(ctx.clock->local_now());
    const std::string stamp = crm::format_epoch_seconds(now);
    auto registered = run_host_job<crm::VisitRegistration>(ctx, &crm::register_tablet_visit, credential,
                                                           std::string(source), device.id, at, stamp);
    if (auto* a = std::get_if<Esito>(&registered)) {
        if (by_pin) ctx.guardie.refund_pin_attempt(device.id);
        return std::move(*a);
    }
    auto& visit = std::get<CmdResult<crm::VisitRegistration>>(registered);
    if (!visit) {
        // Of the job's errors this one alone counts against the PIN; the others are refunded and
        // answered as internal errors.
        if (visit.error().code == crm::code::kCheckinUnknown) {
            if (by_pin) ctx.guardie.confirm_wrong_pin(device.id, now);
            return answer(404, "unknown");
        }
        if (by_pin) ctx.guardie.refund_pin_attempt(device.id);
        return internal_error_response();
    }
    if (by_pin) ctx.guardie.refund_pin_attempt(device.id);
    // The ok field tells that there were no warnings, not that the visit was stored: a registered
    // visit with a certificate warning is answered with ok false.
    nlohmann::json out = {{"direction", visit->direction},
                          {"firstName", visit->member.first_name},
                          {"ok", visit->warnings.empty()},
                          {"skewSeconds", device.skew}};
    return {json_response(out), false};
}

Esito handle_visits_batch(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    auto gate = require_tablet_enabled(ctx);
    if (auto* a = std::get_if<Esito>(&gate)) return std::move(*a);
    const bool pins_enabled = std::get<bool>(gate);

    auto auth = authenticate_request(req, ctx, now);
    if (auto* a = std::get_if<Esito>(&auth)) return std::move(*a);
    const DispositivoFirmato device = std::get<DispositivoFirmato>(auth);

    auto body = decode_corpo_lotto(req.body);
    if (!body) return answer(400, "bad-request");
    if (body->items.size() > kMaxBatchItems) return answer(413, "too-many-items");
    // The device time in the body must equal the signed time, character for character. The test
    // for a missing signature comes first because firma is dereferenced next.
    if (!req.firma || body->device_now != req.firma->time) return answer(400, "bad-request");

    crm::BatchContext batch;
    batch.clock_skew_seconds = device.skew;
    batch.now = unsigned_now(now);
    batch.now_text = crm::format_epoch_seconds(now);
    batch.local_now = local_time_text(ctx.clock->local_now());
    batch.pins_enabled = pins_enabled;
    // A pointer, not a copy: the job works on the same guard as handle_visit, which must outlive
    // it.
    batch.pin_window = &ctx.guardie;
    auto processed = run_host_job<std::vector<crm::VoceResult>>(ctx, &crm::process_device_batch,
                                                                std::move(body->items), device.id, batch);
    if (auto* a = std::get_if<Esito>(&processed)) return std::move(*a);
    auto& results = std::get<CmdResult<std::vector<crm::VoceResult>>>(processed);
    if (!results) return internal_error_response();
    nlohmann::json out = {{"results", crm::batch_results_json(*results)}, {"skewSeconds", device.skew}};
    return {json_response(out), false};
}

}  // namespace vt::ingressi
