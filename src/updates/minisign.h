// Minisign keys and signatures, checked with OpenSSL's Ed25519.
//
// Public key (the configured value is the base64 of this two-line file):
//   untrusted comment: <text>
//   base64("Ed" | key id (8) | Ed25519 public key (32))
// Signature (the manifest's value is the base64 of this four-line file):
//   untrusted comment: <text>
//   base64(algorithm (2) | key id (8) | signature (64))
//   trusted comment: <text>
//   base64(global signature (64))
// Algorithm "Ed" signs the file itself, "ED" its BLAKE2b-512 digest. The
// global signature covers the signature followed by the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "wire/base64.h"

namespace vt::aggiornamenti {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED"
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without the "trusted comment: " head
    std::array<std::uint8_t, 64> global_signature{};
};

// Strict standard base64 (padding required, no blanks, zero bits beneath
// the padding), as bytes.
inline std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    auto bytes = wire::base64_decode_canonical(text);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}
inline std::string base64_encode(std::string_view s) { return wire::base64_encode(s); }
inline std::string base64_encode(const std::uint8_t* data, std::size_t size) {
    return wire::base64_encode(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The key id as minisign prints it: upper-case hex of the little-endian
// number, without leading zeros.
std::string key_id_text(const KeyId& id);

// From the configured value (base64 of the public-key file).
Result<PublicKey> parse_public_key(std::string_view configured);

// From the manifest's value (base64 of the signature file).
Result<Signature> parse_signature(std::string_view encoded);

// Checks the signature of `message` (the whole package).
Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message);

// The BLAKE2b-512 digest that a prehashed ("ED") signature signs, fed piece
// by piece.
class Blake2b512 {
public:
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512&) = delete;
    Blake2b512& operator=(const Blake2b512&) = delete;
    void update(const void* data, std::size_t size);
    // The digest; nullopt when the digest could not be computed.
    std::optional<std::array<std::uint8_t, 64>> finish();

private:
    struct Ctx;
    Ctx* ctx_;
    bool ok_;
};

// Checks a prehashed signature against the package's BLAKE2b-512 digest
// (computed while the package arrived). A legacy signature is refused: it
// needs the package itself.
Result<void> verify_digest(const PublicKey& key, const Signature& sig, const std::array<std::uint8_t, 64>& digest);

// Checks the signature of the file at `path`; "ED" signatures are checked
// while the file streams through the digest, "Ed" ones need it whole, so
// the file is read only up to `max_bytes`.
Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path,
                         std::uint64_t max_bytes);

}  // namespace vt::aggiornamenti
