/*
 * Keeps the price list in the plans table. Create and update share one path: check the input,
 * build the rules text, write the row, then read it back so the caller gets what was stored. The
 * number of entries has no column in plans; it lives inside the rules JSON, which one function
 * here writes and another reads. Input is checked before the first write, so refused terms leave
 * the table as it was.
 */
#include "crm/plans/plans.h"

#include <limits>

#include "common/text.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

// Active plans come first; the id settles equal names, so the order stays the same between calls.
constexpr auto kListPlans =
    sql::text("SELECT ", sql::columns<Plan>, " FROM plans ORDER BY active DESC, name COLLATE NOCASE, id");
constexpr auto kSelectPlan = sql::text("SELECT ", sql::columns<Plan>, " FROM plans WHERE id = ?1");
// The first six parameters stand in the same order as in kUpdatePlan, because write_plan binds
// both statements with one list.
constexpr const char* kInsertPlan =
    "INSERT INTO plans (name, price_cents, duration_n, duration_unit, active, rules) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kUpdatePlan =
    "UPDATE plans SET name = ?1, price_cents = ?2, duration_n = ?3, duration_unit = ?4, active = ?5, rules = ?6 "
    "WHERE id = ?7";
// Subscriptions keep their own plan name, price and duration, so they stay readable once plan_id
// is NULL.
constexpr const char* kDetachSubscriptions = "UPDATE subscriptions SET plan_id = NULL WHERE plan_id = ?1";
constexpr const char* kDeletePlan = "DELETE FROM plans WHERE id = ?1";

constexpr const char* kNameRequired = "il nome del piano e' obbligatorio";
constexpr const char* kNegativePrice = "il prezzo non puo' essere negativo";
constexpr const char* kUnknownUnit = "unita' di durata sconosciuta: {}";
constexpr const char* kDurationRange = "durata fuori dai limiti (1-{})";
constexpr const char* kEntriesRange = "ingressi fuori dai limiti (1-{})";

constexpr std::int64_t kMaxDays = 3660;
constexpr std::int64_t kMaxMonths = 120;
constexpr std::int64_t kMaxEntries = 999;

// With an id it binds ?7, which only the update has; the insert must be given none.
CmdResult<void> write_plan(sqlite3* conn, const char* query, const std::string& name, const PlanInput& in,
                           const std::string& rules, std::optional<std::int64_t> id) {
    Stmt st(conn, query, name, in.price_cents, in.duration_n, in.duration_unit, in.active, rules);
    if (id) st.bind(7, *id);
    return st.run();
}

AppError plan_not_found() { return crm_error_new(code::kPlanNotFound, msg::kPlanNotFound); }

}  // namespace

CmdResult<Plan> plan_get(sqlite3* conn, std::int64_t id) {
    return Stmt(conn, kSelectPlan, id).one(read_record<Plan>, plan_not_found);
}

CmdResult<std::string> validate_plan_input(const PlanInput& in) {
    std::string name(trim_white_space(in.name));
    if (name.empty()) return std::unexpected(err_invalid_input(kNameRequired));
    if (in.price_cents < 0) return std::unexpected(err_invalid_input(kNegativePrice));
    std::int64_t bound = 0;
    if (in.duration_unit == "day") {
        bound = kMaxDays;
    } else if (in.duration_unit == "month") {
        bound = kMaxMonths;
    } else {
        return std::unexpected(err_invalid_input(fill(kUnknownUnit, {in.duration_unit})));
    }
    // The bound depends on the unit: 120 passes with "month" and 121 is refused, while 121 with
    // "day" passes.
    if (in.duration_n < 1 || in.duration_n > bound)
        return std::unexpected(err_invalid_input(fill(kDurationRange, {std::to_string(bound)})));
    if (in.entries && (*in.entries < 1 || *in.entries > kMaxEntries))
        return std::unexpected(err_invalid_input(fill(kEntriesRange, {std::to_string(kMaxEntries)})));
    return name;
}

std::string plan_rules_with_entries(const std::optional<json>& base, std::optional<std::int64_t> entries) {
    // Starting from the stored object keeps its other keys: {"a":1,"entries":10} with no entries
    // becomes {"a":1}.
    json rules = base && base->is_object() ? *base : json::object();
    if (entries) {
        rules["entries"] = *entries;
    } else {
        rules.erase("entries");
    }
    // Texts inside stored rules that are not valid UTF-8 are written replaced.
    return rules.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::int64_t> plan_entries(const Plan& plan) {
    if (!plan.rules.is_object()) return std::nullopt;
    auto it = plan.rules.find("entries");
    if (it == plan.rules.end()) return std::nullopt;
    // This test comes before the signed one because is_number_integer is also true for unsigned
    // values. A stored 9223372036854775808 would otherwise skip the range check; here it gives
    // none.
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

CmdResult<std::vector<Plan>> crm_plan_list(const Ctx& ctx) {
    return Stmt(ctx.conn, kListPlans).all(read_record<Plan>);
}

CmdResult<Plan> crm_plan_create(const Ctx& ctx, Input<PlanInput>& arg) {
    auto name = validate_plan_input(arg.input);
    if (!name) return std::unexpected(std::move(name.error()));
    const std::string rules = plan_rules_with_entries(std::nullopt, arg.input.entries);
    if (auto r = write_plan(ctx.conn, kInsertPlan, *name, arg.input, rules, std::nullopt); !r)
        return std::unexpected(std::move(r.error()));
    // The row id belongs to the connection's latest insert, so no other insert may come between
    // the write and this read.
    return plan_get(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Plan> crm_plan_update(const Ctx& ctx, IdInput<PlanInput>& arg) {
    auto name = validate_plan_input(arg.input);
    if (!name) return std::unexpected(std::move(name.error()));
    // Read before writing for two reasons: an unknown id is answered as not found instead of
    // updating no row, and the stored rules are the base of the new text.
    auto stored = plan_get(ctx.conn, arg.id);
    if (!stored) return stored;
    const std::string rules = plan_rules_with_entries(stored->rules, arg.input.entries);
    if (auto r = write_plan(ctx.conn, kUpdatePlan, *name, arg.input, rules, arg.id); !r)
        return std::unexpected(std::move(r.error()));
    return plan_get(ctx.conn, arg.id);
}

CmdResult<void> crm_plan_delete(const Ctx& ctx, Id& arg) {
    if (auto p = plan_get(ctx.conn, arg.id); !p) return std::unexpected(std::move(p.error()));
    // The order matters: subscriptions.plan_id references plans(id), so with foreign keys on,
    // deleting a plan still referred to would fail.
    for (const char* query : {kDetachSubscriptions, kDeletePlan})
        if (auto r = Stmt(ctx.conn, query, arg.id).run(); !r) return r;
    return {};
}

}  // namespace vt::crm
