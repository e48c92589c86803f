// Decimal texts of signed 64-bit integers, as the settings table stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::crm {

// Its decimal text, "-" before a negative number.
std::string int_text(std::int64_t v);

// An optional "+" or "-" and one or more ASCII digits, nothing else, within
// the signed 64-bit range; none otherwise.
std::optional<std::int64_t> parse_setting_int(std::string_view text);

}  // namespace vt::crm
