#include "store/text_hash.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VT_TEXT_HASH_AVX2 1
#endif

namespace vt::store {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

constexpr std::size_t kBlockBytes = 4096;
constexpr std::size_t kBlockWords = kBlockBytes / 4;
constexpr std::size_t kPasses = 4;
constexpr std::size_t kShiftWords = 4;
constexpr std::size_t kChunkBytes = 32;  // the padding unit of the last block
constexpr std::size_t kKeyWords = kBlockWords + kShiftWords * (kPasses - 1);

constexpr u128 kPrime = (u128{1} << 127) - 1;

struct Key {
    bool ok = false;
    alignas(64) u32 nh[kKeyWords];
    u128 r = 0, s = 0;  // the point and the offset, both below the prime

    Key() {
        unsigned char bytes[sizeof nh + 32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return;
        std::memcpy(nh, bytes, sizeof nh);
        std::memcpy(&r, bytes + sizeof nh, 16);
        std::memcpy(&s, bytes + sizeof nh + 16, 16);
        // 127 random bits, and the prime itself taken as zero: uniform
        // below the prime but for a bias of 2^-127.
        r &= kPrime;
        s &= kPrime;
        if (r == kPrime) r = 0;
        if (s == kPrime) s = 0;
        OPENSSL_cleanse(bytes, sizeof bytes);
        ok = true;
    }
    ~Key() { OPENSSL_cleanse(this, sizeof *this); }
};

const Key& key() {
    static const Key k;
    return k;
}

// x modulo the prime.
u128 fold(u128 x) {
    x = (x & kPrime) + (x >> 127);
    return x >= kPrime ? x - kPrime : x;
}

// a * b modulo the prime, a and b below it.
u128 mul_mod(u128 a, u128 b) {
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    const u128 t0 = u128{a0} * b0, t1 = u128{a0} * b1, t2 = u128{a1} * b0, t3 = u128{a1} * b1;
    const u128 mid = (t0 >> 64) + static_cast<u64>(t1) + static_cast<u64>(t2);
    const u128 low = (mid << 64) | static_cast<u64>(t0);        // the product's low 128 bits
    const u128 high = (mid >> 64) + (t1 >> 64) + (t2 >> 64) + t3;  // its bits from 128 up, below 2^126
    // 2^128 is 2 modulo the prime: low + 2 * high, folded.
    const u128 x = (low & kPrime) + (low >> 127) + (high << 1);  // below 2^128
    return fold(x);
}

// Adds to `out` the four NH sums of `chunks` chunks of 32 bytes at `p`
// under the key words from `k` on, one product after the other.
void nh_plain(const unsigned char* p, std::size_t chunks, const u32* k, u64 out[kPasses]) {
    u64 sum[kPasses] = {0, 0, 0, 0};
    for (std::size_t w = 0; w < chunks * 8; w += 2) {
        u32 m[2];
        std::memcpy(m, p + w * 4, 8);
        for (std::size_t j = 0; j < kPasses; ++j) {
            const u32 x = m[0] + k[w + kShiftWords * j], y = m[1] + k[w + 1 + kShiftWords * j];
            sum[j] += u64{x} * y;
        }
    }
    for (std::size_t j = 0; j < kPasses; ++j) out[j] += sum[j];
}

#ifdef VT_TEXT_HASH_AVX2
// The same sums, eight words at a time: each 64-bit lane multiplies its two
// 32-bit words, as the plain loop pairs them.
__attribute__((target("avx2"))) void nh_avx2(const unsigned char* p, std::size_t chunks, const u32* k, u64 out[kPasses]) {
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + c * kChunkBytes));
        const u32* kc = k + c * 8;
        const __m256i a0 = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kc)));
        const __m256i a1 = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kc + 4)));
        const __m256i a2 = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kc + 8)));
        const __m256i a3 = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kc + 12)));
        s0 = _mm256_add_epi64(s0, _mm256_mul_epu32(a0, _mm256_srli_epi64(a0, 32)));
        s1 = _mm256_add_epi64(s1, _mm256_mul_epu32(a1, _mm256_srli_epi64(a1, 32)));
        s2 = _mm256_add_epi64(s2, _mm256_mul_epu32(a2, _mm256_srli_epi64(a2, 32)));
        s3 = _mm256_add_epi64(s3, _mm256_mul_epu32(a3, _mm256_srli_epi64(a3, 32)));
    }
    const __m256i sums[kPasses] = {s0, s1, s2, s3};
    for (std::size_t j = 0; j < kPasses; ++j) {
        alignas(32) u64 lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums[j]);
        out[j] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
}
#endif

using NhFn = void (*)(const unsigned char*, std::size_t, const u32*, u64*);

std::optional<TextHash> hash_with(std::string_view text, NhFn nh) {
    const Key& k = key();
    if (!k.ok) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    u128 acc = 0;
    const auto absorb = [&](const u64 sums[kPasses]) {
        for (std::size_t j = 0; j < kPasses; ++j) acc = fold(mul_mod(acc, k.r) + sums[j]);
    };
    for (; left >= kBlockBytes; p += kBlockBytes, left -= kBlockBytes) {
        u64 sums[kPasses] = {0, 0, 0, 0};
        nh(p, kBlockBytes / kChunkBytes, k.nh, sums);
        absorb(sums);
    }
    if (left > 0) {
        // The whole chunks where they are, the last one padded in a copy:
        // the sums of a block are the sums of its chunks.
        u64 sums[kPasses] = {0, 0, 0, 0};
        const std::size_t whole = left / kChunkBytes, rest = left % kChunkBytes;
        nh(p, whole, k.nh, sums);
        if (rest > 0) {
            alignas(32) unsigned char last[kChunkBytes] = {};
            std::memcpy(last, p + whole * kChunkBytes, rest);
            nh(last, 1, k.nh + whole * 8, sums);
        }
        absorb(sums);
    }
    acc = fold(mul_mod(acc, k.r) + static_cast<u64>(text.size()));
    acc = fold(acc + k.s);
    // Below 2^127: the top bit is free to mark the hash as never all zero
    // (the mark of an empty slot) without merging any two values.
    TextHash h{static_cast<u64>(acc), static_cast<u64>(acc >> 64) | (u64{1} << 63)};
    return h;
}

#ifdef VT_TEXT_HASH_AVX2
bool has_avx2() {
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return yes;
}
#endif

}  // namespace

std::optional<TextHash> text_hash_plain(std::string_view text) { return hash_with(text, &nh_plain); }

std::optional<TextHash> text_hash_avx2(std::string_view text) {
#ifdef VT_TEXT_HASH_AVX2
    if (has_avx2()) return hash_with(text, &nh_avx2);
#endif
    (void)text;
    return std::nullopt;
}

std::optional<TextHash> text_hash(std::string_view text) {
#ifdef VT_TEXT_HASH_AVX2
    if (has_avx2()) return hash_with(text, &nh_avx2);
#endif
    return hash_with(text, &nh_plain);
}

}  // namespace vt::store
