#include "wire/record_text.h"

#include <charconv>
#include <cmath>

#include "common/text.h"

namespace vt::wire {

bool append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // The run of characters written as they are.
        std::size_t j = i;
        while (j < s.size()) {
            const auto c = static_cast<unsigned char>(s[j]);
            if (c < 0x20 || c == '"' || c == '\\') break;
            if (c < 0x80) {
                ++j;
                continue;
            }
            const std::size_t len = utf8_length(s, j);
            if (len == 0) {
                out.resize(start);
                return false;
            }
            j += len;
        }
        out.append(s.data() + i, j - i);
        if (j == s.size()) break;
        const auto c = static_cast<unsigned char>(s[j]);
        out.push_back('\\');
        switch (c) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '\b': out.push_back('b'); break;
            case '\f': out.push_back('f'); break;
            case '\n': out.push_back('n'); break;
            case '\r': out.push_back('r'); break;
            case '\t': out.push_back('t'); break;
            default:
                out += "u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
        i = j + 1;
    }
    out.push_back('"');
    return true;
}

void append_json_integer(std::string& out, std::int64_t v) {
    char buf[24];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void append_json_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += json(v).dump();
}

bool append_json_value(std::string& out, const json& v) {
    if (check_encodable(v)) return false;
    out += v.dump();
    return true;
}

}  // namespace vt::wire
