// Bodies of the checkin commands.
#include "commands/bodies.h"

namespace vt::commands {

Body checkin_body(std::string_view) { return {}; }

}  // namespace vt::commands
