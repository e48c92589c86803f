/*
 * Hands hashing and keyed hashing to OpenSSL's one-shot calls, which write straight into a fixed
 * 32-byte array, and turns bytes into hex text.
 */
#include "wire/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace vt::wire {

Digest sha256(const unsigned char* bytes, std::size_t n) {
    Digest d{};
    SHA256(bytes, n, d.data());
    return d;
}

Digest sha256(std::string_view bytes) {
    return sha256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Digest hmac_sha256(const Digest& key, std::string_view message) {
    Digest out{};
    unsigned int len = 0;
    // The length written to len goes unread because SHA-256 output is 32 bytes, exactly the size
    // of the array.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &len);
    return out;
}

std::string lower_hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first, so 0x0a becomes "0a".
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

}  // namespace vt::wire
