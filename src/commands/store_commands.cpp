// Bodies of the store commands.
#include "commands/bodies.h"

namespace vt::commands {

Body store_body(std::string_view) { return {}; }

}  // namespace vt::commands
