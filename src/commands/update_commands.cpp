// Bodies of the update commands: both run on the asynchronous runtime and
// take the settings afresh at every call (the base variable is read then).
#include "commands/bodies.h"
#include "updates/updater.h"

namespace vt::commands {

CmdResult<ordered_json> aggiornamento_controlla(const AppHandle& app, NoArgs&) {
    return aggiornamenti::check(app, aggiornamenti::current_settings());
}

CmdResult<ordered_json> aggiornamento_installa(const AppHandle& app, NoArgs&) {
    return aggiornamenti::install(app, aggiornamenti::current_settings());
}

}  // namespace vt::commands
