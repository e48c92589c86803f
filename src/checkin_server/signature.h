// Signed device requests: the digest and MAC routines, the text a device
// signs, the check of a request's token, signed headers and sequence number
// against the device's stored record, and the rules by which the handlers
// run their database jobs through the server's database hosts (a signed
// request's whole work as one job of the shared host).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "checkin_server/context.h"
#include "checkin_server/request.h"
#include "common/app_error.h"
#include "crm/devices/devices.h"
#include "wire/digest.h"

namespace vt::ingressi {

using wire::Digest;

inline Digest sha256_digest(std::string_view bytes) { return wire::sha256(bytes); }
using wire::lower_hex;
// Exactly 64 hexadecimal digits (either case) as 32 bytes, else none.
std::optional<Digest> decode_hex32(std::string_view hex);
using wire::hmac_sha256;
// Every byte compared, no early exit.
bool same_digest(const Digest& a, const Digest& b);

// Method, path, time, sequence and the body's SHA-256 in lowercase hex,
// joined by "\n" without a trailing one.
std::string signing_text(std::string_view method, std::string_view path, std::string_view time,
                         std::string_view seq, std::string_view body);

// A sequence number of 1 to 19 digits, not starting with "0", within int64.
std::optional<std::int64_t> parse_sequence(std::string_view text);
// "%Y-%m-%dT%H:%M:%S" (exactly 19 characters) as a valid local date and time.
std::optional<LocalDateTime> parse_device_time(std::string_view text);
// "%Y-%m-%dT%H:%M:%S" of a local date and time (the fraction cut off).
std::string local_time_text(const LocalDateTime& t);

// What a job through the host gave: the job's own result, or the answer
// the handler returns at once (503 when the host failed or did not run it).
template <class T>
using JobOutcome = std::variant<CmdResult<T>, Esito>;

inline Esito unavailable_response() { return {error_response(503, "unavailable"), false}; }

template <class T, class Fn, class... In>
JobOutcome<T> run_host_job(ContestoIngressi& ctx, Fn fn, In... inputs) {
    crm::JobResult<T> slot;
    auto ran = ctx.database_host(crm::one_shot_job(slot, fn, std::move(inputs)...));
    if (!ran || !slot) return unavailable_response();
    return std::move(*slot);
}

// What a signed request's one job answers through the shared host: the
// job's outcome, or the answer the handler returns at once (503 when the
// host failed or did not run the job; 500 when its writes were lost).
template <class T>
using SignedJobOutcome = std::variant<crm::SignedOutcome<T>, Esito>;

template <class T, class Fn>
SignedJobOutcome<T> run_signed_job(ContestoIngressi& ctx, Fn work) {
    std::optional<crm::SignedOutcome<T>> slot;
    bool lost = false;
    crm::SharedJob job{[&](sqlite3* conn) {
                           slot = work(conn);
                           return true;
                       },
                       [&](const AppError&) { lost = true; }};
    auto ran = ctx.shared_host ? ctx.shared_host(job) : Result<void, std::string>(std::unexpected(std::string()));
    if (!ran || !slot) return unavailable_response();
    if (lost) return internal_error_response();
    return std::move(*slot);
}

// The parts of a signed request that its job checks: the token, the
// sequence number, now and the device's clock skew (server local time minus
// X-VT-Time, whole seconds toward zero); `parts_ok` false when the request's
// own parts (token, signed headers, their forms) already refuse it.
crm::SignedRequest signed_parts(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);

// Whether the request's signature is right with the device's secret (64
// hexadecimal digits).
bool signature_matches(const Richiesta& req, std::string_view sign_secret);

// The answer of a signed request stopped before its work: 503 "disabled",
// 500 "internal", or 401 "unauthorized" (a refusal, but for a replayed
// sequence number).
Esito signed_stop_answer(crm::SignedStop stop);

}  // namespace vt::ingressi
