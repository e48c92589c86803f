// Plans, the studio's price list: the lookup that the sale and the renewal
// use, the input rules, the stored rules text (a JSON object whose "entries"
// makes an entry pass) and the four plan handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/plans/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The plan, or {"crm/plan-not-found", "piano inesistente"}.
CmdResult<Plan> plan_get(sqlite3* conn, std::int64_t id);

// The trimmed name, or the first rule broken ("crm/invalid-input"): name,
// price, unit, duration within the unit's bound, entries 1..999.
CmdResult<std::string> validate_plan_input(const PlanInput& in);

// The rules text to store: `base` when it is an object (else {}), with
// "entries" set to `entries` or removed; compact, keys in byte order.
std::string plan_rules_with_entries(const std::optional<json>& base, std::optional<std::int64_t> entries);

// The entries of an entry pass as a sale copies them: the rules' "entries"
// when it is an integer within the signed 64-bit range, else none.
std::optional<std::int64_t> plan_entries(const Plan& plan);

CmdResult<std::vector<Plan>> crm_plan_list(const Ctx& ctx);
CmdResult<Plan> crm_plan_create(const Ctx& ctx, Input<PlanInput>& arg);
CmdResult<Plan> crm_plan_update(const Ctx& ctx, IdInput<PlanInput>& arg);
CmdResult<void> crm_plan_delete(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
