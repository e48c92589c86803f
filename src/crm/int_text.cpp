/*
 * Turns signed 64-bit integers into decimal text and back, answering none instead of throwing when
 * the text doesn't fit.
 */
#include "crm/int_text.h"

#include <charconv>

namespace vt::crm {

std::string int_text(std::int64_t v) { return std::to_string(v); }

std::optional<std::int64_t> parse_setting_int(std::string_view t) {
    bool negative = false;
    // from_chars takes "-" but not "+", so the sign comes off here and only a minus returns: "+5"
    // gives 5, "+-5" none.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse with the sign so that the smallest value stays in range.
    std::string digits = negative ? "-" + std::string(t) : std::string(t);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

}  // namespace vt::crm
