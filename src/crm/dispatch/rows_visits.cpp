// The rows of visits, check-in credentials and paired devices: one
// declaration each; the visits area binds its handlers (table.h).
// crm_visit_register is the dispatcher's own (rows.cpp).
#include "crm/args.h"
#include "crm/dispatch/rows.h"
#include "crm/dispatch/table.h"
#include "crm/visits/records.h"

namespace vt::crm {

void declare_visit_rows(Binder& b) {
    using T = Today;
    // writes
    b.declare<T::None, MemberId>("crm_member_checkin_codes");
    b.declare<T::None, MemberPin>("crm_member_set_pin");
    b.declare<T::None, MemberId>("crm_member_regenerate_code");
    b.declare<T::None, Id>("crm_visit_delete");
    b.declare<T::None, Id>("crm_device_revoke");

    // reads
    b.declare<T::None, DateArg>("crm_visits_day", {{&DateArg::date, "date"}});
    b.declare<T::None, VisitsOfArg>("crm_member_visits");  // none for `limit` becomes 20
    b.declare<T::None, MemberId>("crm_member_checkin_get");
    b.declare_ignoring_args("crm_devices_list");
}

}  // namespace vt::crm
