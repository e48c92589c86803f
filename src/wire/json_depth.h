// The one nesting limit of the JSON texts the program reads from outside
// (the page's messages, the check-in server's request bodies, the CRM
// import, the update manifest): arrays and objects may nest 512 levels,
// generous for every document the program knows, and deeper text is refused
// before any parser builds or walks it. The scan is a single pass without
// recursion that skips strings; it does not judge the syntax, which stays
// the parser's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

inline constexpr std::size_t kJsonNestingLimit = 512;

// "more than 512 levels of nesting": how the errors name the limit.
std::string json_nesting_text(std::size_t limit = kJsonNestingLimit);

// One member of the top-level object: its name as written between the
// quotes (escapes left as they are) and the text of its value.
struct JsonMemberSlice {
    std::string_view raw_name;
    std::string_view value;
};

struct JsonNestingScan {
    // Where the nesting first went past the limit (the offset of the
    // opening bracket), or none.
    std::optional<std::size_t> too_deep;
    // The top-level member whose value went past the limit (its raw name),
    // when the text is an object.
    std::optional<std::string_view> deep_member;
    // The members of the top-level object in text order, when the text is
    // one (a member given twice appears twice).
    std::vector<JsonMemberSlice> members;
    bool object = false;
};

// The nesting of the text, and the slices of its top-level members. The
// members' value slices are trimmed of white space; they are only as
// well-formed as the text.
JsonNestingScan scan_json_nesting(std::string_view text, std::size_t limit = kJsonNestingLimit);

// Whether the text nests arrays and objects deeper than the limit.
bool json_too_deep(std::string_view text, std::size_t limit = kJsonNestingLimit);

// Counts the nesting of a stream of parse events (for readers that are
// handed events, or a parsed value, rather than text): open() is false once
// the depth passes the limit.
class JsonNestingCounter {
public:
    explicit JsonNestingCounter(std::size_t limit = kJsonNestingLimit) : limit_(limit) {}
    bool open() { return ++depth_ <= limit_; }
    void close() {
        if (depth_ > 0) --depth_;
    }
    std::size_t depth() const { return depth_; }

private:
    std::size_t limit_;
    std::size_t depth_ = 0;
};

}  // namespace vt
