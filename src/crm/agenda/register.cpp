// The registration function of the agenda, the class catalogue, lessons and
// bookings: one `bind` line per handler and one `provide` line per service
// offered to other areas (see dispatch/table.h). Their rows are declared in
// dispatch/rows_agenda.cpp; none is bound yet.
#include "crm/dispatch/areas.h"
#include "crm/dispatch/table.h"

namespace vt::crm {

void register_agenda_commands(Binder& b) { (void)b; }

}  // namespace vt::crm
