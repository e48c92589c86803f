// The keyed hash of a stored text, by which the texts already checked are
// known again (store/stored_text.h). The key is drawn at random when the
// process first needs it and never leaves the process; the hash is never
// written anywhere.
//
// How it is made. The text is cut into blocks of 4 KiB, the last one
// padded with zero bytes to a multiple of 32 bytes. Each block is read as
// 32-bit words m[0], m[1], ... and hashed four times with NH:
//
//     NH_j(block) = sum over pairs i of (m[2i] + k[2i + 4j]) * (m[2i+1] + k[2i+1 + 4j])
//
// the additions modulo 2^32, the products and the sum modulo 2^64, k the
// key's words (the four passes use the same key shifted by four words).
// The four 64-bit sums of every block, then the text's length in bytes,
// are the coefficients of a polynomial evaluated modulo the prime
// p = 2^127 - 1 at a random point r, and a random offset s is added.
//
// Why a changed text does not pass for a known one. Take two different
// texts A and B and ask how likely it is, over the random key, that they
// have the same hash. If their lengths differ, the last coefficients
// differ. If not, they differ in some block at the same place and of the
// same length, and one pass of NH gives two different blocks the same sum
// with a probability of at most 2^-32, four passes with shifted keys at
// most 2^-128. Once the coefficients differ, the two polynomials (of degree
// N, the number of coefficients, 4 for every 4 KiB begun plus one) agree at no
// more than N points out of p, so at r with a probability of at most
// N / 2^127. In all, at most 2^-128 + N * 2^-127: below 2^-106 for any
// text up to 1 GiB (the largest SQLite holds), about 2^-121 for a text of
// 50 KB; a changed text meets one of the 2^17 texts the table can hold
// with at most 2^17 times that, below 2^-89 even then. The offset s changes no difference between two hashes; it makes
// each hash alone uniform, so that no slot of the table is favoured. The
// key is drawn from OpenSSL's generator and nothing derived from it leaves
// the process, so whoever changes the file cannot aim at a known text and
// collides with one only by that chance.
//
// The sums are computed with AVX2 where the processor has it and with
// plain 64-bit arithmetic elsewhere; both give the same hash to the bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::store {

struct TextHash {
    std::uint64_t lo = 0, hi = 0;
    friend bool operator==(const TextHash&, const TextHash&) = default;
};

// The hash of `text` under this process's key; nothing when no random key
// could be drawn (the texts are then checked every time).
std::optional<TextHash> text_hash(std::string_view text);

// The same hash by one way of computing the sums alone: the plain one, or
// the AVX2 one (nothing when the processor lacks AVX2). For tests.
std::optional<TextHash> text_hash_plain(std::string_view text);
std::optional<TextHash> text_hash_avx2(std::string_view text);

}  // namespace vt::store
