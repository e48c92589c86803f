// The records of plans: the terms sent when creating or changing one, and
// the plan as the CRM answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "crm/record_engine.h"

namespace vt::crm {

struct PlanInput {
    std::string name;
    std::int64_t price_cents = 0;
    std::int64_t duration_n = 0;
    std::string duration_unit;  // "day" or "month"
    bool active = true;
    std::optional<std::int64_t> entries;  // an entry pass's entries; none: by time only

    static constexpr const char* kRecord = "PlanInput";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("name", &PlanInput::name),          req("priceCents", &PlanInput::price_cents),
                          req("durationN", &PlanInput::duration_n), req("durationUnit", &PlanInput::duration_unit),
                          def("active", &PlanInput::active),       opt("entries", &PlanInput::entries)};
    }
};

struct Plan {
    std::int64_t id = 0;
    std::string name;
    std::int64_t price_cents = 0;
    std::int64_t duration_n = 0;
    std::string duration_unit;
    // The stored rules (a text that is not JSON reads as {}); "entries" makes
    // an entry pass.
    json rules = json::object();
    bool active = true;

    static constexpr const char* kRecord = "Plan";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Plan::id),
                          req("name", &Plan::name),
                          req("priceCents", &Plan::price_cents),
                          req("durationN", &Plan::duration_n),
                          req("durationUnit", &Plan::duration_unit),
                          req("rules", &Plan::rules),
                          req("active", &Plan::active)};
    }
    bool operator==(const Plan&) const = default;
};

}  // namespace vt::crm
