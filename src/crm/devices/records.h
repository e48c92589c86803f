// The record of a paired device, as the device list shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "crm/record_engine.h"

namespace vt::crm {

// Filled by device_row_mapper from one row. The signing secret and the token hash are not among
// its members, so a listed device does not carry them.
struct Device {
    std::int64_t id = 0;
    std::string name;
    std::string paired_at;
    std::optional<std::string> last_seen_at;
    std::optional<std::string> revoked_at;
    std::optional<std::int64_t> clock_skew_seconds;
    std::int64_t rejected_count = 0;
    // Worked out by the query from revoked_at and sign_secret.
    bool needs_pairing = false;

    static constexpr const char* kRecord = "Device";
    // Ties each member to its key in the record. A new member needs an entry here, a column in
    // kDeviceColumns and a read in the mapper.
    static constexpr auto fields() {
        using namespace rec;
        using S = Device;
        return std::tuple{req("id", &S::id),
                          req("name", &S::name),
                          req("pairedAt", &S::paired_at),
                          opt("lastSeenAt", &S::last_seen_at),
                          opt("revokedAt", &S::revoked_at),
                          opt("clockSkewSeconds", &S::clock_skew_seconds),
                          req("rejectedCount", &S::rejected_count),
                          req("needsPairing", &S::needs_pairing)};
    }
};

}  // namespace vt::crm
