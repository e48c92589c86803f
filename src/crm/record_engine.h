// The CRM's side of the record engine (wire/record.h): its names in the CRM's
// namespace, and the decoding of a sub-command's arguments, whose failures
// are the CRM's own error.
#pragma once

#include <string_view>

#include "common/app_error.h"
#include "wire/record.h"

namespace vt::crm {

using json = nlohmann::json;

namespace rec = wire::rec;
namespace detail {
using namespace wire::detail;
}

using wire::check_encodable;
using wire::decode_record;
using wire::decode_value;
using wire::DecodeError;
using wire::encode;
using wire::encode_into;
using wire::encode_record;
using wire::has_folded_part;
using wire::IdInput;
using wire::Input;
using wire::Record;

// {"crm/invalid-input", "argomenti non validi: <description>"}.
AppError err_bad_arguments(std::string_view description);

// Decodes `args` into the record R; every failure is err_bad_arguments.
template <Record R>
CmdResult<R> parse_args(const json& args) {
    R out{};
    if (auto err = decode_record(args, out)) return std::unexpected(err_bad_arguments(*err));
    return out;
}

}  // namespace vt::crm
