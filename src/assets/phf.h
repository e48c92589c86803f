// A minimal perfect hash over a fixed set of texts ("hash and displace"):
// one 64-bit hash of the key with a fixed seed picks a bucket and two
// mixing values; the bucket's displacement pair places the key in its slot.
// Built once when the program is built; looked up with no allocation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::assets {

struct PhfHashes {
    std::uint32_t g, f1, f2;
};

PhfHashes phf_hash(std::uint64_t seed, std::string_view key);

inline std::uint32_t phf_slot(const PhfHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t n) {
    return static_cast<std::uint32_t>((h.f1 + d1 * h.f2 + d2) % n);
}

struct PhfTable {
    std::uint64_t seed = 0;
    std::vector<std::uint32_t> displacements;  // pairs (d1, d2), one per bucket
    std::vector<std::uint32_t> order;          // order[slot] = index of the key in the input
};

// Builds the table for distinct keys. Fails (nullopt) only when the keys
// hold duplicates.
std::optional<PhfTable> phf_build(const std::vector<std::string>& keys);

}  // namespace vt::assets
