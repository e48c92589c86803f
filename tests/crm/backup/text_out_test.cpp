// The export's JSON pieces against nlohmann::json's own dump of the same
// values: texts of random bytes (valid and broken UTF-8, control
// characters, quotes) as the old export wrote them (the bytes made valid by
// store::lossy_utf8, then dumped), the extreme integers, and the hand-over
// of a text longer than one copy step.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "crm/backup/text_out.h"
#include "store/sql.h"

namespace vt::test::crm {
namespace {

using json = nlohmann::json;
using vt::crm::backup::TextOut;

std::string written_text(std::string_view bytes) {
    TextOut out;
    out.text(bytes);
    return out.take();
}

std::string dumped_text(std::string_view bytes) {
    return json(store::lossy_utf8(bytes)).dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST(ExportText, TextsAreWrittenAsTheirJsonValueDumps) {
    const std::string cases[] = {
        "",
        "plain",
        "\"quoted\" \\ back/slash",
        std::string("\0\x01\x1f\x7f\b\f\n\r\t", 9),
        "Nicol\xC3\xB2 \xE2\x82\xAC \xF0\x9F\x8F\x8B\xEF\xB8\x8F \xE2\x80\xA8",
        "An\xFFna",              // a byte that starts nothing
        "\xC0\xAF\xE0\x80\xAF",  // overlong forms
        "\xED\xA0\x80",          // a surrogate
        "\xF4\x90\x80\x80",      // beyond U+10FFFF
        "\xE2\x82",              // cut short at the end
        "\xE2\x82x\xF0\x9F\x98", // cut short in the middle, then at the end
        "\x80\xBF",              // continuation bytes alone
    };
    for (const auto& c : cases) EXPECT_EQ(written_text(c), dumped_text(c)) << json::binary({c.begin(), c.end()}).dump();

    // Random texts over the bytes that matter: ASCII, escapes, lead and
    // continuation bytes of every length, bytes that are never valid.
    std::mt19937 rng(7);
    const unsigned char pool[] = {'a', 'Z', ' ', '"', '\\', '/', 0x00, 0x01, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                  0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 20000; ++n) {
        std::string s(rng() % 12, '\0');
        for (auto& ch : s) ch = static_cast<char>(pool[rng() % sizeof pool]);
        ASSERT_EQ(written_text(s), dumped_text(s)) << json::binary({s.begin(), s.end()}).dump();
    }
}

TEST(ExportText, NumbersAreWrittenAsTheirJsonValueDumps) {
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42}, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max()}) {
        TextOut out;
        out.integer(v);
        EXPECT_EQ(out.take(), json(v).dump());
    }
    for (double v : {2.5, 0.1, -1.5e-7, 1e300, 1e22, 123456789.125}) {
        TextOut out;
        out.floating(v);
        EXPECT_EQ(out.take(), json(v).dump());
    }
    TextOut out;
    out.floating(std::numeric_limits<double>::infinity());
    EXPECT_EQ(out.take(), "null");
}

TEST(ExportText, ALongTextIsHandedOverWhole) {
    TextOut out;
    std::string expected;
    for (int i = 0; i < 2'000'000; ++i) {
        const std::string piece = "\"row " + std::to_string(i) + "\",";
        out.append(piece);
        expected += piece;
    }
    EXPECT_EQ(out.size(), expected.size());
    const std::string text = out.take();
    EXPECT_EQ(text, expected);
    EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace vt::test::crm
