/*
 * Words the decoding failures for the record templates and finds text that would stop a result
 * from being written as JSON. The wording helpers set the value found beside what was expected, as
 * in "invalid type: null, expected a string". The encodability check walks the value depth first
 * and returns the writer's own error for the first bad text, or nothing.
 */
#include "wire/record.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace vt::wire {

namespace detail {

std::string describe_found(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        // Invalid UTF-8 is replaced here, since the default handler would throw while the failure
        // is being described.
        case json::value_t::string: return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return fill("invalid type: {}, expected {}", {describe_found(found), expected});
}

// For a value of the right type but out of range, such as 9223372036854775808 for an i64.
std::string invalid_value(const json& found, std::string_view expected) {
    return fill("invalid value: {}, expected {}", {describe_found(found), expected});
}

std::string invalid_length(std::size_t n, std::string_view expected) {
    return fill("invalid length {}, expected {}", {std::to_string(n), expected});
}

std::string missing_field(std::string_view name) { return fill("missing field `{}`", {name}); }

std::string struct_with(const char* name, std::size_t n) {
    return fill("struct {} with {} {}", {name, std::to_string(n), n == 1 ? "element" : "elements"});
}

}  // namespace detail

namespace {

// The writer's failure for one text, none when it writes it.
DecodeError text_failure(const std::string& s) {
    // Valid text returns at once; only the rest pays for a trial write, run for the message of its
    // exception.
    if (valid_utf8(s)) return std::nullopt;
    try {
        (void)json(s).dump();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// The first text the writer would fail on, in the order it writes them
// (an object's key before its value).
DecodeError first_failure(const json& v) {
    switch (v.type()) {
        case json::value_t::string: return text_failure(v.get_ref<const std::string&>());
        case json::value_t::array:
            for (const auto& e : v)
                if (auto err = first_failure(e)) return err;
            return std::nullopt;
        case json::value_t::object:
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Checking the key first keeps the reported error the one the writer would meet
                // first.
                if (auto err = text_failure(it.key())) return err;
                if (auto err = first_failure(it.value())) return err;
            }
            return std::nullopt;
        // Numbers, booleans and null hold no text to check.
        default: return std::nullopt;
    }
}

}  // namespace

DecodeError check_encodable(const json& v) { return first_failure(v); }

}  // namespace vt::wire
