// The check of a signed device request and the routines it uses.
#include "checkin_server/signature.h"

#include <limits>

#include "checkin_server/routes.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

namespace {

// Checks a signed request in two stages: signed_parts judges the form of its token and headers
// before the database job, and signature_matches recomputes the MAC once the gate in
// visit_endpoints.cpp is handed the device's secret. The parsers below answer none for malformed
// text, and both stages treat that as a plain refusal. signed_stop_answer then turns the point
// where the job stopped into the HTTP answer.
constexpr std::size_t kMaxToken = 128;
constexpr std::size_t kMaxSeqDigits = 19;

Esito refused_unauthorized(bool refusal) { return {error_response(401, "unauthorized"), refusal}; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Digest> decode_hex32(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_value(hex[2 * i]);
        const int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "4f" gives hi 4 and lo 15, so 4 * 16 + 15 = 79.
        d[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return d;
}

bool same_digest(const Digest& a, const Digest& b) {
    unsigned char diff = 0;
    // Differences are gathered with OR, so the running time does not tell how many leading bytes
    // matched.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string signing_text(std::string_view method, std::string_view path, std::string_view time, std::string_view seq,
                         std::string_view body) {
    const Digest d = sha256_digest(body);
    std::string out;
    // 68 is the four newlines plus the 64 hexadecimal digits of the digest.
    out.reserve(method.size() + path.size() + time.size() + seq.size() + 68);
    out.append(method).push_back('\n');
    out.append(path).push_back('\n');
    out.append(time).push_back('\n');
    out.append(seq).push_back('\n');
    out += lower_hex(d.data(), d.size());
    return out;
}

std::optional<std::int64_t> parse_sequence(std::string_view t) {
    // Refusing a leading zero rules out "0" and "007", so the smallest value is 1 and each number
    // has one spelling.
    if (t.empty() || t.size() > kMaxSeqDigits || t[0] == '0') return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits fit in 64 bits unsigned
    }
    // Nineteen digits can pass the int64 limit: 9223372036854775808 fits the unsigned type but is
    // refused here.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<LocalDateTime> parse_device_time(std::string_view t) {
    auto parsed = crm::parse_visit_time(t);
    if (!parsed) return std::nullopt;
    // The pair is days and seconds within the day: 1 and 3661 give 90061 seconds.
    const auto seconds = std::chrono::seconds(parsed->first * 86400 + parsed->second);
    return LocalDateTime(std::chrono::duration_cast<std::chrono::microseconds>(seconds));
}

std::string local_time_text(const LocalDateTime& t) {
    // Floor, unlike a cast, rounds down before the epoch too: half a second before it gives -1,
    // not 0.
    const auto s = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
    std::string stamp = crm::format_epoch_seconds(s);
    stamp.pop_back();  // a local time carries no "Z"
    return stamp;
}

crm::SignedRequest signed_parts(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    crm::SignedRequest out;
    // A negative time cast directly to unsigned would wrap to a huge value, so it becomes 0.
    out.now = static_cast<std::uint64_t>(now < 0 ? 0 : now);
    // The parts of the request alone: token, signed headers, sequence, time.
    if (!req.bearer || req.bearer->empty() || req.bearer->size() > kMaxToken) return out;
    if (!req.firma) return out;
    const SignedHeaders& f = *req.firma;
    const auto seq = parse_sequence(f.seq);
    if (!seq) return out;
    const auto device_time = parse_device_time(f.time);
    if (!device_time) return out;
    // Filled in only after every form check has passed; an earlier return carries nothing but
    // `now`.
    out.token = *req.bearer;
    out.seq = *seq;
    // The device's clock against ours, whole seconds toward zero.
    out.clock_skew_seconds = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(ctx.clock->local_now() - *device_time).count());
    out.parts_ok = true;
    return out;
}

bool signature_matches(const Richiesta& req, std::string_view sign_secret) {
    if (!req.firma) return false;
    const SignedHeaders& f = *req.firma;
    const auto secret = decode_hex32(sign_secret);
    const auto signature = decode_hex32(f.signature);
    if (!secret || !signature) return false;
    // The time and sequence go in as the header texts received, not as parsed values, since the
    // device signed those exact characters.
    const Digest mac = hmac_sha256(*secret, signing_text(req.method, req.path, f.time, f.seq, req.body));
    return same_digest(mac, *signature);
}

Esito signed_stop_answer(crm::SignedStop stop) {
    switch (stop) {
        case crm::SignedStop::disabled: return {error_response(503, "disabled"), false};
        case crm::SignedStop::unusable_parts:
        case crm::SignedStop::device_unknown:
        // These three stops share one answer, so the caller cannot tell an unknown device from a
        // wrong signature.
        case crm::SignedStop::bad_signature: return refused_unauthorized(true);
        case crm::SignedStop::replayed: return refused_unauthorized(false);
        case crm::SignedStop::none:
        case crm::SignedStop::settings_failed:
        case crm::SignedStop::store_failed: break;
    }
    return internal_error_response();
}

}  // namespace vt::ingressi
