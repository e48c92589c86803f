// The registration function of visits, check-in credentials and paired
// devices: one `bind` line per handler and one `provide` line per service
// (see dispatch/table.h). Their rows are declared in dispatch/rows_visits.cpp;
// crm_visit_register is the dispatcher's own and needs the services
// register_visit and register_visit_by_credential. None is bound yet.
#include "crm/dispatch/areas.h"
#include "crm/dispatch/table.h"

namespace vt::crm {

void register_visit_commands(Binder& b) { (void)b; }

}  // namespace vt::crm
