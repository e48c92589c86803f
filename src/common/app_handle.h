// The running application as the program's modules see it: the managed
// states and the few things they may ask of the shell (events to the page,
// main-thread dispatch, exit). Cloneable; no platform types.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/states.h"

namespace vt {

struct AppHandle {
    std::shared_ptr<States> states;
    std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
    std::function<void(std::function<void()>)> dispatch;
    std::function<void()> exit;
};

}  // namespace vt
