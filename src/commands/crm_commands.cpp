// Body of the crm command: the sub-command's name and arguments go to the
// CRM entry with the Db state and the system clock; an answer the handler
// wrote as text stays text.
#include <initializer_list>

#include "commands/bodies.h"
#include "crm/areas.h"
#include "crm/dispatch/entry.h"
#include "crm/errors.h"
#include "store/errors.h"
#include "wire/json_depth.h"

namespace vt::commands {

CmdResult<json> crm(const AppHandle& app, CrmCall& a) {
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!db) {
        // Keep the name check first, as with an unopened database.
        if (!crm::find_sub_command(a.cmd)) return std::unexpected(crm::err_unknown_command(a.cmd));
        return std::unexpected(store::unavailable_error(nullptr, nullptr));
    }
    return crm::crm(*db, a.cmd, a.args, &crm::system_clock_now, crm::AnswerForm::Text);
}

namespace {

// The one member of that name when the object has exactly these members,
// each once and written without escapes.
std::optional<std::string_view> only_members(const JsonNestingScan& scan, std::initializer_list<std::string_view> names,
                                             std::string_view wanted) {
    if (!scan.object || scan.members.size() != names.size()) return std::nullopt;
    std::optional<std::string_view> out;
    for (std::string_view n : names) {
        std::size_t seen = 0;
        for (const auto& m : scan.members)
            if (m.raw_name == n) {
                ++seen;
                if (n == wanted) out = m.value;
            }
        if (seen != 1) return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<CmdResult<json>> crm_import_text(const AppHandle& app, std::string_view args_text) {
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!db) return std::nullopt;
    const JsonNestingScan call = scan_json_nesting(args_text);
    auto cmd = only_members(call, {"cmd", "args"}, "cmd");
    if (!cmd || *cmd != "\"crm_import\"") return std::nullopt;
    auto args = only_members(call, {"cmd", "args"}, "args");
    if (!args) return std::nullopt;
    auto data = only_members(scan_json_nesting(*args), {"data"}, "data");
    if (!data) return std::nullopt;
    return crm::crm_import_text(*db, *data);
}

}  // namespace vt::commands
