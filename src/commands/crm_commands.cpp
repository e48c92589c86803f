// Body of the crm command: the sub-command's name and arguments go to the
// CRM entry with the Db state and the system clock; an answer the handler
// wrote as text stays text.
#include "commands/bodies.h"
#include "crm/areas.h"
#include "crm/dispatch/entry.h"
#include "crm/errors.h"
#include "store/errors.h"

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

}  // namespace vt::commands
