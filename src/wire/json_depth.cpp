/*
 * Measures how deep JSON text nests by counting brackets outside strings. The full scan also cuts
 * the top-level object into member slices, driven by the quotes, colons and commas met at depth 1.
 * The yes-or-no check keeps just the counter and stops at the first bracket past the limit.
 * Neither compares the kind of a closing bracket with the one it closes.
 */
#include "wire/json_depth.h"

namespace vt {

namespace {

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string json_nesting_text(std::size_t limit) {
    return "more than " + std::to_string(limit) + " levels of nesting";
}

// Names and values are views into the text, so the caller must keep it alive while using the
// result. In {"a": [1]} the value runs from after the colon to the closing brace and is trimmed to
// [1].
JsonNestingScan scan_json_nesting(std::string_view text, std::size_t limit) {
    JsonNestingScan out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && white(text[i])) ++i;
    out.object = i < n && text[i] == '{';
    // Inside the top-level object (depth 1): the member being read.
    bool members_open = false;
    bool top_done = false;
    bool expect_name = false;
    std::string_view name;
    std::size_t value_begin = std::string_view::npos;
    // Stores nothing when no colon has opened a value, as in {}.
    auto end_member = [&](std::size_t at) {
        if (value_begin == std::string_view::npos) return;
        out.members.push_back({name, trimmed(text.substr(value_begin, at - value_begin))});
        value_begin = std::string_view::npos;
    };
    std::size_t depth = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        switch (c) {
            case '"': {
                const std::size_t start = ++i;
                while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
                // A string cut off after a backslash lets the skip of two land one past the end.
                if (i > n) i = n;
                if (members_open && depth == 1 && expect_name) {
                    name = text.substr(start, i - start);
                    expect_name = false;
                }
                break;
            }
            case '{':
            case '[':
                ++depth;
                // Only the first crossing is recorded; the scan goes on so that later members are
                // still sliced.
                if (depth > limit && !out.too_deep) {
                    out.too_deep = i;
                    if (members_open && depth > 1) out.deep_member = name;
                }
                // A second top-level object, as in {} {"a":1}, adds no members.
                if (depth == 1 && out.object && !top_done) {
                    top_done = true;
                    members_open = true;
                    expect_name = true;
                }
                break;
            case '}':
            case ']':
                if (members_open && depth == 1) {
                    end_member(i);
                    members_open = false;  // the top-level value is over
                }
                // A stray closing bracket must not wrap the unsigned count.
                if (depth > 0) --depth;
                break;
            case ',':
                if (members_open && depth == 1) {
                    end_member(i);
                    expect_name = true;
                }
                break;
            case ':':
                if (members_open && depth == 1 && value_begin == std::string_view::npos) value_begin = i + 1;
                break;
            default: break;
        }
    }
    // Text that ends before the closing brace still yields its last member, running to the end.
    if (members_open) end_member(n);
    return out;
}

bool json_too_deep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        } else if (c == '{' || c == '[') {
            // With a limit of 2, [[]] passes and [[[ is refused at its third bracket.
            if (++depth > limit) return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace vt
