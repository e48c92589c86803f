// The records of the check-in credentials: a member, a member with a new
// PIN (arguments); a member's code and PIN (result).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "crm/record_engine.h"

namespace vt::crm {

// crm_member_checkin_get, crm_member_checkin_codes, crm_member_regenerate_code.
struct MemberId {
    std::int64_t member_id = 0;

    static constexpr const char* kRecord = "MemberId";
    static constexpr auto fields() { return std::tuple{rec::req("memberId", &MemberId::member_id)}; }
};

// crm_member_set_pin.
struct MemberPin {
    std::int64_t member_id = 0;
    std::string pin;

    static constexpr const char* kRecord = "MemberPin";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("memberId", &MemberPin::member_id), req("pin", &MemberPin::pin)};
    }
};

struct CheckinCodes {
    std::string code;
    std::optional<std::string> pin;

    static constexpr const char* kRecord = "CheckinCodes";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("code", &CheckinCodes::code), opt("pin", &CheckinCodes::pin)};
    }
};

}  // namespace vt::crm
