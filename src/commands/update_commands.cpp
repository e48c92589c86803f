// Bodies of the update commands: both run on the asynchronous runtime and
// take the settings afresh at every call (the base variable is read then).
#include "aggiornamenti/updater.h"
#include "commands/bodies.h"

namespace vt::commands {

namespace {

CmdResult<json> plain(CmdResult<nlohmann::ordered_json> r) {
    if (!r) return std::unexpected(r.error());
    return json(*r);
}

}  // namespace

Body update_body(std::string_view name) {
    if (name == "aggiornamento_controlla")
        return [](const AppHandle& app, const Args&) {
            return plain(aggiornamenti::check(app, aggiornamenti::current_settings()));
        };
    if (name == "aggiornamento_installa")
        return [](const AppHandle& app, const Args&) {
            return plain(aggiornamenti::install(app, aggiornamenti::current_settings()));
        };
    return {};
}

}  // namespace vt::commands
