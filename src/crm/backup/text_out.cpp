#include "crm/backup/text_out.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "store/sql.h"

namespace vt::crm::backup {

namespace {

// Copies per step of take(); the buffer shrinks by as much after each.
constexpr std::size_t kPiece = std::size_t{4} << 20;

// Large buffers in pages of 2 MiB where the system offers them: a few
// hundred page faults for a document instead of tens of thousands.
void huge_pages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (n < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace

TextOut::~TextOut() { std::free(data_); }

void TextOut::grow(std::size_t more) {
    std::size_t cap = std::max<std::size_t>(cap_ * 2, 4096);
    while (cap - size_ < more) cap *= 2;
    // realloc keeps large buffers where they are in memory and only maps
    // more pages: growing never copies the text written so far.
    void* p = std::realloc(data_, cap);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    cap_ = cap;
    huge_pages(data_, cap_);
}

void TextOut::integer(std::int64_t v) {
    if (cap_ - size_ < 24) grow(24);
    size_ = static_cast<std::size_t>(std::to_chars(data_ + size_, data_ + cap_, v).ptr - data_);
}

void TextOut::floating(double v) {
    if (!std::isfinite(v)) {
        append("null");
        return;
    }
    append(nlohmann::json(v).dump());
}

bool TextOut::escaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = size_;
    // At most six bytes out for one in, and the two quotes.
    if (cap_ - size_ < s.size() * 6 + 2) grow(s.size() * 6 + 2);
    char* out = data_ + size_;
    *out++ = '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            *out++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t len = utf8_length(s, i);
            if (len == 0) {
                size_ = start;
                return false;
            }
            std::memcpy(out, s.data() + i, len);
            out += len;
            i += len;
            continue;
        }
        *out++ = '\\';
        switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\f': *out++ = 'f'; break;
            case '\n': *out++ = 'n'; break;
            case '\r': *out++ = 'r'; break;
            case '\t': *out++ = 't'; break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHex[c >> 4];
                *out++ = kHex[c & 0xF];
        }
        ++i;
    }
    *out++ = '"';
    size_ = static_cast<std::size_t>(out - data_);
    return true;
}

void TextOut::text(std::string_view bytes) {
    if (!escaped(bytes)) escaped(store::lossy_utf8(bytes));
}

std::string TextOut::take() {
    std::string out;
    const std::size_t n = size_;
    // (libstdc++ 12 hands the operation the capacity, not n: n is ours.)
    out.resize_and_overwrite(n, [this, n](char* p, std::size_t) {
        huge_pages(p, n);
        // From the end, so the buffer can shrink behind each piece copied.
        std::size_t end = n;
        while (end > 0) {
            const std::size_t begin = end > kPiece ? end - kPiece : 0;
            std::memcpy(p + begin, data_ + begin, end - begin);
            if (begin > 0)
                if (void* q = std::realloc(data_, begin)) {
                    data_ = static_cast<char*>(q);
                    cap_ = begin;
                }
            end = begin;
        }
        return n;
    });
    std::free(data_);
    data_ = nullptr;
    size_ = cap_ = 0;
    return out;
}

}  // namespace vt::crm::backup
