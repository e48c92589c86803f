#include "crm/dispatch/table.h"

#include "common/text.h"
#include "crm/dispatch/areas.h"
#include "crm/dispatch/rows.h"

namespace vt::crm {

namespace {

// The dispatch's own declarations, in this order, before any area.
constexpr RegisterFn kDeclarations[] = {
    &declare_dispatch_rules,
    &declare_agenda_rows,
    &declare_visit_rows,
    &declare_member_rows,
};

// One entry per area; a new area adds its function here.
constexpr RegisterFn kAreas[] = {
    &register_settings_commands,
    &register_members_commands,
    &register_agenda_commands,
    &register_visit_commands,
    &register_insights_commands,
};

}  // namespace

AppError err_not_available(std::string_view name) {
    return crm_error_new(code::kUnknownCommand, fill(msg::kNotAvailableYet, {name}));
}

// ---- Binder ------------------------------------------------------------------

SubCommand* Binder::find(std::string_view name) {
    for (auto& row : rows_)
        if (row.name == name) return &row;
    return nullptr;
}

SubCommand* Binder::refuse(std::string_view name, const char* why) {
    problems_.push_back(std::string(name) + ": " + why);
    return nullptr;
}

SubCommand* Binder::claim_shape(std::string_view name, const void* shape, const std::string& labels, bool binding) {
    SubCommand* row = find(name);
    if (!row) return refuse(name, "no such sub-command");
    if (row->shape && (row->shape != shape || row->date_labels != labels))
        return refuse(name, "bound or declared against its declaration (record, day of reference or dates differ)");
    if (binding && row->handler) return refuse(name, "bound twice");
    row->shape = shape;
    row->date_labels = labels;
    return row;
}

SubCommand* Binder::claim_ignoring_args(std::string_view name, bool binding) {
    SubCommand* row = claim_shape(name, &detail::ignores_args_tag, "", binding);
    if (!row) return nullptr;
    if (row->prepare || row->follow_up) return refuse(name, "a row that ignores args has nothing to prepare or follow");
    return row;
}

SubCommand* Binder::rule_row(std::string_view name, const char* what) {
    SubCommand* row = find(name);
    if (!row) return refuse(name, "no such sub-command");
    if (row->run) {
        problems_.push_back(std::string(name) + ": " + what + " after the row was declared");
        return nullptr;
    }
    return row;
}

void Binder::declare_ignoring_args(std::string_view name) {
    SubCommand* row = claim_ignoring_args(name, false);
    if (!row || row->run) return;
    std::string_view row_name = row->name;
    row->run = [row_name](const Ctx&, const json&, bool) -> CmdResult<json> {
        return std::unexpected(err_not_available(row_name));
    };
}

void Binder::follow_up(std::string_view name, Services::MemberStep Services::*step, const char* label) {
    SubCommand* row = rule_row(name, "follow_up");
    if (!row) return;
    row->follow_up = step;
    needs(name, step, label);
}

void Binder::answer_in(std::string_view name, const char* key) {
    SubCommand* row = rule_row(name, "answer_in");
    if (!row) return;
    row->answer_key = key;
}

// ---- DispatchTable -------------------------------------------------------------

DispatchTable::DispatchTable(std::span<const RegisterFn> areas) {
    rows_.reserve(write_names().size() + read_names().size());
    for (auto n : write_names()) rows_.push_back({n, Access::Write, {}});
    for (auto n : read_names()) rows_.push_back({n, Access::Read, {}});
    Binder b(rows_, services_, problems_);
    for (auto fn : kDeclarations) fn(b);
    for (auto fn : areas) fn(b);
    for (auto& row : rows_) {
        row.bound = row.handler;
        for (const auto& check : row.need_checks) row.bound = row.bound && check(services_);
    }
}

const SubCommand* DispatchTable::find(std::string_view name) const {
    for (const auto& row : rows_)
        if (row.name == name) return &row;
    return nullptr;
}

std::vector<std::string> DispatchTable::unbound() const {
    std::vector<std::string> out;
    for (const auto& row : rows_)
        if (!row.bound) out.emplace_back(row.name);
    return out;
}

CmdResult<json> DispatchTable::run(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) const {
    const SubCommand* row = find(cmd);
    if (!row) return std::unexpected(err_unknown_command(cmd));
    if (!row->run) return std::unexpected(err_not_available(cmd));
    Ctx ctx;
    ctx.conn = conn;
    ctx.now = now;
    ctx.services = &services_;
    try {
        return row->run(ctx, args, row->bound);
    } catch (const std::exception& e) {
        // Allocation or JSON failures inside a handler: answered, never thrown on.
        return std::unexpected(crm_error_from_store(store::StoreError::io(e.what())));
    }
}

// ---- the program's table ---------------------------------------------------------

const DispatchTable& program_table() {
    static const DispatchTable t{std::span<const RegisterFn>(kAreas)};
    return t;
}

const std::vector<SubCommand>& dispatch_table() { return program_table().rows(); }

std::span<const std::string> dispatch_problems() { return program_table().problems(); }

const SubCommand* find_sub_command(std::string_view name) { return program_table().find(name); }

CmdResult<json> run_command(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) {
    return program_table().run(conn, cmd, args, now);
}

}  // namespace vt::crm
