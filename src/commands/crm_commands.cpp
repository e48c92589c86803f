// Bodies of the crm commands.
#include "commands/bodies.h"

namespace vt::commands {

Body crm_body(std::string_view) { return {}; }

}  // namespace vt::commands
