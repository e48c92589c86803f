// Trimming and case mapping of UTF-8 texts.
#include <gtest/gtest.h>

#include "crm/unicode_text.h"

namespace vt::test::crm {
namespace {

TEST(CrmUnicodeText, TrimUpperLower) {
    struct Case {
        const char* text;
        const char* trimmed;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"  Anna ", "Anna", "  ANNA ", "  anna "},
        {"\t\n\v\f\r x \r\n", "x", "\t\n\v\f\r X \r\n", "\t\n\v\f\r x \r\n"},
        {"\u00A0\u2003Nicol\u00F2\u3000\u2029", "Nicol\u00F2", "\u00A0\u2003NICOL\u00D2\u3000\u2029", "\u00A0\u2003nicol\u00F2\u3000\u2029"},
        {"\u0085a\u200Bb\u0085", "a\u200Bb", "\u0085A\u200BB\u0085", "\u0085a\u200Bb\u0085"},  // U+200B is no white space
        {"stra\u00DFe", "stra\u00DFe", "STRASSE", "stra\u00DFe"},
        {"\uFB01ne", "\uFB01ne", "FINE", "\uFB01ne"},
        {"\u0130stanbul", "\u0130stanbul", "\u0130STANBUL", "i\u0307stanbul"},
        {"\u03A3\u03C3\u03C2", "\u03A3\u03C3\u03C2", "\u03A3\u03A3\u03A3", "\u03C3\u03C3\u03C2"},
        {"   ", "", "   ", "   "},
        {"", "", "", ""},
        {" \xff\xfe ", "\xff\xfe", " \xff\xfe ", " \xff\xfe "},  // not UTF-8: kept as it is
        {"\xc3", "\xc3", "\xc3", "\xc3"},
    };
    // The three functions each start from the same original text, so the upper and lower columns
    // keep the white space that only trimming removes.
    for (const auto& k : cases) {
        EXPECT_EQ(vt::crm::trim_white_space(k.text), k.trimmed) << k.text;
        EXPECT_EQ(vt::crm::upper_case(k.text), k.upper) << k.text;
        EXPECT_EQ(vt::crm::lower_case(k.text), k.lower) << k.text;
    }
}

}  // namespace
}  // namespace vt::test::crm
