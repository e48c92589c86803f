// The error every command body answers with: an area/failure code and an
// Italian message for diagnosis.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vt {

struct AppError {
    std::string code;
    std::string message;
    bool operator==(const AppError&) const = default;
};

inline AppError app_error_new(std::string code, std::string message) { return {std::move(code), std::move(message)}; }

// {"code": …, "message": …}, in that order.
inline nlohmann::ordered_json app_error_serialize(const AppError& e) {
    nlohmann::ordered_json j;
    j["code"] = e.code;
    j["message"] = e.message;
    return j;
}

template <class T>
using CmdResult = Result<T, AppError>;

}  // namespace vt
