#include "wire/record.h"

#include "common/text.h"

namespace vt::wire {

namespace detail {

std::string describe_found(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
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

DecodeError check_encodable(const json& v) {
    try {
        (void)v.dump();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace vt::wire
