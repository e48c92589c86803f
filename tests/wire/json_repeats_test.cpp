// Parsing with the places of repeated members: the same value as a plain
// parse, and each repetition named by its object's pointer.
#include <gtest/gtest.h>

#include <string>

#include "wire/json_repeats.h"

namespace vt {
namespace {

using nlohmann::json;

// Each text is parsed both ways. The third column lists the expected repetitions as pairs of
// object pointer and key, compared in order.
TEST(JsonRepeats, SameValueAsAPlainParseAndEachRepetitionPlaced) {
    struct Case {
        std::string text;
        std::vector<RepeatedMember> want;
    };
    // Forty keys, k0 to k39, then k7 and k39 once more: 42 members in the text, two repetitions.
    // Each loop step leaves a trailing comma, so the closing piece must start with a member.
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += "\"k7\":\"again\",\"k39\":0}";
    const Case cases[] = {
        {R"({"a":1,"b":[1,{"c":2}],"d":null})", {}},
        {R"({"a":1,"a":2})", {{"", "a"}}},
        {R"({"a":1,"a":2,"a":3})", {{"", "a"}, {"", "a"}}},
        {R"([{"x":1},[{"y":1,"y":2}],{"z":[0,{"w":1,"w":1}]}])", {{"/1/0", "y"}, {"/2/z/1", "w"}}},
        {R"({"ops":[{"op":"put","doc":{"v":1},"doc":{"v":2}}]})", {{"/ops/0", "doc"}}},
        {R"({"a/b":{"m~n":{"k":1,"k":2}}})", {{"/a~1b/m~0n", "k"}}},
        // A replaced value takes what was noted inside it along.
        {R"({"o":{"k":1,"k":2},"o":{"k":3}})", {{"", "o"}}},
        {R"({"o":[{"k":1,"k":2}],"p":{"k":1,"k":2},"o":[]})", {{"/p", "k"}, {"", "o"}}},
        {wide, {{"", "k7"}, {"", "k39"}}},
        {R"("text")", {}},
        {R"([1.5,-2,18446744073709551615,true,"\u00e9"])", {}},
    };
    for (const auto& c : cases) {
        ParsedJson p = parse_noting_repeats(c.text);
        EXPECT_EQ(p.value, json::parse(c.text)) << c.text;
        // Equality alone would let 1 match 1.0, since the library compares numbers across types;
        // the dumped text tells them apart.
        EXPECT_EQ(p.value.dump(), json::parse(c.text).dump()) << c.text;
        EXPECT_EQ(p.repeated, c.want) << c.text;
    }
}

TEST(JsonRepeats, TextThatIsNotJsonIsDiscarded) {
    // The third text repeats "a" before it breaks off, so a repetition already seen must not
    // outlive the failed parse.
    for (const char* text : {"", "{", R"({"a":1,"a":2)", "[1,]", "{\"a\":1} x", "nul"}) {
        ParsedJson p = parse_noting_repeats(text);
        EXPECT_TRUE(p.value.is_discarded()) << text;
        EXPECT_TRUE(p.repeated.empty()) << text;
    }
}

TEST(JsonRepeats, RepetitionsUnderAValue) {
    // "/argsx" begins with the same characters as "/args" but is another member, so a bare prefix
    // match would wrongly take "b".
    const std::vector<RepeatedMember> all = {{"", "x"}, {"/args", "a"}, {"/args/ops/0", "doc"}, {"/argsx", "b"},
                                             {"/other/args", "c"}};
    EXPECT_EQ(repeats_under(all, "/args"), (std::vector<RepeatedMember>{{"", "a"}, {"/ops/0", "doc"}}));
    EXPECT_EQ(repeats_under(all, "/args/ops"), (std::vector<RepeatedMember>{{"/0", "doc"}}));
    // The empty pointer names the whole document, so nothing is dropped or shortened.
    EXPECT_EQ(repeats_under(all, ""), all);
}

}  // namespace
}  // namespace vt
