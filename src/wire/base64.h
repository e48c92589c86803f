// Standard base64 (RFC 4648, padding required, no blanks): bytes between the
// page and the shell, update keys and signatures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::wire {

std::string base64_encode(std::string_view bytes);

// Its reverse; nothing for a text that is not standard base64.
std::optional<std::string> base64_decode(std::string_view text);

// The same, also refusing a text whose bits beneath the padding are not
// zero (one text per byte string).
std::optional<std::string> base64_decode_canonical(std::string_view text);

}  // namespace vt::wire
