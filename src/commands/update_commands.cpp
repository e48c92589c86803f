// Bodies of the update commands.
#include "commands/bodies.h"

namespace vt::commands {

Body update_body(std::string_view) { return {}; }

}  // namespace vt::commands
