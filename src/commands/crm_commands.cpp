// Body of the crm command: the sub-command's name and arguments go to the
// CRM entry with the Db state and the system clock; an answer the handler
// wrote as text stays text.
#include "commands/bodies.h"
#include "crm/dispatch/entry.h"
#include "crm/dispatch/names.h"
#include "crm/errors.h"
#include "store/errors.h"

namespace vt::commands {

Body crm_body(std::string_view name) {
    if (name != "crm") return {};
    return [](const AppHandle& app, const Args& args) -> CmdResult<json> {
        const json& cmd = args.at(0);
        const std::string& text = cmd.get_ref<const std::string&>();
        store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
        if (!db) {
            // Keep the name check first, as with an unopened database.
            if (!crm::find_access(text)) return std::unexpected(crm::err_unknown_command(text));
            return std::unexpected(store::unavailable_error(nullptr, nullptr));
        }
        return crm::crm(*db, text, args.at(1), &crm::system_clock_now, crm::AnswerForm::Text);
    };
}

}  // namespace vt::commands
