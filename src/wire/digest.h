// SHA-256 and HMAC-SHA-256 over OpenSSL, and lower-case hex: request
// signatures of the check-in server, stored device token hashes,
// certificate key identifiers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vt::wire {

using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view bytes);
Digest sha256(const unsigned char* bytes, std::size_t n);
Digest hmac_sha256(const Digest& key, std::string_view message);

std::string lower_hex(const unsigned char* bytes, std::size_t n);
inline std::string lower_hex(const Digest& d) { return lower_hex(d.data(), d.size()); }

}  // namespace vt::wire
