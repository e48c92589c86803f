// Signed device requests: the digest and MAC routines, the text a device
// signs, the check of a request's token, signed headers and sequence number
// against the device's stored record, and the rule by which every handler
// runs a database job through the server's database host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/app_error.h"
#include "crm/devices/jobs.h"
#include "ingressi/contesto.h"
#include "ingressi/richiesta.h"

namespace vt::ingressi {

using Digest = std::array<unsigned char, 32>;

Digest sha256_digest(std::string_view bytes);
std::string lower_hex(const unsigned char* bytes, std::size_t n);
// Exactly 64 hexadecimal digits (either case) as 32 bytes, else none.
std::optional<Digest> decode_hex32(std::string_view hex);
Digest hmac_sha256(const Digest& key, std::string_view message);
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

// The authenticated device of a request.
struct DispositivoFirmato {
    std::int64_t id = 0;
    std::int64_t skew = 0;  // server local time minus the device's, whole seconds
};

// Token, signed headers, signature, clock skew and sequence, in that order;
// the first failing step answers.
std::variant<DispositivoFirmato, Esito> authenticate_request(const Richiesta& req, ContestoIngressi& ctx,
                                                             std::int64_t now);

// The device's rejected count + 1; the outcome is ignored by every caller.
void run_add_rejected(ContestoIngressi& ctx, std::int64_t device);
void run_add_rejected_pin(ContestoIngressi& ctx, std::int64_t device);

}  // namespace vt::ingressi
