// The one nesting limit of outside JSON: the scan that measures it (strings
// skipped, no recursion) and finds the top-level members, at the limit,
// just past it and far past it, and the parse that refuses deeper text.
#include <gtest/gtest.h>

#include <string>

#include "wire/json_depth.h"
#include "wire/json_repeats.h"

namespace vt {
namespace {

// `levels` arrays, one inside the other, around `inner`.
std::string nested(std::size_t levels, std::string_view inner = "1") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonDepth, TheLimitIsFiveHundredTwelveLevels) {
    EXPECT_EQ(kJsonNestingLimit, 512u);
    for (std::size_t levels : {1u, 511u, 512u, 513u, 100'000u}) {
        const std::string array = nested(levels);
        const std::string object = "{\"a\":" + nested(levels - 1) + "}";
        const bool deep = levels > kJsonNestingLimit;
        EXPECT_EQ(json_too_deep(array), deep) << levels;
        EXPECT_EQ(json_too_deep(object), deep) << levels;
        EXPECT_EQ(scan_json_nesting(array).too_deep.has_value(), deep) << levels;
        // The parse of messages refuses text deeper than a message whose
        // arguments are at the limit, without building it.
        const std::string message = "{\"args\":" + array + "}";
        ParsedJson p = parse_noting_repeats(message);
        EXPECT_EQ(p.value.is_discarded(), deep) << levels;
        EXPECT_EQ(p.too_deep, deep) << levels;
    }
    // Brackets inside strings, escaped quotes included, are text.
    EXPECT_FALSE(json_too_deep("[\"" + std::string(600, '[') + "\\\"" + std::string(600, '{') + "\"]"));
    EXPECT_TRUE(json_too_deep("[\"\\\\\"," + nested(512) + "]"));
    // A limit of its own.
    EXPECT_FALSE(json_too_deep(nested(3), 3));
    EXPECT_TRUE(json_too_deep(nested(4), 3));
}

TEST(JsonDepth, TopLevelMembersAndTheOneThatGoesTooDeep) {
    const std::string text = " {\"cmd\" : \"x\", \"args\":{\"a\":[1,{\"b\":\"}]\"}],\"deep\":" + nested(600) +
                             "}, \"n\\\"q\": null , \"cmd\":2 } ";
    JsonNestingScan s = scan_json_nesting(text, 513);
    ASSERT_TRUE(s.object);
    ASSERT_EQ(s.members.size(), 4u);
    EXPECT_EQ(s.members[0].raw_name, "cmd");
    EXPECT_EQ(s.members[0].value, "\"x\"");
    EXPECT_EQ(s.members[1].raw_name, "args");
    EXPECT_TRUE(s.members[1].value.starts_with("{\"a\":[1,{\"b\":\"}]\"}],\"deep\":[[["));
    EXPECT_TRUE(s.members[1].value.ends_with("]]]}"));
    EXPECT_EQ(s.members[2].raw_name, "n\\\"q");
    EXPECT_EQ(s.members[2].value, "null");
    EXPECT_EQ(s.members[3].value, "2");
    ASSERT_TRUE(s.too_deep);
    EXPECT_EQ(s.deep_member, "args");
    JsonNestingScan inner = scan_json_nesting(s.members[1].value);
    EXPECT_EQ(inner.deep_member, "deep");
    // No object: no members.
    EXPECT_FALSE(scan_json_nesting("[1,2]").object);
    EXPECT_TRUE(scan_json_nesting("[1,2]").members.empty());
    EXPECT_TRUE(scan_json_nesting("{}").members.empty());
}

}  // namespace
}  // namespace vt
