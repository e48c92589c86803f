// Parsing JSON text once while noting each member that an object gives twice.
// The parsed value keeps the later of the two, as a plain parse does; the
// places are reported beside it, so that the one reader that refuses a
// repeated member can tell, and every other reader is unaffected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vt {

// A member given more than once: the JSON pointer of the object that holds
// it ("" for the top-level object, "/ops/0" for the first element of the
// member "ops") and the member's name. Reported once per repetition.
struct RepeatedMember {
    std::string object;
    std::string key;
    bool operator==(const RepeatedMember&) const = default;
};

struct ParsedJson {
    nlohmann::json value;  // discarded (value.is_discarded()) when the text is not JSON
    std::vector<RepeatedMember> repeated;
    bool too_deep = false;  // discarded because it nests too deep
};

// Discards, before building anything, a text that nests deeper than a
// message whose arguments reach the limit of json_depth.h may
// (kJsonNestingLimit + 1 levels).
ParsedJson parse_noting_repeats(std::string_view text);

// The repetitions inside the value at `pointer`, with their object pointers
// made relative to it.
std::vector<RepeatedMember> repeats_under(const std::vector<RepeatedMember>& all, std::string_view pointer);

// Whether the JSON pointer is `base` or lies inside the value at `base`.
bool is_under(std::string_view pointer, std::string_view base);

// One reference token of a JSON pointer ("~" as "~0", "/" as "~1").
std::string pointer_token(std::string_view name);

}  // namespace vt
