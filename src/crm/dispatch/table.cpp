// The dispatch table's engine: building a table from its areas, the lookup
// by name and the runner of one row.
#include "crm/dispatch/table.h"

#include <algorithm>

#include "common/text.h"

namespace vt::crm {

// Merges the rows of the areas into one list sorted by name, then finds and runs them. The
// constructor sets up the order that the binary search in find depends on, and running by name
// goes through find. Rows and services stay unchanged after construction, so a pointer from find
// is good for the table's lifetime.
AppError err_not_available(std::string_view name) {
    return crm_error_new(code::kUnknownCommand, fill(msg::kNotAvailableYet, {name}));
}

Table::Table(std::vector<Area> areas) {
    std::size_t count = 0;
    // Every slot is filled before any need is checked below, so a row may depend on an area listed
    // after its own.
    for (auto& area : areas) {
        if (area.provide) area.provide(services_);
        count += area.rows.size();
    }
    rows_.reserve(count);
    for (auto& area : areas) {
        for (auto& row : area.rows) {
            row.area = area.name;
            rows_.push_back(std::move(row));
        }
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    auto same = [](const Row& a, const Row& b) { return a.name == b.name; };
    // Restarting at it + 1 reports each clash: three rows of one name give two problems. The
    // stable sort kept area order, so the erase below leaves the first area's row.
    for (auto it = std::adjacent_find(rows_.begin(), rows_.end(), same); it != rows_.end();
         it = std::adjacent_find(it + 1, rows_.end(), same)) {
        problems_.push_back(std::string(it->name) + ": a row of " + std::string(it->area) + " and one of " +
                            std::string((it + 1)->area));
    }
    rows_.erase(std::unique(rows_.begin(), rows_.end(), same), rows_.end());
    for (auto& row : rows_) {
        row.available = row.handler && std::all_of(row.needs.begin(), row.needs.end(),
                                                   [&](const Need& n) { return n.provided(services_); });
    }
}

const Row* Table::find(std::string_view name) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), name, [](const Row& r, std::string_view n) { return r.name < n; });
    // The search stops at the first name not less than the one asked for, so `crm_room` may land
    // on `crm_room_create` and must be refused here.
    if (it == rows_.end() || it->name != name) return nullptr;
    return &*it;
}

// Opens no transaction and does not look at row.access, so a write needs its transaction open
// already. `now` is only viewed and must outlive the call.
CmdResult<json> Table::run(sqlite3* conn, const Row& row, const json& args, std::string_view now) const {
    Ctx ctx;
    ctx.conn = conn;
    ctx.now = now;
    ctx.services = &services_;
    try {
        return row.run(ctx, args, row.available);
    } catch (const std::exception& e) {
        // Allocation or JSON failures inside a handler: answered, never thrown on.
        return std::unexpected(crm_error_from_store(store::StoreError::io(e.what())));
    }
}

CmdResult<json> Table::run(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) const {
    const Row* row = find(cmd);
    if (!row) return std::unexpected(err_unknown_command(cmd));
    return run(conn, *row, args, now);
}

}  // namespace vt::crm
