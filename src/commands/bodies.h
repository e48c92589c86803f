// Where each command's body comes from: every area hands its bodies to the
// table by name. An empty body means the row's body has not landed yet.
#pragma once

#include <string_view>

#include "commands/commands.h"

namespace vt::commands {

Body store_body(std::string_view name);     // db_* commands
Body crm_body(std::string_view name);       // crm
OrderedBody update_body(std::string_view name);  // aggiornamento_* (UpdateInfo keeps its key order)
Body checkin_body(std::string_view name);   // ingressi_*

}  // namespace vt::commands
