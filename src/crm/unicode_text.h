// Unicode-aware text clean-up for CRM input: trimming of white space and
// case mapping of UTF-8 texts, as the member, plan and subscription rules
// apply them before checking and storing a value.
//
// White space is Unicode's White_Space set (ASCII blanks and controls
// U+0009..U+000D, U+0085, no-break spaces, the U+2000 block, line and
// paragraph separators, U+3000). Case mapping is Unicode's simple mapping of
// each code point, plus the unconditional expansions that change length
// (German sharp s and the Latin ligatures upper-case to two or three
// letters; dotted capital I lower-cases to i with a combining dot). Bytes
// that are not valid UTF-8 are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace vt::crm {

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Upper and lower case forms.
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

}  // namespace vt::crm
