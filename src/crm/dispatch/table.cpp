#include "crm/dispatch/table.h"

#include "common/text.h"
#include "crm/dispatch/areas.h"

namespace vt::crm {

namespace {

using RegisterFn = void (*)(Binder&);

// One entry per area; a new area adds its function here.
constexpr RegisterFn kAreas[] = {
    &register_settings_commands,
};

struct Table {
    std::vector<SubCommand> rows;
    std::vector<std::string> problems;
};

Table build() {
    Table t;
    t.rows.reserve(write_names().size() + read_names().size());
    for (auto n : write_names()) t.rows.push_back({n, Access::Write, {}});
    for (auto n : read_names()) t.rows.push_back({n, Access::Read, {}});
    Binder b(t.rows, t.problems);
    for (auto fn : kAreas) fn(b);
    return t;
}

const Table& table() {
    static const Table t = build();
    return t;
}

AppError not_bound(std::string_view name) {
    return app_error_new("app/non-disponibile", fill("il comando {} non e' ancora disponibile", {name}));
}

}  // namespace

void Binder::put(std::string_view name, Runner run) {
    for (auto& row : rows_) {
        if (row.name != name) continue;
        if (row.run) {
            problems_.push_back(std::string(name) + ": bound twice");
            return;
        }
        row.run = std::move(run);
        return;
    }
    problems_.push_back(std::string(name) + ": no such sub-command");
}

const std::vector<SubCommand>& dispatch_table() { return table().rows; }

std::span<const std::string> dispatch_problems() { return table().problems; }

const SubCommand* find_sub_command(std::string_view name) {
    for (const auto& row : table().rows)
        if (row.name == name) return &row;
    return nullptr;
}

CmdResult<json> run_command(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) {
    const SubCommand* row = find_sub_command(cmd);
    if (!row) return std::unexpected(err_unknown_command(cmd));
    if (!row->run) return std::unexpected(not_bound(cmd));
    Ctx ctx;
    ctx.conn = conn;
    ctx.now = now;
    try {
        return row->run(ctx, args);
    } catch (const std::exception& e) {
        // Allocation or JSON failures inside a handler: answered, never thrown on.
        return std::unexpected(crm_error_from_store(store::StoreError::io(e.what())));
    }
}

}  // namespace vt::crm
