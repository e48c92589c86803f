// An answer already written as JSON text, carried where a json value is
// expected: a handler that streams a large answer hands over its text, and
// the command layer gives it to the page as it is instead of writing a
// value out. The text travels in a two-element array whose first element is
// a binary value of our own subtype; JSON text never parses into a binary
// value, so no answer built from input can look like one.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vt::wire {

inline constexpr std::uint64_t kJsonTextSubtype = 0x4a534f4e;  // "JSON"

// Wraps `text` (valid JSON, valid UTF-8) without copying it.
inline nlohmann::json json_text(std::string text) {
    nlohmann::json out = nlohmann::json::array();
    out.push_back(nlohmann::json::binary({}, kJsonTextSubtype));
    out.push_back(nlohmann::json(std::move(text)));
    return out;
}

// Whether `v` was made by json_text.
inline bool is_json_text(const nlohmann::json& v) {
    if (!v.is_array() || v.size() != 2 || !v[1].is_string()) return false;
    const nlohmann::json& tag = v[0];
    return tag.is_binary() && tag.get_binary().has_subtype() && tag.get_binary().subtype() == kJsonTextSubtype;
}

// The text inside a value made by json_text, or null for any other value.
inline std::string* json_text_of(nlohmann::json& v) {
    return is_json_text(v) ? &v[1].get_ref<std::string&>() : nullptr;
}

}  // namespace vt::wire
