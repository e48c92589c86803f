// Bodies of the update commands: both run on the asynchronous runtime and
// take the settings afresh at every call (the base variable is read then).
// Their answers keep their key order (UpdateInfo's four keys are fixed).
#include "aggiornamenti/updater.h"
#include "commands/bodies.h"

namespace vt::commands {

OrderedBody update_body(std::string_view name) {
    if (name == "aggiornamento_controlla")
        return [](const AppHandle& app, const Args&) { return aggiornamenti::check(app, aggiornamenti::current_settings()); };
    if (name == "aggiornamento_installa")
        return [](const AppHandle& app, const Args&) { return aggiornamenti::install(app, aggiornamenti::current_settings()); };
    return {};
}

}  // namespace vt::commands
