// Small text helpers: "{}" placeholder filling as the program's messages use it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vt {

// Replaces each "{}" in `pattern` with the next value, left to right.
// Extra placeholders stay as they are; extra values are ignored.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto it = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != values.end()) {
            out.append(*it++);
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace vt
