// The keyed hash of stored texts: the AVX2 sums and the plain ones give the
// same hash for every length and start, and a text changed anywhere (a
// byte, a length, a block moved) hashes differently.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/text_hash.h"

namespace vt::test {
namespace {

using store::text_hash;
using store::text_hash_avx2;
using store::text_hash_plain;
using store::TextHash;

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(TextHash, TheAvx2SumsAndThePlainOnesGiveTheSameHash) {
    if (!text_hash_avx2("")) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937_64 rng(4242);
    // Every length across the padding and the first block edges, each read
    // from every start within a 32-byte chunk.
    const std::string pool = random_bytes(rng, 4100 + 64);
    for (std::size_t n = 0; n <= 4100; ++n) {
        const std::size_t start = n % 33;
        const std::string_view text(pool.data() + start, n);
        const auto plain = text_hash_plain(text);
        ASSERT_TRUE(plain);
        ASSERT_EQ(text_hash_avx2(text), plain) << n << " bytes from " << start;
        ASSERT_EQ(text_hash(text), plain) << n;
    }
    // Longer texts, several blocks and a tail, from odd starts.
    for (std::size_t n : {8191u, 8192u, 8193u, 12288u + 31, 51200u, 100000u}) {
        const std::string big = random_bytes(rng, n + 7);
        for (std::size_t start : {0u, 1u, 7u}) {
            const std::string_view text(big.data() + start, n);
            ASSERT_EQ(text_hash_avx2(text), text_hash_plain(text)) << n << " bytes from " << start;
        }
    }
    // Bytes that make the sums wrap: all ones, all zeros.
    for (char fill : {'\xff', '\0'})
        for (std::size_t n : {32u, 4096u, 4128u}) {
            const std::string text(n, fill);
            ASSERT_EQ(text_hash_avx2(text), text_hash_plain(text)) << n;
        }
}

TEST(TextHash, AChangedTextHashesDifferently) {
    std::mt19937_64 rng(99);
    // Texts around the edges of a chunk (32 bytes) and of a block (4 KiB).
    for (std::size_t n : {0u, 1u, 7u, 31u, 32u, 33u, 100u, 4095u, 4096u, 4097u, 8200u}) {
        const std::string text = random_bytes(rng, n);
        const auto h = text_hash(text);
        ASSERT_TRUE(h);
        EXPECT_NE(*h, TextHash{});  // never the empty slot's all-zero mark
        EXPECT_EQ(text_hash(text), h) << n;
        struct Change {
            const char* what;
            std::string text;
        };
        std::vector<Change> changes = {
            {"a zero byte added", text + std::string(1, '\0')},
            {"a zero chunk added", text + std::string(32, '\0')},
            {"a byte added in front", std::string(1, '\0') + text},
        };
        if (n > 0) {
            changes.push_back({"the last byte cut", text.substr(0, n - 1)});
            changes.push_back({"the first byte cut", text.substr(1)});
        }
        if (n >= 64) changes.push_back({"two chunks swapped", text.substr(32, 32) + text.substr(0, 32) + text.substr(64)});
        // Every byte changed in turn: one bit, or to another random value.
        for (std::size_t at = 0; at < n; ++at) {
            std::string flipped = text;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
            changes.push_back({"a bit flipped", flipped});
            std::string other = text;
            other[at] = static_cast<char>(other[at] + 1 + static_cast<char>(rng() % 255));
            changes.push_back({"a byte changed", other});
        }
        for (const auto& c : changes) {
            ASSERT_NE(c.text, text);
            EXPECT_NE(text_hash(c.text), h) << c.what << ", " << n << " bytes";
            EXPECT_NE(text_hash_plain(c.text), h) << c.what << ", " << n << " bytes";
        }
    }
}

TEST(TextHash, TextsOfTheSameWordsInOtherPlacesHashApart) {
    // Texts built from a few repeated pieces, where sums of products most
    // easily meet: all distinct, all hashes distinct.
    std::set<std::string> texts;
    std::set<std::pair<std::uint64_t, std::uint64_t>> hashes;
    const std::string pieces[] = {std::string(8, '\0'), std::string(8, '\xff'), std::string("\x01\0\0\0\0\0\0\0", 8),
                                  std::string("\0\0\0\0\x01\0\0\0", 8)};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d) {
                    const std::string t = pieces[a] + pieces[b] + pieces[c] + pieces[d];
                    if (!texts.insert(t).second) continue;
                    const auto h = text_hash(t);
                    ASSERT_TRUE(h);
                    EXPECT_TRUE(hashes.insert({h->lo, h->hi}).second) << a << b << c << d;
                }
    EXPECT_EQ(hashes.size(), texts.size());
}

}  // namespace
}  // namespace vt::test
