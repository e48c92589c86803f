/*
 * Converts bytes to padded base64 text and back. Encoding takes three bytes at a time and decoding
 * four characters, each group passing through one 24-bit number. Both public decoders share one
 * loop and differ only in the flag that makes it check the bits beneath the padding.
 */
#include "wire/base64.h"

#include <cstdint>

namespace vt::wire {

namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for a character outside the alphabet, '=' included, so padding must be recognised
// before the call.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> decode(std::string_view in, bool canonical) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = in[i + k];
            // Padding counts only in the last two places of the last group; elsewhere '=' reaches
            // sextet and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
        // "TQ==" and "TR==" both decode to "M", but R is 17 and leaves a 1 in the four unused
        // bits, so the canonical form refuses it.
        if (canonical && ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xF)))) return std::nullopt;
    }
    return out;
}

}  // namespace

std::string base64_encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // The unsigned cast keeps a byte of 0x80 or more from sign-extending over the higher bits.
        std::uint32_t n = std::uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) n |= std::uint8_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) n |= std::uint8_t(in[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < in.size() ? kAlphabet[n & 63] : '=');
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) { return decode(text, false); }

std::optional<std::string> base64_decode_canonical(std::string_view text) { return decode(text, true); }

}  // namespace vt::wire
