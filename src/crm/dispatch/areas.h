// The registration functions of the CRM areas: each binds its sub-commands
// into the dispatch table (table.h). The table calls every function listed in
// table.cpp's kAreas once, when it is first used.
#pragma once

namespace vt::crm {

class Binder;

void register_settings_commands(Binder& b);  // plans/settings.cpp

}  // namespace vt::crm
