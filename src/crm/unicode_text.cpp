/*
 * Trims and case-maps UTF-8 text one code point at a time. Each public function walks its input
 * with decode_at, which also says how far to advance. The two case functions share map_case and
 * differ only in the mapping they pass, which tries the special expansions before the one-to-one
 * mapping and writes the result through encode_to. The only shared state is the locale handle,
 * created on first use and kept for the life of the process.
 */
#include "crm/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>

namespace vt::crm {

namespace {

// Lies above U+10FFFF, the highest code point decode_at accepts, so it cannot be mistaken for a
// decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point starting at `i` and its length in bytes; kInvalid with
// length 1 for a byte that does not start a valid sequence.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the length, and min is the smallest code point that needs that many
    // bytes.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {kInvalid, 1};
    }
    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop from
    // reading past the end.
    if (i + len > s.size()) return {kInvalid, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {kInvalid, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. The bytes C1 81, for example,
    // decode to 0x41, which is below min 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
    return {cp, len};
}

// Inverse of decode_at: U+00E9 becomes C3 A9, the top five bits in the lead byte and the low six
// in the next.
void encode_to(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The C library's Unicode tables (the C.UTF-8 locale); none when the
// system has no such locale, and then only ASCII letters change case.
locale_t unicode_locale() {
    // A local static is initialized once, even with several threads calling. The handle is passed
    // explicitly to the towupper_l and towlower_l calls, so the process-wide locale neither
    // matters nor changes.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t simple_upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    locale_t l = unicode_locale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    locale_t l = unicode_locale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

// Upper-case expansions that are not one code point.
const char* upper_expansion(char32_t c) {
    // simple_upper can return only one code point, so these characters must be caught before it is
    // called.
    switch (c) {
        case 0x00DF: return "SS";
        case 0xFB00: return "FF";
        case 0xFB01: return "FI";
        case 0xFB02: return "FL";
        case 0xFB03: return "FFI";
        case 0xFB04: return "FFL";
        case 0xFB05: return "ST";
        case 0xFB06: return "ST";
        default: return nullptr;
    }
}

template <class Map>
std::string map_case(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto [cp, len] = decode_at(text, i);
        if (cp == kInvalid) {
            // decode_at reports length 1 here, so only this byte is copied and decoding resumes at
            // the next one.
            out.push_back(text[i]);
        } else {
            map(out, cp);
        }
        i += len;
    }
    return out;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. A text of white space alone
// gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [cp, len] = decode_at(text, begin);
        if (cp == kInvalid || !is_white(cp)) break;
        begin += len;
    }
    // Scans forward, because decode_at can only start at a lead byte, and moves end past each
    // character that is not white. With two blanks, "a b" and one blank, begin is 2 and end moves
    // to 3, then 5, so the inner blank stays. Invalid bytes count as text and stop the trimming.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < text.size()) {
        auto [cp, len] = decode_at(text, i);
        i += len;
        if (cp == kInvalid || !is_white(cp)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string upper_case(std::string_view text) {
    return map_case(text, [](std::string& out, char32_t cp) {
        if (const char* e = upper_expansion(cp)) {
            out += e;
        } else {
            encode_to(out, simple_upper(cp));
        }
    });
}

std::string lower_case(std::string_view text) {
    return map_case(text, [](std::string& out, char32_t cp) {
        // Lower-cases to two code points, so it is written as bytes instead of going through
        // simple_lower.
        if (cp == 0x0130) {
            out += "i\xCC\x87";
        } else {
            encode_to(out, simple_lower(cp));
        }
    });
}

}  // namespace vt::crm
