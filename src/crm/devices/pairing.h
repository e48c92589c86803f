// Paired devices (table crm_devices): the rules for a device name, pairing a
// new device, authenticating one by its bearer token, the replay guard on
// request sequence numbers, the count of refused requests, and the list and
// revocation sub-commands. Tokens are kept only as their SHA-256; secrets
// and tokens are never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/devices/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The name trimmed of Unicode white space, when it then holds 1 to 60
// characters and no control character (U+0000..U+001F, U+007F..U+009F).
std::optional<std::string> clean_device_name(std::string_view name);

// SHA-256 of the token's bytes, 64 lower-case hexadecimal digits.
std::string device_token_hash(std::string_view token);

// Stores a new linked device; checks the name, then the lengths of token
// and secret (at least 32 bytes each).
CmdResult<Device> create_device(sqlite3* conn, std::string_view name, std::string_view token, std::string_view secret,
                                std::string_view now);

// "crm/device-not-found" without the device.
CmdResult<Device> load_device(sqlite3* conn, std::int64_t id);

// A linked device (not revoked, with a secret) found by its token.
struct DeviceAuth {
    std::int64_t id = 0;
    std::string sign_secret;
    std::optional<std::int64_t> clock_skew_seconds;
};
// "crm/device-unknown" for a token of no linked device.
CmdResult<DeviceAuth> authenticate_device(sqlite3* conn, std::string_view token);

// The replay guard: stores seq, last_seen_at and the skew only when `seq` is
// above the stored one and the device is not revoked; whether it did.
CmdResult<bool> advance_sequence(sqlite3* conn, std::int64_t id, std::int64_t seq, std::string_view now,
                                 std::int64_t clock_skew_seconds);

// Adds n to the device's count of refused requests (no device: nothing).
CmdResult<void> add_rejected(sqlite3* conn, std::int64_t id, std::int64_t n);

// Linked devices first, then revoked ones; newest pairing first, then id.
CmdResult<std::vector<Device>> devices_list(sqlite3* conn);

// Stamps the first revocation and drops the secret for good.
CmdResult<void> device_revoke(sqlite3* conn, std::int64_t id, std::string_view now);

// The rows' handlers.
CmdResult<std::vector<Device>> crm_devices_list(const Ctx& ctx);
CmdResult<void> crm_device_revoke(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
