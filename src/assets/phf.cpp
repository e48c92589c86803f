/*
 * Builds a table that gives each of n distinct strings its own slot below n, so that a lookup
 * needs one hash and one probe. phf_build groups the keys into buckets by g, then searches for a
 * displacement pair per bucket that sends its keys to free slots. A lookup must use the same hash,
 * seed and key count as the build, or the slots no longer match.
 */
#include "assets/phf.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace vt::assets {

namespace {
inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}
}  // namespace

PhfHashes phf_hash(std::uint64_t seed, std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    std::uint64_t a = mix(h);
    std::uint64_t b = mix(a ^ 0x9e3779b97f4a7c15ULL);
    // f2 is forced odd and so is never zero, which would leave d1 without effect on the slot.
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b) | 1u};
}

std::optional<PhfTable> phf_build(const std::vector<std::string>& keys) {
    // Equal keys hash alike under every seed, so the search below would never end.
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
    const auto n = static_cast<std::uint32_t>(keys.size());
    PhfTable t;
    if (n == 0) return t;
    // One bucket per five keys, rounded up: 11 keys give 15 / 5 = 3 buckets.
    const std::uint32_t buckets = (n + 4) / 5;
    for (std::uint64_t seed = 0x76656e746f7261ULL;; seed = mix(seed + 1)) {
        std::vector<PhfHashes> hashes(n);
        for (std::uint32_t i = 0; i < n; ++i) hashes[i] = phf_hash(seed, keys[i]);
        std::vector<std::vector<std::uint32_t>> members(buckets);
        for (std::uint32_t i = 0; i < n; ++i) members[hashes[i].g % buckets].push_back(i);
        std::vector<std::uint32_t> by_size(buckets);
        std::iota(by_size.begin(), by_size.end(), 0u);
        // The largest buckets are placed first, while most slots are free.
        std::stable_sort(by_size.begin(), by_size.end(),
                         [&](auto a, auto b) { return members[a].size() > members[b].size(); });
        std::vector<std::uint32_t> disp(2 * buckets, 0);
        std::vector<std::int64_t> slot_of(n, -1);
        std::vector<std::uint32_t> generation(n, 0);
        std::uint32_t gen = 0;
        bool ok = true;
        for (auto b : by_size) {
            const auto& m = members[b];
            if (m.empty()) continue;
            bool placed = false;
            for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
                for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                    // Each trial has its own number, so a slot stamped with it was claimed by
                    // another key of this bucket, and the stamps need no clearing between trials.
                    ++gen;
                    bool fits = true;
                    for (auto k : m) {
                        auto s = phf_slot(hashes[k], d1, d2, n);
                        if (slot_of[s] >= 0 || generation[s] == gen) {
                            fits = false;
                            break;
                        }
                        generation[s] = gen;
                    }
                    if (!fits) continue;
                    for (auto k : m) slot_of[phf_slot(hashes[k], d1, d2, n)] = k;
                    disp[2 * b] = d1;
                    disp[2 * b + 1] = d2;
                    placed = true;
                }
            }
            if (!placed) {
                // One bucket without a fitting pair discards the whole seed, and everything is
                // hashed again with the next.
                ok = false;
                break;
            }
        }
        if (!ok) continue;
        t.seed = seed;
        t.displacements = std::move(disp);
        t.order.resize(n);
        // n keys now hold n different slots, so no -1 is left to be cast.
        for (std::uint32_t s = 0; s < n; ++s) t.order[s] = static_cast<std::uint32_t>(slot_of[s]);
        return t;
    }
}

}  // namespace vt::assets
